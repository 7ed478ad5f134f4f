// The chat pane: one stream per channel plus "all", tabs with unread counters, time stamps,
// and a frame that floats over the output, sits docked in the sidebar or fills a window of
// its own. The same class runs in the main window and in the chat window; what differs is
// the host (where it may be placed, and whether moves and resizes are native drags).

import type { OutputEvent } from "../controller/events";
import type { ChatPaneState } from "../settings/settings";
import { ChatStreamView, stampText, type StreamOptions } from "./ChatStreamView";
import { ChatMenu } from "./ChatMenu";

export const MIN_WIDTH = 220;
export const MIN_HEIGHT = 80;
/** Space kept between a floating pane and the edges of its area. */
export const EDGE_MARGIN = 4;
/** A docked pane leaves at least this much of the sidebar to the character pane. */
export const SIDEBAR_RESERVE = 150;

export type Corner = "nw" | "ne" | "sw" | "se";
const CORNERS: Corner[] = ["nw", "ne", "sw", "se"];

/** Known channels in tab order, with their tab labels. */
export const KNOWN_CHANNELS: [string, string][] = [
  ["all", "All"],
  ["tell", "Tells"],
  ["chat", "Chat"],
  ["group", "Group"],
  ["clan", "Clan"],
  ["say", "Say"],
  ["shout", "Shout"],
  ["grats", "Grats"],
  ["auction", "Auction"],
  ["pray", "Pray"],
  ["wiznet", "Wiznet"],
];
const KNOWN_ORDER = new Map(KNOWN_CHANNELS.map(([key], i) => [key, i]));
const KNOWN_LABEL = new Map(KNOWN_CHANNELS);

/** The stream a channel's lines go to. */
export function streamKey(channel: string | undefined): string {
  if (!channel) return "other";
  const key = channel.toLowerCase();
  return key === "gemote" ? "chat" : key;
}

export function tabLabel(key: string): string {
  return KNOWN_LABEL.get(key) ?? key.charAt(0).toUpperCase() + key.slice(1);
}

export function badgeText(count: number): string {
  return count > 99 ? "99+" : String(count);
}

/** Where the pane lives and what it may ask of its surroundings. */
export interface ChatHost {
  /** "window": the pane fills the chat window; moves and resizes are native drags. */
  kind: "page" | "window";
  /** The main window's sidebar (docking target). */
  sidebar?: HTMLElement | null;
  /** The menu's dock item: "window" pops the pane out, "sidebar" docks it. */
  place(where: "window" | "sidebar"): void;
  startMove?(): void;
  startResize?(corner: Corner): void;
}

interface Stream {
  key: string;
  view: ChatStreamView;
  tab: HTMLButtonElement;
  unread: number;
}

function clamp(v: number, lo: number, hi: number): number {
  // The lower bound wins when the range is empty.
  return Math.max(lo, Math.min(v, hi));
}

export class ChatPane {
  readonly el: HTMLElement;
  readonly body: HTMLElement;
  readonly title: HTMLElement;
  readonly tabBar: HTMLElement;
  readonly gear: HTMLButtonElement;
  readonly menu: ChatMenu;
  readonly streams = new Map<string, Stream>();
  state: ChatPaneState;
  options: StreamOptions = {};
  timestamps = true;
  focused = true;
  private lastShown: string | null = null;
  private readonly doc: Document;
  private readonly edge: HTMLElement;
  private observer: ResizeObserver | null = null;

