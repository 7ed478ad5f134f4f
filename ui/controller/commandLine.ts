// The box where the player types: plain-text editing, the history with its recall menu, word
// completion with chips, and password mode.

import type { Candidate, Completer } from "./completion";

/** Sent texts kept for recall; the oldest goes when a 501st arrives. */
export const HISTORY_LIMIT = 500;

/** The recall menu lists at most this many distinct entries. */
export const RECENT_LIMIT = 20;

/** Distance kept between the recall menu and the window's edges, in CSS pixels. */
const MENU_MARGIN = 8;

export type ScrollRequest = "pageUp" | "pageDown" | "bottom";

export interface CommandLineFont {
  family: string;
  sizePx: number;
  lineHeightPx: number;
}

interface Cycle {
  node: Node;
  candidates: Candidate[];
  index: number;
}

const BLOCK_TAGS = new Set(["DIV", "P", "LI", "PRE", "BLOCKQUOTE", "H1", "H2", "H3", "H4", "H5", "H6"]);

/**
 * The text a piece of the box stands for: chips count as their values, line breaks and blocks
 * as line feeds, no-break spaces as spaces; one trailing line feed (the browser's placeholder
 * break at the end of an editable element) is dropped.
 */
export function textValue(root: Node): string {
  let out = "";
  const walk = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === 3) {
        out += (child as Text).data;
      } else if (child.nodeType === 1) {
        const el = child as HTMLElement;
        if (el.dataset?.value !== undefined && el.classList.contains("chip")) out += el.dataset.value;
        else if (el.tagName === "BR") out += "\n";
        else {
          if (BLOCK_TAGS.has(el.tagName) && out !== "" && !out.endsWith("\n")) out += "\n";
          walk(el);
        }
      }
    }
  };
  walk(root);
  return out.replace(/\u00a0/g, " ").replace(/\n$/, "");
}

/** The lines of a submitted text: split at line feeds, a carriage return belongs to the break. */
export function splitLines(text: string): string[] {
  return text.split(/\r?\n/);
}

function setEditable(el: HTMLElement): void {
  try {
    el.contentEditable = "plaintext-only";
    if (el.contentEditable === "plaintext-only") return;
  } catch {
    // Engines without plain-text editing throw; rich editing is the fallback.
  }
  el.contentEditable = "true";
}

export class CommandLine {
  history: string[] = [];
  cursor = -1;
  draft = "";
  isMasked = false;
  completer: Completer | null = null;
  cycle: Cycle | null = null;
  private menuOpen = false;

  constructor(
    readonly el: HTMLElement,
    readonly menu: HTMLElement,
    private readonly onSubmit: (line: string) => void,
    private readonly onScroll: (request: ScrollRequest) => void,
  ) {
    setEditable(el);
    el.setAttribute("role", "textbox");
    el.setAttribute("aria-multiline", "true");
    el.addEventListener("keydown", (e) => this.onKey(e));
    el.addEventListener("paste", (e) => this.onPaste(e));
    el.addEventListener("copy", (e) => this.onCopy(e, false));
    el.addEventListener("cut", (e) => this.onCopy(e, true));
    el.addEventListener("drop", (e) => e.preventDefault());
    el.addEventListener("dragover", (e) => e.preventDefault());
    el.addEventListener("input", () => this.dropCycle());
    el.addEventListener("blur", () => this.dropCycle());
    el.addEventListener("contextmenu", (e) => {
      e.preventDefault();
      this.openMenu(e.clientX);
    });
    menu.addEventListener("keydown", (e) => this.onMenuKey(e));
    const doc = el.ownerDocument;
    doc.addEventListener("pointerdown", (e) => {
      if (this.menuOpen && !menu.contains(e.target as Node)) this.closeMenu();
    }, true);
    doc.defaultView?.addEventListener("blur", () => this.closeMenu());
  }

  get masked(): boolean {
    return this.isMasked;
  }

