// One scrolling stream of chat lines: a block of line elements, each a row of styled spans.
// Lines are DOM text (selectable, copyable) rather than canvas cells: chat is short and rare
// next to the main output, and the browser's own selection is what the player expects here.

import type { OutputEvent } from "../controller/events";
import type { TextStyle } from "../terminal/types";

/** Lines a stream keeps when it is given no scrollback option. */
export const DEFAULT_SCROLLBACK = 2000;
/** Within this many px of the end a stream counts as being at its bottom. */
const BOTTOM_SLACK_PX = 4;

const PLAIN_FG = 0xc0c0c0;
const NOTICE_FG = 0xc00000;
const STAMP_FG = 0x808080;

export interface StreamOptions {
  scrollbackLines?: number;
}

function css(colour: number): string {
  return `#${colour.toString(16).padStart(6, "0")}`;
}

/** Local "HH:MM " of a wall-clock time. */
export function stampText(at: number): string {
  const d = new Date(at);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(d.getHours())}:${two(d.getMinutes())} `;
}

function noticeText(ev: OutputEvent): string {
  if (typeof ev.text === "string") return ev.text;
  return (ev.parts ?? []).map((p) => p.text).join("");
}

export class ChatStreamView {
  readonly el: HTMLElement;
  line: HTMLElement | null = null;
  scrollback = DEFAULT_SCROLLBACK;

  constructor(doc: Document = document) {
    this.el = doc.createElement("div");
    this.el.className = "chat-stream";
  }

  setOptions(options: StreamOptions): void {
    const n = options.scrollbackLines;
    this.scrollback = typeof n === "number" && n > 0 ? Math.floor(n) : DEFAULT_SCROLLBACK;
    this.trim();
  }

  /** Whether a `text` event would start a new line (for the time stamp). */
  get atLineStart(): boolean {
    return this.line === null;
  }

  /** Applies one event; `stamp` is written first when the event opens a line. Unknown kinds
   * are ignored. */
  apply(ev: OutputEvent, stamp?: string): void {
    switch (ev.t) {
      case "text":
        this.write(String(ev.text ?? ""), ev.style ?? {}, stamp);
        return;
      case "echo":
        this.write(String(ev.text ?? ""), { bold: true });
        this.endLine();
        return;
      case "notice":
        this.write(noticeText(ev), { fg: NOTICE_FG });
        this.endLine();
        return;
      case "break":
        if (!this.line) this.write("", {});
        this.endLine();
        return;
      case "clearScreen":
        this.clear();
        return;
      case "remapBlack":
        for (const span of this.el.querySelectorAll<HTMLElement>("span.fg-black")) {
          span.classList.remove("fg-black");
          span.style.color = css(PLAIN_FG);
        }
        return;
    }
  }

  clear(): void {
    this.el.replaceChildren();
    this.line = null;
  }

  atBottom(): boolean {
    const el = this.el;
    return el.scrollHeight - el.scrollTop - el.clientHeight <= BOTTOM_SLACK_PX;
  }

  scrollToEnd(): void {
    this.el.scrollTop = this.el.scrollHeight;
  }

  hasSelection(): boolean {
    return this.selectionRange() !== null;
  }

  selectedText(): string {
    return this.selectionRange()?.toString() ?? "";
  }

  clearSelection(): void {
    if (this.selectionRange()) this.el.ownerDocument.getSelection()?.removeAllRanges();
  }

  private selectionRange(): Range | null {
    const sel = this.el.ownerDocument.getSelection?.();
    if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return null;
    const range = sel.getRangeAt(0);
    return this.el.contains(range.commonAncestorContainer) && range.toString() !== "" ? range : null;
  }

  private write(text: string, style: TextStyle, stamp?: string): void {
    const wasAtBottom = this.atBottom();
    if (!this.line) {
      this.line = this.el.ownerDocument.createElement("div");
      this.line.className = "chat-line";
      this.el.appendChild(this.line);
      this.trim();
      if (stamp) this.span(stamp, { fg: STAMP_FG }).classList.add("chat-stamp");
    }
    if (text !== "") this.span(text, style);
    if (wasAtBottom) this.scrollToEnd();
  }

  private span(text: string, style: TextStyle): HTMLElement {
    const span = this.el.ownerDocument.createElement("span");
    span.textContent = text;
    const fg = style.fg ?? PLAIN_FG;
    span.style.color = css(fg);
    if (style.fg === 0x000000) span.classList.add("fg-black");
    if (style.bg !== undefined && style.bg !== 0x000000) span.style.backgroundColor = css(style.bg);
    if (style.bold) span.style.fontWeight = "600";
    if (style.italic) span.style.fontStyle = "italic";
    const decorations = [style.underline ? "underline" : "", style.strike ? "line-through" : ""].filter(Boolean);
    if (decorations.length) span.style.textDecoration = decorations.join(" ");
    this.line!.appendChild(span);
    return span;
  }

  private endLine(): void {
    this.line = null;
  }

  private trim(): void {
    while (this.el.childElementCount > this.scrollback) this.el.firstElementChild!.remove();
  }
}
