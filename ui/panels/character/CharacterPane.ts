// The character pane in the sidebar: tabs for the players online, the inventory, the worn
// equipment and the character sheet; opened and closed with Ctrl+I or its round opener button,
// and as wide as the player drags it. It renders once per frame after a change, only while it
// shows, and keeps the body's scroll position across renders.

import { frames } from "../frames";
import type { MenuAction } from "../ItemMenu";
import { iconSvg, UI_ICONS } from "../panelIcons";
import { OpenContainers, type SmallStore } from "../items/openContainers";
import { ItemSheet } from "../items/ItemSheet";
import { listClick, listKey, renderEquipment, renderInventory, type ItemListContext } from "../items/itemLists";
import { playerActions, renderPlayers, whoEntries } from "./playersTab";
import { renderSheet } from "./sheetTab";
import type { WhoEntry } from "./sheet";

export type TabKey = "players" | "inv" | "eq" | "stats";

export const TABS: [TabKey, string][] = [
  ["players", "Players"],
  ["inv", "Inventory"],
  ["eq", "Equipped"],
  ["stats", "Stats"],
];

export const MIN_WIDTH = 220;
export const MAX_WIDTH = 720;
/** The output keeps at least this much of the window beside the pane. */
export const OUTPUT_RESERVE = 320;
export const WIDTH_PROPERTY = "--charpane-width";

/** The width a grip drag asks for, from the sidebar's right edge, the pointer and the window. */
export function dragWidth(sidebarRight: number, pointerX: number, windowWidth: number): number {
  const max = Math.min(MAX_WIDTH, windowWidth - OUTPUT_RESERVE);
  return Math.round(Math.max(MIN_WIDTH, Math.min(sidebarRight - pointerX, max)));
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const objects = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter(isObj) : []);

export interface CharacterPaneOptions {
  onToggle(open: boolean): void;
  width: number;
  onWidth(width: number): void;
  /** The action menu shared by the pane's rows; it sends the game commands and inserts text. */
  menu: { open(x: number, y: number, title: string | Node[], actions: MenuAction[]): void; close(): void };
  storage?: SmallStore | null;
}

export class CharacterPane {
  readonly pane: HTMLElement;
  readonly fab: HTMLButtonElement;
  readonly body: HTMLElement;
  readonly tabs = new Map<TabKey, HTMLButtonElement>();
  tab: TabKey = "players";
  readonly seen = new Set<TabKey>();
  veldrane = true;
  open = false;
  visible = false;
  inv: Obj[] = [];
  eq: Obj[] = [];
  status: Obj | null = null;
  stats: Obj | null = null;
  who: WhoEntry[] | null = null;
  readonly sheet: ItemSheet;
  readonly openContainers: OpenContainers;
  private readonly grip: HTMLElement;

  constructor(pane: HTMLElement, output: HTMLElement, private readonly opts: CharacterPaneOptions) {
    this.pane = pane;
    pane.classList.add("charpane");
    pane.replaceChildren();
    this.grip = document.createElement("div");
    this.grip.className = "charpane-grip";
    this.grip.title = "Drag to resize";
    const head = document.createElement("div");
    head.className = "charpane-head";
    head.setAttribute("role", "tablist");
    for (const [key, label] of TABS) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "charpane-tab";
      b.textContent = label;
      b.dataset.tab = key;
      b.setAttribute("role", "tab");
      b.disabled = true;
      b.addEventListener("click", () => this.select(key));
      this.tabs.set(key, b);
      head.appendChild(b);
    }
    const spacer = document.createElement("span");
    spacer.className = "spacer";
    const close = document.createElement("button");
    close.type = "button";
    close.className = "charpane-close";
    close.textContent = "×";
    close.title = "Close (Ctrl+I)";
    close.setAttribute("aria-label", "Close the character pane");
    close.addEventListener("click", () => this.toggle(false));
    head.append(spacer, close);
    this.body = document.createElement("div");
    this.body.className = "charpane-body";
    pane.append(this.grip, head, this.body);

    this.fab = document.createElement("button");
    this.fab.type = "button";
    this.fab.className = "charpane-fab";
    this.fab.title = "Inventory, equipment and stats (Ctrl+I)";
    this.fab.setAttribute("aria-label", "Open the character pane");
    this.fab.appendChild(iconSvg(UI_ICONS.person));
    this.fab.hidden = true;
    this.fab.addEventListener("click", () => this.toggle(true));
    output.appendChild(this.fab);

