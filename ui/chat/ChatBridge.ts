// The main window's side of the chat: it owns the pane and the chat's history, decides where
// the chat is shown (docked, floating, or in its own window), opens and closes the chat
// window and mirrors every chat event to it. The two pages share nothing but named events.

import type { OutputEvent } from "../controller/events";
import type { ChatPaneState } from "../settings/settings";
import type { StreamOptions } from "./ChatStreamView";
import { ChatPane } from "./ChatPane";

/** One history entry: an event and its arrival time (wall-clock ms). */
export interface ChatLine {
  ev: OutputEvent;
  at: number;
}

export interface ChatBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A message of a "chat:batch". */
export type ChatMessage =
  | { k: "line"; line: ChatLine }
  | { k: "clear" }
  | { k: "focus"; focused: boolean }
  | { k: "options"; options: StreamOptions; timestamps: boolean };

export interface ChatInit {
  state: ChatPaneState;
  options: StreamOptions;
  timestamps: boolean;
  lines: ChatLine[];
  unread: Record<string, number>;
  focused: boolean;
}

/** What the bridge needs of the window shell; the page wires the real one. */
export interface ChatWindowPort {
  /** The main window's label. */
  label: string;
  open(bounds: ChatBounds): Promise<unknown>;
  close(): Promise<unknown>;
  /** Sends a named event to the chat window. */
  emit(event: string, payload: unknown): Promise<unknown>;
  /** Listens to a named event addressed to the main window. */
  listen(event: string, callback: (payload: unknown) => void): () => void;
  focusMain(): Promise<unknown>;
  /** The main window's inner position (physical px) and scale factor. */
  origin(): Promise<{ x: number; y: number; scale: number }>;
  hasFocus(): boolean;
  /** Called when the window could not be opened (the chat stays in the main window). */
  refused?(error: string): void;
  log(message: string, error?: unknown): void;
}

export interface ChatCallbacks {
  onChange(state: ChatPaneState): void;
  onFocus(): void;
  onKey(key: string): void;
}

export type WindowState = "closed" | "opening" | "open";

/** The state fields the chat window may change. */
const WINDOW_FIELDS = ["split", "tab", "alsoInMain", "translucent"] as const;

function isBounds(v: unknown): v is ChatBounds {
  if (typeof v !== "object" || v === null) return false;
  const b = v as Record<string, unknown>;
  return ["x", "y", "width", "height"].every((k) => typeof b[k] === "number" && Number.isFinite(b[k] as number));
}

export class ChatBridge {
  readonly pane: ChatPane;
  visible = false;
  lines: ChatLine[] = [];
  breaks = 0;
  win: WindowState = "closed";
  queue: ChatMessage[] = [];
  options: StreamOptions;
  timestamps = true;
  readonly label: string;
  /** Only the first main window reopens its chat window where it was left. */
  private readonly storedBounds: boolean;

  constructor(
    stage: HTMLElement,
    sidebar: HTMLElement | null,
    state: ChatPaneState,
    options: StreamOptions,
    private readonly callbacks: ChatCallbacks,
    private readonly port: ChatWindowPort,
  ) {
    this.options = { scrollbackLines: options.scrollbackLines };
    this.label = `${port.label}-chat`;
    this.storedBounds = port.label === "main";
    this.pane = new ChatPane(stage, state, this.options, (s) => callbacks.onChange(s), {
      kind: "page",
      sidebar,
      place: (where) => void this.place(where),
    });
    this.pane.setFocused(port.hasFocus());
    // A chat window that outlived a reload of this page belongs to no one now.
    port.close().catch(() => undefined);
    port.listen("chat:ready", () => this.ready());
    port.listen("chat:state", (payload) => this.windowState(payload));
    port.listen("chat:bounds", (payload) => {
      if (isBounds(payload)) this.update({ window: payload });
    });
    port.listen("chat:dock", () => this.update({ poppedOut: false, docked: true }));
    port.listen("chat:focus", () => {
      port.focusMain().catch(() => undefined);
      callbacks.onFocus();
    });
    port.listen("chat:key", (payload) => {
      port.focusMain().catch(() => undefined);
      if (typeof payload === "string") callbacks.onKey(payload);
    });
  }

  get body(): HTMLElement {
    return this.pane.body;
  }

  get state(): ChatPaneState {
    return this.pane.state;
  }

  /** The main window gained or lost focus. */
  setFocused(on: boolean): void {
    this.pane.setFocused(on);
    this.mirror({ k: "focus", focused: on });
  }

  setVisible(on: boolean): void {
    this.visible = on;
    this.sync();
  }

  setOptions(options: StreamOptions): void {
    this.options = { scrollbackLines: options.scrollbackLines };
    this.pane.setOptions(this.options);
    this.trimHistory();
    this.mirror({ k: "options", options: this.options, timestamps: this.timestamps });
  }

  setTimestamps(on: boolean): void {
    if (on === this.timestamps) return;
    this.timestamps = on;
    this.pane.setTimestamps(on);
    this.mirror({ k: "options", options: this.options, timestamps: on });
  }