  constructor(
    readonly stage: HTMLElement,
    state: ChatPaneState,
    options: StreamOptions,
    readonly onChange: (state: ChatPaneState) => void,
    readonly host: ChatHost,
  ) {
    this.doc = stage.ownerDocument;
    this.state = { ...state };
    this.options = { ...options };
    const make = <K extends keyof HTMLElementTagNameMap>(tag: K, cls: string) => {
      const e = this.doc.createElement(tag);
      e.className = cls;
      return e;
    };
    this.el = make("section", "chat-pane");
    this.el.hidden = true;
    this.el.setAttribute("aria-label", "Chat");
    const head = make("header", "chat-head");
    this.title = make("span", "chat-title");
    this.tabBar = make("div", "chat-tabs");
    this.tabBar.setAttribute("role", "tablist");
    this.gear = make("button", "chat-gear");
    this.gear.type = "button";
    this.gear.title = "Chat pane options";
    this.gear.setAttribute("aria-haspopup", "menu");
    this.gear.textContent = "⚙";
    head.append(this.title, this.tabBar, this.gear);
    this.body = make("div", "chat-body");
    this.edge = make("div", "chat-dock-edge");
    this.el.append(head, this.body, this.edge);
    for (const corner of CORNERS) {
      const grip = make("div", `chat-grip chat-grip-${corner}`);
      grip.addEventListener("pointerdown", (e) => this.resizeFrom(corner, e));
      this.el.appendChild(grip);
    }
    this.menu = new ChatMenu(this.doc, this.gear, () => this.menuItems());
    this.doc.body.appendChild(this.menu.el);

    head.addEventListener("pointerdown", (e) => this.moveFrom(e));
    this.edge.addEventListener("pointerdown", (e) => this.resizeDock(e));
    this.el.addEventListener("pointerdown", () => this.markRead());
    this.stream("all");
    this.render();
    if (typeof ResizeObserver !== "undefined") {
      this.observer = new ResizeObserver(() => this.layout());
      this.observer.observe(stage);
      if (host.sidebar) this.observer.observe(host.sidebar);
    }
  }

  get settings(): ChatPaneState {
    return this.state;
  }

  setState(state: ChatPaneState): void {
    this.state = { ...state };
    this.render();
  }

  setVisible(on: boolean): void {
    const was = !this.el.hidden;
    this.el.hidden = !on;
    if (on && !was) {
      this.layout();
      this.shownStream().view.scrollToEnd();
    }
  }

  get visible(): boolean {
    return !this.el.hidden;
  }

  setOptions(options: StreamOptions): void {
    this.options = { ...options };
    for (const s of this.streams.values()) s.view.setOptions(this.options);
  }

  setTimestamps(on: boolean): void {
    this.timestamps = on;
  }

  setFocused(on: boolean): void {
    this.focused = on;
  }

  /** Writes an event to "all" and to its channel's stream; `at` is its arrival time. */
  apply(ev: OutputEvent, at: number = Date.now()): void {
    const key = streamKey(typeof ev.channel === "string" ? ev.channel : undefined);
    const targets = [this.stream("all"), this.stream(key)];
    if (targets[1] === targets[0]) targets.pop();
    for (const s of targets) {
      const stamp = this.timestamps && ev.t === "text" && s.view.atLineStart ? stampText(at) : undefined;
      s.view.apply(ev, stamp);
    }
    if (ev.t !== "break") return;
    const shown = this.shownKey();
    for (const s of targets) {
      const away = !s.view.atBottom();
      let counts: boolean;
      if (s.key === "all") counts = !this.focused || (shown === "all" && away);
      else if (s.key === shown) counts = !this.focused || away;
      else counts = shown !== "all";
      if (counts) s.unread++;
    }
    this.renderTabs();
  }

  clear(): void {
    for (const [key, s] of [...this.streams]) {
      if (key === "all") {
        s.view.clear();
        s.unread = 0;
      } else {
        s.view.el.remove();
        s.tab.remove();
        this.streams.delete(key);
      }
    }
    this.render();
  }

  unread(): Record<string, number> {
    return Object.fromEntries([...this.streams].map(([key, s]) => [key, s.unread]));
  }

  setUnread(counts: Record<string, number>): void {
    for (const key of Object.keys(counts)) if (counts[key] > 0) this.stream(key);
    for (const [key, s] of this.streams) {
      const n = counts[key];
      s.unread = typeof n === "number" && n > 0 ? Math.floor(n) : 0;
    }
    this.renderTabs();
  }

  markRead(): void {
    const s = this.shownStream();
    if (s.unread === 0) return;
    s.unread = 0;
    this.renderTabs();
  }

  hasSelection(): boolean {
    return [...this.streams.values()].some((s) => s.view.hasSelection());
  }

  selectedText(): string {
    for (const s of this.streams.values()) if (s.view.hasSelection()) return s.view.selectedText();
    return "";
  }

  clearSelection(): void {
    for (const s of this.streams.values()) s.view.clearSelection();
  }

  rect(): DOMRect {
    return this.el.getBoundingClientRect();
  }

  /** The key of the stream on show: the selected tab when tabs are on and it exists. */
  shownKey(): string {
    return this.state.split && this.streams.has(this.state.tab) ? this.state.tab : "all";
  }

  private shownStream(): Stream {
    return this.streams.get(this.shownKey())!;
  }