    this.sheet = new ItemSheet();
    this.openContainers = new OpenContainers(opts.storage === undefined ? safeLocalStorage() : opts.storage);
    this.setWidth(opts.width);
    this.wireGrip();
    this.wireList();
    this.layout();
  }

  // --- opening, closing, width ---

  setVisible(on: boolean): void {
    if (this.visible === on) return;
    this.visible = on;
    this.layout();
  }

  setOpen(on: boolean): void {
    if (this.open === on) return;
    this.open = on;
    this.layout();
  }

  isOpen(): boolean {
    return this.open;
  }

  /** Flips (or sets) the pane while it may show, and tells the owner. */
  toggle(target?: boolean): void {
    if (!this.visible) return;
    this.open = target ?? !this.open;
    this.layout();
    this.opts.onToggle(this.open);
  }

  setWidth(width: number): void {
    document.documentElement.style.setProperty(WIDTH_PROPERTY, `${width}px`);
  }

  private shows(): boolean {
    return this.visible && this.open;
  }

  private layout(): void {
    this.pane.hidden = !this.shows();
    this.fab.hidden = !(this.visible && !this.open);
    if (!this.shows()) {
      this.sheet.hide();
      this.opts.menu.close();
    } else this.schedule();
  }

  private wireGrip(): void {
    this.grip.addEventListener("pointerdown", (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      const sidebar = this.pane.parentElement ?? this.pane;
      const start = this.currentWidth();
      let width = start;
      this.grip.setPointerCapture?.(e.pointerId);
      document.body.classList.add("resizing-charpane");
      const move = (ev: PointerEvent) => {
        width = dragWidth(sidebar.getBoundingClientRect().right, ev.clientX, window.innerWidth);
        this.setWidth(width);
      };
      const up = () => {
        this.grip.removeEventListener("pointermove", move);
        this.grip.removeEventListener("pointerup", up);
        this.grip.removeEventListener("pointercancel", up);
        document.body.classList.remove("resizing-charpane");
        if (width !== start) this.opts.onWidth(width);
      };
      this.grip.addEventListener("pointermove", move);
      this.grip.addEventListener("pointerup", up);
      this.grip.addEventListener("pointercancel", up);
    });
  }

  /** One set of listeners for all rows of the body, however many there are. */
  private wireList(): void {
    this.body.addEventListener("click", listClick);
    this.body.addEventListener("keydown", (e) => {
      if ((e.target as Element).closest("button")) return;
      listKey(e);
    });
    let over: HTMLElement | null = null;
    this.body.addEventListener("mouseover", (e) => {
      const row = (e.target as Element).closest<HTMLElement>(".item-row");
      if (row === over) return;
      over = row;
      if (row) this.sheet.enter(row);
      else this.sheet.hide();
    });
    this.body.addEventListener("mouseleave", () => {
      over = null;
      this.sheet.hide();
    });
    this.body.addEventListener("mousedown", () => {
      over = null;
      this.sheet.hide();
    });
  }

  private currentWidth(): number {
    const v = parseFloat(document.documentElement.style.getPropertyValue(WIDTH_PROPERTY));
    return Number.isFinite(v) ? v : this.opts.width;
  }

  // --- data ---

  setWho(data: unknown): void {
    const who = whoEntries(data);
    if (who === null) return;
    this.who = who;
    this.mark("players");
  }

  setItems(data: unknown): void {
    if (!isObj(data) || !Array.isArray(data.items)) return;
    if (data.location === "inv") {
      this.inv = objects(data.items);
      this.mark("inv");
    } else if (data.location === "eq") {
      this.eq = objects(data.items);
      this.mark("eq");
    }
  }

  setStatus(data: unknown): void {
    if (!isObj(data)) return;
    this.status = data;
    this.mark("stats");
  }

  setStats(data: unknown): void {
    if (!isObj(data)) return;
    this.stats = data;
    this.mark("stats");
  }

  setVeldrane(on: boolean): void {
    if (this.veldrane === on) return;
    this.veldrane = on;
    this.schedule();
  }

  get carried(): Obj[] {
    return this.inv;
  }

  get worn(): Obj[] {
    return this.eq;
  }

  /** Forgets everything the game said (every connect). */
  clear(): void {
    this.inv = [];
    this.eq = [];
    this.status = null;
    this.stats = null;
    this.who = null;
    this.seen.clear();
    for (const b of this.tabs.values()) b.disabled = true;
    this.sheet.hide();
    this.schedule();
  }

  private mark(tab: TabKey): void {
    if (!this.seen.has(tab)) {
      this.seen.add(tab);
      this.tabs.get(tab)!.disabled = false;
      if (!this.veldrane && !this.seen.has(this.tab)) this.tab = tab;
    }
    this.schedule();
  }

  select(tab: TabKey): void {
    if (this.tab === tab) return;
    this.tab = tab;
    this.sheet.hide();
    this.body.scrollTop = 0;
    this.schedule();
  }

  // --- rendering ---

  private schedule(): void {
    if (this.shows()) frames.request(this, () => this.render());
  }

  /** Builds the current tab now (the frame calls it; tests and the bench too). */
  render(): void {
    if (!this.shows()) return;
    for (const [key, b] of this.tabs) {
      b.classList.toggle("active", key === this.tab);
      b.setAttribute("aria-selected", String(key === this.tab));
    }
    const scroll = this.body.scrollTop;
    this.body.replaceChildren();
    this.body.dataset.tab = this.tab;
    switch (this.tab) {
      case "players":
        renderPlayers(this.body, this.who, this.selfName(), (e, p) =>
          this.opts.menu.open(e.clientX, e.clientY, p.name, playerActions(p.name)),
        );
        break;
      case "inv":
        renderInventory(this.itemContext(), this.body, this.inv);
        break;
      case "eq":
        renderEquipment(this.itemContext(), this.body, this.eq);
        break;
      case "stats":
        renderSheet(this.body, this.status, this.stats, this.who, this.veldrane);
        break;
    }
    this.body.scrollTop = scroll;
  }

  private selfName(): string | null {
    return typeof this.status?.name === "string" ? this.status.name : null;
  }

  private itemContext(): ItemListContext {
    return {
      status: this.status,
      stats: this.stats,
      veldrane: this.veldrane,
      owner: (this.selfName() ?? "").toLowerCase(),
      open: this.openContainers,
      sheet: this.sheet,
      menu: (x, y, title, actions) => this.opts.menu.open(x, y, title, actions),
      changed: () => this.schedule(),
    };
  }
}

function safeLocalStorage(): SmallStore | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}
