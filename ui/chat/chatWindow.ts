// The chat window's page: a second ChatPane that fills the window, shows what the owner's
// ChatBridge sends and reports the player's changes back. The owner is the window whose label
// is this one's without the "-chat" suffix.

import type { ChatPaneState } from "../settings/settings";
import type { ChatInit, ChatMessage } from "./ChatBridge";
import { ChatPane, type Corner } from "./ChatPane";

/** Bounds are reported once the window has been still this long. */
export const BOUNDS_DELAY_MS = 300;

const DIRECTIONS: Record<Corner, string> = { nw: "NorthWest", ne: "NorthEast", sw: "SouthWest", se: "SouthEast" };

/** The window shell as this page uses it. */
export interface ChatWindowShell {
  label(): Promise<string>;
  emitTo(label: string, event: string, payload: unknown): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): () => void;
  startDragging(): Promise<unknown>;
  startResizeDragging(direction: string): Promise<unknown>;
  outerPosition(): Promise<{ x: number; y: number }>;
  innerSize(): Promise<{ width: number; height: number }>;
  scaleFactor(): Promise<number>;
  watchMoves(): Promise<unknown>;
  onCloseRequested(handler: (preventClose: () => void) => void): void;
  setTranslucent(on: boolean): Promise<unknown>;
}

export class ChatWindowPage {
  pane: ChatPane | null = null;
  private owner = "";
  private ownFocus = false;
  private mainFocus = false;
  private boundsTimer: ReturnType<typeof setTimeout> | null = null;
  private translucent: boolean | null = null;

  constructor(
    private readonly doc: Document,
    private readonly shell: ChatWindowShell,
  ) {}

  async start(): Promise<void> {
    const label = await this.shell.label();
    this.owner = label.endsWith("-chat") ? label.slice(0, -"-chat".length) : label;
    const win = this.doc.defaultView!;
    this.ownFocus = this.doc.hasFocus();
    win.addEventListener("focus", () => this.focusChanged(true, null));
    win.addEventListener("blur", () => this.focusChanged(false, null));
    this.shell.listen("chat:init", (payload) => this.init(payload as ChatInit));
    this.shell.listen("chat:batch", (payload) => {
      if (Array.isArray(payload)) for (const m of payload as ChatMessage[]) this.message(m);
    });
    this.shell.onCloseRequested((preventClose) => {
      preventClose();
      this.send("chat:dock");
    });
    this.shell.listen("moved", () => this.boundsChanged());
    win.addEventListener("resize", () => this.boundsChanged());
    this.shell.watchMoves().catch(() => undefined);
    win.addEventListener("keydown", (e) => this.onKey(e), true);
    this.doc.addEventListener("contextmenu", (e) => e.preventDefault());
    this.send("chat:ready");
  }

  private send(event: string, payload: unknown = null): void {
    this.shell.emitTo(this.owner, event, payload).catch((error) => console.error(`could not send ${event}`, error));
  }

  private init(init: ChatInit): void {
    this.pane?.destroy();
    this.doc.body.replaceChildren();
    this.mainFocus = !!init.focused;
    const pane = new ChatPane(this.doc.body, init.state, init.options ?? {}, (s) => this.stateChanged(s), {
      kind: "window",
      place: (where) => {
        if (where === "sidebar") this.send("chat:dock");
      },
      startMove: () => void this.shell.startDragging().catch(() => undefined),
      startResize: (corner) => void this.shell.startResizeDragging(DIRECTIONS[corner]).catch(() => undefined),
    });
    this.pane = pane;
    pane.setTimestamps(init.timestamps !== false);
    pane.setFocused(this.focused);
    for (const line of init.lines ?? []) pane.apply(line.ev, line.at);
    pane.setUnread(init.unread ?? {});
    pane.setVisible(true);
    pane.body.addEventListener("mouseup", () => {
      if (!pane.hasSelection()) this.send("chat:focus");
    });
    this.applyTranslucent(init.state);
  }

  private message(m: ChatMessage): void {
    const pane = this.pane;
    if (!pane) return;
    switch (m.k) {
      case "line":
        pane.apply(m.line.ev, m.line.at);
        break;
      case "clear":
        pane.clear();
        break;
      case "focus":
        this.focusChanged(null, m.focused);
        break;
      case "options":
        pane.setOptions(m.options);
        pane.setTimestamps(m.timestamps !== false);
        break;
    }
  }

  private get focused(): boolean {
    return this.ownFocus || this.mainFocus;
  }

  private focusChanged(own: boolean | null, main: boolean | null): void {
    if (own !== null) this.ownFocus = own;
    if (main !== null) this.mainFocus = main;
    this.pane?.setFocused(this.focused);
  }

  private stateChanged(s: ChatPaneState): void {
    this.send("chat:state", { split: s.split, tab: s.tab, alsoInMain: s.alsoInMain, translucent: s.translucent });
    this.applyTranslucent(s);
  }

  /** The page always draws its own rounded frame; the window itself is see-through when the
   * desktop can composite, else it stays opaque and says so. */
  private applyTranslucent(s: ChatPaneState): void {
    this.doc.body.classList.toggle("solid", !s.translucent);
    if (this.translucent !== null) return;
    this.translucent = true;
    this.shell
      .setTranslucent(true)
      .catch((error) => console.warn("the chat window stays opaque:", error instanceof Error ? error.message : String(error)));
  }

  private boundsChanged(): void {
    if (this.boundsTimer !== null) clearTimeout(this.boundsTimer);
    this.boundsTimer = setTimeout(() => {
      this.boundsTimer = null;
      void this.reportBounds();
    }, BOUNDS_DELAY_MS);
  }

  private async reportBounds(): Promise<void> {
    try {
      const [pos, size, scale] = await Promise.all([this.shell.outerPosition(), this.shell.innerSize(), this.shell.scaleFactor()]);
      const s = scale > 0 ? scale : 1;
      this.send("chat:bounds", { x: pos.x, y: pos.y, width: Math.round(size.width / s), height: Math.round(size.height / s) });
    } catch (error) {
      console.error("could not read the chat window's bounds", error);
    }
  }

  private onKey(e: KeyboardEvent): void {
    const ctrl = e.ctrlKey || e.metaKey;
    if (e.key === "F5" || (ctrl && !e.altKey && e.code === "KeyR")) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (ctrl || e.altKey || [...e.key].length !== 1) return;
    const target = e.target as HTMLElement | null;
    if (target?.closest?.(".chat-menu")) return;
    e.preventDefault();
    e.stopPropagation();
    this.send("chat:key", e.key);
  }
}