  private get inWindow(): boolean {
    return this.host.kind === "window";
  }

  private get docked(): boolean {
    return this.state.docked && !this.inWindow && !!this.host.sidebar;
  }

  private stream(key: string): Stream {
    let s = this.streams.get(key);
    if (s) return s;
    const view = new ChatStreamView(this.doc);
    view.setOptions(this.options);
    view.el.hidden = true;
    const tab = this.doc.createElement("button");
    tab.type = "button";
    tab.className = "chat-tab";
    tab.setAttribute("role", "tab");
    tab.dataset.key = key;
    tab.addEventListener("click", () => this.change({ tab: key }));
    s = { key, view, tab, unread: 0 };
    view.el.addEventListener("scroll", () => {
      if (s!.unread > 0 && this.shownKey() === key && view.atBottom()) {
        s!.unread = 0;
        this.renderTabs();
      }
    });
    this.streams.set(key, s);
    this.body.appendChild(view.el);
    return s;
  }

  /** A change made by the player here: store, render, report. */
  private change(patch: Partial<ChatPaneState>): void {
    this.state = { ...this.state, ...patch };
    this.render();
    this.onChange(this.state);
  }

  render(): void {
    const parent = this.docked ? this.host.sidebar! : this.stage;
    if (this.el.parentElement !== parent || parent.firstElementChild !== this.el) parent.prepend(this.el);
    this.el.classList.toggle("docked", this.docked);
    this.el.classList.toggle("in-window", this.inWindow);
    this.el.classList.toggle("tabs", !!this.state.split);
    this.el.classList.toggle("solid", !this.state.translucent);
    const shown = this.shownKey();
    for (const [key, s] of this.streams) s.view.el.hidden = key !== shown;
    if (shown !== this.lastShown) {
      this.lastShown = shown;
      const s = this.shownStream();
      s.view.scrollToEnd();
      s.unread = 0;
    }
    this.renderTabs();
    this.layout();
  }

  private renderTabs(): void {
    const all = this.streams.get("all")!.unread;
    this.title.textContent = all ? `All channels (${all})` : "All channels";
    this.title.hidden = !!this.state.split;
    this.tabBar.hidden = !this.state.split;
    const order = [...this.streams.values()].sort(
      (a, b) => (KNOWN_ORDER.get(a.key) ?? KNOWN_ORDER.size) - (KNOWN_ORDER.get(b.key) ?? KNOWN_ORDER.size),
    );
    const shown = this.shownKey();
    order.forEach((s, i) => {
      s.tab.replaceChildren(this.doc.createTextNode(tabLabel(s.key)));
      if (s.unread > 0) {
        const badge = this.doc.createElement("span");
        badge.className = "chat-badge";
        badge.textContent = badgeText(s.unread);
        s.tab.appendChild(badge);
      }
      s.tab.classList.toggle("unread", s.unread > 0);
      s.tab.classList.toggle("selected", s.key === shown);
      s.tab.setAttribute("aria-selected", String(s.key === shown));
      if (this.tabBar.children[i] !== s.tab) this.tabBar.insertBefore(s.tab, this.tabBar.children[i] ?? null);
    });
  }

  /** Sizes and places the frame; stored sizes that no longer fit are clamped here only. */
  layout(): void {
    if (this.el.hidden || this.inWindow) return;
    const st = this.el.style;
    if (this.docked) {
      const sidebar = this.host.sidebar!;
      const alone = ![...sidebar.children].some((c) => c !== this.el && !(c as HTMLElement).hidden);
      this.edge.hidden = alone;
      st.left = st.right = st.top = st.width = "";
      st.height = alone ? "" : `${this.dockHeight()}px`;
      return;
    }
    this.edge.hidden = true;
    const f = this.floating();
    st.left = "";
    st.right = `${f.right}px`;
    st.top = `${f.top}px`;
    st.width = `${f.width}px`;
    st.height = `${f.height}px`;
  }

  private dockHeight(stored = this.state.dockHeight): number {
    const max = (this.host.sidebar?.clientHeight ?? 0) - SIDEBAR_RESERVE;
    return Math.round(clamp(stored, MIN_HEIGHT, max));
  }