  /** The player's settings changed the chat state from outside (the settings dialog). */
  setState(state: ChatPaneState): void {
    this.pane.setState(state);
    this.sync();
  }

  apply(ev: OutputEvent): void {
    const line = { ev, at: Date.now() };
    this.pane.apply(ev, line.at);
    this.lines.push(line);
    if (ev.t === "break") {
      this.breaks++;
      this.trimHistory();
    }
    this.mirror({ k: "line", line });
  }

  clear(): void {
    this.pane.clear();
    this.lines = [];
    this.breaks = 0;
    this.mirror({ k: "clear" });
  }

  hasSelection(): boolean {
    return this.pane.hasSelection();
  }

  selectedText(): string {
    return this.pane.selectedText();
  }

  clearSelection(): void {
    this.pane.clearSelection();
  }

  /** The pane's menu asked for its own window or the sidebar. */
  async place(where: "window" | "sidebar"): Promise<void> {
    if (where === "sidebar") {
      this.update({ poppedOut: false, docked: true });
      return;
    }
    const bounds = await this.paneBounds();
    this.update({ poppedOut: true, docked: false, window: bounds });
  }

  /** The oldest lines go once the history holds more lines than the scrollback. */
  private trimHistory(): void {
    const limit = this.options.scrollbackLines ?? 2000;
    while (this.breaks > limit) {
      const first = this.lines.findIndex((l) => l.ev.t === "break");
      if (first < 0) break;
      this.lines.splice(0, first + 1);
      this.breaks--;
    }
  }

  private update(patch: Partial<ChatPaneState>): void {
    this.pane.setState({ ...this.pane.state, ...patch });
    this.callbacks.onChange(this.pane.state);
    this.sync();
  }

  private windowState(payload: unknown): void {
    if (typeof payload !== "object" || payload === null) return;
    const p = payload as Record<string, unknown>;
    const patch: Partial<ChatPaneState> = {};
    for (const key of WINDOW_FIELDS) {
      if (key === "tab" ? typeof p[key] === "string" : typeof p[key] === "boolean") {
        (patch as Record<string, unknown>)[key] = p[key];
      }
    }
    this.pane.setState({ ...this.pane.state, ...patch });
    this.callbacks.onChange(this.pane.state);
  }

  private sync(): void {
    const s = this.pane.state;
    this.pane.setVisible(this.visible && !s.poppedOut);
    const wanted = this.visible && !!s.poppedOut;
    if (wanted && this.win === "closed") void this.openWindow();
    else if (!wanted && this.win !== "closed") this.closeWindow();
  }

  private async openWindow(): Promise<void> {
    this.win = "opening";
    const stored = this.pane.state.window;
    try {
      const bounds = this.storedBounds && isBounds(stored) ? stored : await this.paneBounds();
      await this.port.open(bounds);
    } catch (error) {
      this.port.log("could not open the chat window", error);
      this.win = "closed";
      this.port.refused?.(error instanceof Error ? error.message : String(error));
      this.update({ poppedOut: false });
      return;
    }
    // Closed while it was opening: close it again at once.
    if ((this.win as WindowState) === "closed") this.closeWindow();
  }

  private closeWindow(): void {
    this.win = "closed";
    this.queue = [];
    this.port.close().catch((error) => this.port.log("could not close the chat window", error));
  }

  /** The pane's rectangle on screen: physical position, logical size. */
  private async paneBounds(): Promise<ChatBounds> {
    const r = this.pane.rect();
    const s = this.pane.state;
    const rect =
      r.width > 0 && r.height > 0
        ? { left: r.left, top: r.top, width: r.width, height: r.height }
        : { left: this.pane.stage.ownerDocument.defaultView!.innerWidth - s.right - s.width, top: s.top, width: s.width, height: s.height };
    const o = await this.port.origin().catch(() => ({ x: 0, y: 0, scale: 1 }));
    return {
      x: Math.round(o.x + rect.left * o.scale),
      y: Math.round(o.y + rect.top * o.scale),
      width: Math.round(rect.width),
      height: Math.round(rect.height),
    };
  }

  private ready(): void {
    if (this.win === "closed") return;
    this.win = "open";
    this.queue = [];
    const init: ChatInit = {
      state: this.pane.state,
      options: this.options,
      timestamps: this.timestamps,
      lines: this.lines,
      unread: this.pane.unread(),
      focused: this.port.hasFocus(),
    };
    this.port.emit("chat:init", init).catch((error) => this.port.log("could not reach the chat window", error));
  }

  private mirror(message: ChatMessage): void {
    if (this.win !== "open") return;
    this.queue.push(message);
    if (this.queue.length > 1) return;
    queueMicrotask(() => {
      if (this.win !== "open" || this.queue.length === 0) return;
      const batch = this.queue;
      this.queue = [];
      this.port.emit("chat:batch", batch).catch((error) => this.port.log("could not reach the chat window", error));
    });
  }
}