  /** Password mode: the box shows discs, and nothing typed is remembered. */
  setMasked(on: boolean): void {
    this.isMasked = on;
    this.el.classList.toggle("masked", on);
    this.el.style.setProperty("-webkit-text-security", on ? "disc" : "");
    this.el.style.setProperty("text-security", on ? "disc" : "");
    this.el.style.boxShadow = on ? "0 0 0 2px #7a1f2b" : "";
    this.el.parentElement?.classList.toggle("masked", on);
    this.el.setAttribute("autocomplete", "off");
    if (on) this.dropCycle();
  }

  focus(): void {
    this.el.focus();
    const sel = this.el.ownerDocument.getSelection();
    if (sel && !(sel.anchorNode && this.el.contains(sel.anchorNode))) this.caretToEnd();
  }

  hasSelection(): boolean {
    const sel = this.el.ownerDocument.getSelection();
    return !!sel && !sel.isCollapsed && sel.rangeCount > 0 && this.el.contains(sel.getRangeAt(0).startContainer);
  }

  setCompleter(completer: Completer | null): void {
    this.completer = completer;
    this.dropCycle();
  }

  /** Replaces the content, focuses and puts the caret at the end. */
  insert(text: string): void {
    this.setValue(text);
    this.el.focus();
    this.caretToEnd();
  }

  /** Types `text` at the caret, as if the player had typed it. */
  type(text: string): void {
    this.focus();
    this.insertText(text);
  }

  get value(): string {
    return textValue(this.el);
  }

  setValue(text: string): void {
    this.dropCycle();
    this.el.textContent = text;
    this.caretToEnd();
  }

  setFont(font: CommandLineFont): void {
    this.el.style.fontFamily = `${JSON.stringify(font.family)}, "Courier New", monospace`;
    this.el.style.fontSize = `${font.sizePx}px`;
    this.el.style.lineHeight = `${font.lineHeightPx}px`;
    this.el.style.height = `${2 * font.lineHeightPx + 12}px`;
  }

  submit(): void {
    const text = this.value;
    this.el.textContent = "";
    this.dropCycle();
    this.send(text);
  }

  send(text: string): void {
    const newest = this.history[this.history.length - 1];
    if (!this.isMasked && text.trim() !== "" && text !== newest) {
      this.history.push(text);
      if (this.history.length > HISTORY_LIMIT) this.history.splice(0, this.history.length - HISTORY_LIMIT);
    }
    this.cursor = -1;
    this.draft = "";
    for (const line of splitLines(text)) this.onSubmit(line);
  }

  /** Sends the newest history entry again; false in password mode or with no history. */
  repeat(): boolean {
    if (this.isMasked || this.history.length === 0) return false;
    for (const line of splitLines(this.history[this.history.length - 1])) this.onSubmit(line);
    return true;
  }

  /** The distinct history entries, at most 20, oldest first. */
  recent(): string[] {
    const out: string[] = [];
    for (let i = this.history.length - 1; i >= 0 && out.length < RECENT_LIMIT; i--) {
      if (!out.includes(this.history[i])) out.push(this.history[i]);
    }
    return out.reverse();
  }

  // --- keys ---

  private onKey(e: KeyboardEvent): void {
    if (e.isComposing) return;
    if (e.key !== "Tab" && e.key !== "Shift") this.dropCycle();
    switch (e.key) {
      case "Tab":
        if (!this.isMasked && this.completer && !e.ctrlKey && !e.altKey && !e.metaKey) {
          e.preventDefault();
          this.complete(e.shiftKey ? -1 : 1);
        }
        return;
      case "Enter":
        e.preventDefault();
        if (e.shiftKey) this.insertText("\n");
        else this.submit();
        return;
      case "ArrowUp":
        if (this.isMasked || this.history.length === 0 || !this.singleLine()) return;
        e.preventDefault();
        if (this.cursor === -1) {
          this.draft = this.value;
          this.cursor = this.history.length - 1;
        } else if (this.cursor > 0) {
          this.cursor--;
        }
        this.setValue(this.history[this.cursor]);
        return;
      case "ArrowDown":
        if (this.isMasked || this.cursor === -1 || !this.singleLine()) return;
        e.preventDefault();
        if (this.cursor < this.history.length - 1) {
          this.cursor++;
          this.setValue(this.history[this.cursor]);
        } else {
          this.cursor = -1;
          this.setValue(this.draft);
        }
        return;
      case "PageUp":
      case "PageDown":
        e.preventDefault();
        this.onScroll(e.key === "PageUp" ? "pageUp" : "pageDown");
        return;
      case "End":
        if (e.ctrlKey) {
          e.preventDefault();
          this.onScroll("bottom");
        }
        return;
    }
  }