  /** The floating rectangle the state describes, fitted into the stage. */
  floating(s: ChatPaneState = this.state): { right: number; top: number; width: number; height: number } {
    const W = this.stage.clientWidth;
    const H = this.stage.clientHeight;
    const width = Math.max(MIN_WIDTH, Math.min(s.width, W - 2 * EDGE_MARGIN));
    const height = Math.max(MIN_HEIGHT, Math.min(s.height, H - 2 * EDGE_MARGIN));
    const right = clamp(s.right, EDGE_MARGIN, W - width - EDGE_MARGIN);
    const top = clamp(s.top, EDGE_MARGIN, H - height - EDGE_MARGIN);
    return { right, top, width, height };
  }

  // --- moving and resizing ---

  private drag(e: PointerEvent, onMove: (dx: number, dy: number) => void): void {
    const target = e.currentTarget as HTMLElement;
    const x0 = e.clientX;
    const y0 = e.clientY;
    target.setPointerCapture?.(e.pointerId);
    e.preventDefault();
    const move = (m: PointerEvent) => onMove(m.clientX - x0, m.clientY - y0);
    const up = () => {
      target.removeEventListener("pointermove", move);
      target.removeEventListener("pointerup", up);
      target.removeEventListener("pointercancel", up);
      this.onChange(this.state);
    };
    target.addEventListener("pointermove", move);
    target.addEventListener("pointerup", up);
    target.addEventListener("pointercancel", up);
  }

  private moveFrom(e: PointerEvent): void {
    if (e.button !== 0 || (e.target as HTMLElement).closest("button")) return;
    if (this.inWindow) {
      e.preventDefault();
      this.host.startMove?.();
      return;
    }
    if (this.docked) return;
    const start = this.floating();
    this.drag(e, (dx, dy) => {
      const W = this.stage.clientWidth;
      const H = this.stage.clientHeight;
      this.state.right = clamp(start.right - dx, EDGE_MARGIN, W - start.width - EDGE_MARGIN);
      this.state.top = clamp(start.top + dy, EDGE_MARGIN, H - start.height - EDGE_MARGIN);
      this.layout();
    });
  }

  private resizeFrom(corner: Corner, e: PointerEvent): void {
    if (e.button !== 0) return;
    e.stopPropagation();
    if (this.inWindow) {
      e.preventDefault();
      this.host.startResize?.(corner);
      return;
    }
    if (this.docked) return;
    const f = this.floating();
    const W = this.stage.clientWidth;
    const H = this.stage.clientHeight;
    const left0 = W - f.right - f.width;
    this.drag(e, (dx, dy) => {
      let left = left0;
      let top = f.top;
      let width = f.width;
      let height = f.height;
      if (corner[1] === "w") {
        left = clamp(left0 + dx, EDGE_MARGIN, left0 + f.width - MIN_WIDTH);
        width = left0 + f.width - left;
      } else {
        width = clamp(f.width + dx, MIN_WIDTH, W - EDGE_MARGIN - left0);
      }
      if (corner[0] === "n") {
        top = clamp(f.top + dy, EDGE_MARGIN, f.top + f.height - MIN_HEIGHT);
        height = f.top + f.height - top;
      } else {
        height = clamp(f.height + dy, MIN_HEIGHT, H - EDGE_MARGIN - f.top);
      }
      Object.assign(this.state, { top, width, height, right: W - left - width });
      this.layout();
    });
  }

  private resizeDock(e: PointerEvent): void {
    if (e.button !== 0 || !this.docked) return;
    e.stopPropagation();
    const h0 = this.el.getBoundingClientRect().height;
    this.drag(e, (_dx, dy) => {
      this.state.dockHeight = this.dockHeight(h0 + dy);
      this.layout();
    });
  }

  // --- options menu ---

  private menuItems() {
    const s = this.state;
    const items = [
      { label: "Use tabs", checked: !!s.split, run: () => this.change({ split: !s.split }) },
      {
        label: "Dock in sidebar",
        checked: this.docked,
        run: () => this.host.place(this.docked ? "window" : "sidebar"),
      },
    ];
    if (!this.docked) {
      items.push({
        label: "Translucent chat window",
        checked: !!s.translucent,
        run: () => this.change({ translucent: !s.translucent }),
      });
    }
    return [
      ...items,
      null,
      { label: "Show messages in main window", checked: !!s.alsoInMain, run: () => this.change({ alsoInMain: !s.alsoInMain }) },
    ];
  }

  destroy(): void {
    this.observer?.disconnect();
    this.menu.close();
    this.menu.el.remove();
    this.el.remove();
  }
}