  /** True when the text has no line feed and does not wrap onto a second visual row. */
  private singleLine(): boolean {
    if (this.value.includes("\n")) return false;
    const range = this.el.ownerDocument.createRange();
    range.selectNodeContents(this.el);
    const rects = Array.from(range.getClientRects?.() ?? []);
    if (rects.length < 2) return true;
    const top = Math.min(...rects.map((r) => r.top));
    const firstRowBottom = Math.max(...rects.filter((r) => r.top <= top + 1).map((r) => r.bottom));
    return !rects.some((r) => r.top >= firstRowBottom - 1);
  }

  private onPaste(e: ClipboardEvent): void {
    e.preventDefault();
    const text = e.clipboardData?.getData("text/plain") ?? "";
    if (text) this.insertText(text);
  }

  private onCopy(e: ClipboardEvent, cut: boolean): void {
    const sel = this.el.ownerDocument.getSelection();
    if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return;
    e.preventDefault();
    const range = sel.getRangeAt(0);
    e.clipboardData?.setData("text/plain", textValue(range.cloneContents()));
    if (cut) {
      range.deleteContents();
      this.dropCycle();
    }
  }

  /** Inserts through the editor so that undo works; where refused, as a text node. */
  private insertText(text: string): void {
    const doc = this.el.ownerDocument;
    let done = false;
    try {
      done = typeof doc.execCommand === "function" && doc.execCommand("insertText", false, text);
    } catch {
      done = false;
    }
    if (done) return;
    const sel = doc.getSelection();
    const node = doc.createTextNode(text);
    if (sel && sel.rangeCount > 0 && this.el.contains(sel.getRangeAt(0).startContainer)) {
      const range = sel.getRangeAt(0);
      range.deleteContents();
      range.insertNode(node);
    } else {
      this.el.appendChild(node);
    }
    this.caretAfter(node);
  }

  private caretToEnd(): void {
    const doc = this.el.ownerDocument;
    const sel = doc.getSelection();
    if (!sel) return;
    const range = doc.createRange();
    range.selectNodeContents(this.el);
    range.collapse(false);
    sel.removeAllRanges();
    sel.addRange(range);
  }

  private caretAfter(node: Node): void {
    const doc = this.el.ownerDocument;
    const sel = doc.getSelection();
    if (!sel) return;
    const range = doc.createRange();
    range.setStartAfter(node);
    range.collapse(true);
    sel.removeAllRanges();
    sel.addRange(range);
  }

  // --- completion ---

  private dropCycle(): void {
    this.cycle = null;
  }

  /** Completes the word before the caret; repeated calls rotate through the candidates. */
  complete(direction: 1 | -1): void {
    if (!this.completer) return;
    if (this.cycle && !this.el.contains(this.cycle.node)) this.cycle = null;
    if (!this.cycle && !this.startCycle(direction)) return;
    const cycle = this.cycle!;
    const n = cycle.candidates.length;
    cycle.index = (((cycle.index + direction) % n) + n) % n;
    const candidate = cycle.candidates[cycle.index];
    const node = candidate.hint ? this.chip(candidate) : this.el.ownerDocument.createTextNode(candidate.text);
    cycle.node.parentNode!.replaceChild(node, cycle.node);
    cycle.node = node;
    let caret: Node = node;
    if (n === 1) {
      const next = node.nextSibling;
      if (!(next && next.nodeType === 3 && /^\s/.test((next as Text).data))) {
        const blank = this.el.ownerDocument.createTextNode(" ");
        node.parentNode!.insertBefore(blank, node.nextSibling);
        caret = blank;
      }
      this.cycle = null;
    }
    this.caretAfter(caret);
  }

  private startCycle(direction: 1 | -1): boolean {
    const doc = this.el.ownerDocument;
    const sel = doc.getSelection();
    if (!sel || !sel.isCollapsed || !sel.anchorNode) return false;
    const node = sel.anchorNode;
    if (node.nodeType !== 3 || !this.el.contains(node)) return false;
    const text = node as Text;
    const before = text.data.slice(0, sel.anchorOffset);
    const m = /(?:\d+\.)?([^\s.]*)$/.exec(before)!;
    const word = m[1];
    if (!word) return false;
    const tokenStart = sel.anchorOffset - m[0].length;
    const range = doc.createRange();
    range.setStart(this.el, 0);
    range.setEnd(text, tokenStart);
    const lineBefore = textValue(range.cloneContents());
    const candidates = this.completer!(word, lineBefore);
    if (candidates.length === 0) return false;
    const rest = text.splitText(tokenStart);
    rest.data = rest.data.slice(m[0].length);
    const placeholder = doc.createTextNode("");
    text.parentNode!.insertBefore(placeholder, rest);
    this.cycle = { node: placeholder, candidates, index: direction > 0 ? -1 : 0 };
    return true;
  }

  private chip(candidate: Candidate): HTMLElement {
    const doc = this.el.ownerDocument;
    const chip = doc.createElement("span");
    chip.className = "chip";
    chip.contentEditable = "false";
    chip.dataset.value = candidate.text;
    chip.title = candidate.text;
    const number = /^(\d+)\./.exec(candidate.text);
    if (number) {
      const badge = doc.createElement("span");
      badge.className = "chip-badge";
      badge.textContent = number[1];
      chip.appendChild(badge);
    }
    chip.appendChild(doc.createTextNode(candidate.hint ?? candidate.text));
    return chip;
  }

  // --- history menu ---

  openMenu(x: number): void {
    const doc = this.el.ownerDocument;
    const menu = this.menu;
    menu.replaceChildren();
    menu.classList.add("menu", "history-menu");
    const entries = this.recent();
    if (entries.length === 0) {
      const empty = doc.createElement("div");
      empty.className = "menu-empty";
      empty.textContent = "No commands yet";
      menu.appendChild(empty);
    }
    for (const entry of entries) {
      const button = doc.createElement("button");
      button.type = "button";
      button.textContent = entry.split(/\r?\n/).join(" ↵ ");
      button.title = entry;
      button.addEventListener("click", () => {
        this.closeMenu();
        this.el.focus();
        this.send(entry);
      });
      menu.appendChild(button);
    }
    menu.hidden = false;
    this.menuOpen = true;
    const win = doc.defaultView;
    const width = menu.offsetWidth;
    const parentLeft = (menu.offsetParent as HTMLElement | null)?.getBoundingClientRect().left ?? 0;
    const left = Math.max(MENU_MARGIN, Math.min(x, (win?.innerWidth ?? 0) - width - MENU_MARGIN));
    menu.style.left = `${left - parentLeft}px`;
    const buttons = menu.querySelectorAll("button");
    (buttons[buttons.length - 1] as HTMLElement | undefined)?.focus();
  }

  closeMenu(): void {
    if (!this.menuOpen) return;
    const hadFocus = this.menu.contains(this.el.ownerDocument.activeElement);
    this.menuOpen = false;
    this.menu.hidden = true;
    if (hadFocus) this.el.focus();
  }

  private onMenuKey(e: KeyboardEvent): void {
    if (e.key === "Escape") {
      e.preventDefault();
      this.closeMenu();
      return;
    }
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    e.preventDefault();
    const buttons = Array.from(this.menu.querySelectorAll("button"));
    if (buttons.length === 0) return;
    const at = buttons.indexOf(this.el.ownerDocument.activeElement as HTMLButtonElement);
    const step = e.key === "ArrowUp" ? -1 : 1;
    buttons[(at + step + buttons.length) % buttons.length].focus();
  }
}
