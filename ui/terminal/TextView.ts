// The terminal-like output view: the model of retained lines, scrolling, selection and the
// mouse, over a canvas painted pixel by pixel (see paint.ts).

import type { FontSet } from "./GlyphCache";
import { layoutLine, OutputLine, type LineLayout } from "./OutputLine";
import { LineStore } from "./LineStore";
import { Frame } from "./Frame";
import { DEFAULT_FG, paintView } from "./paint";
import type { NoticePart, StyledRun, TextStyle, ViewEvent } from "./types";

export { DEFAULT_FG };
/** Side padding before fonts arrive; afterwards one cell. */
const DEFAULT_PAD_X = 8;
/** Top and bottom padding in device pixels. */
const PAD_Y = 4;
/** Largest canvas side in device pixels (an 8K screen is 7680 wide). A host laid out far larger
 * than any screen (its styles not applied yet, say) would otherwise ask for a pixel buffer the engine refuses to allocate;
 * the view then paints the top left of what it would show. */
export const MAX_CANVAS_SIDE = 8192;
/** Stand-ins for the font's cell size while no fonts are set. */
const FALLBACK_CELL_WIDTH = 8;
const FALLBACK_LINE_HEIGHT = 16;
/** How long the width label stays after the last width change. */
const SIZE_LABEL_MS = 700;
/** A highlight waits this long for its line before it is dropped. */
const GLOW_WAIT_MS = 10_000;
/** Wheel delta (CSS pixels) per scrolled row. */
const WHEEL_PIXELS_PER_ROW = 40;
/** Gap in CSS pixels between the "new lines" marker and the bottom edge or the strip's rule. */
const MARKER_MARGIN = 6;
/** Smallest scrollbar thumb in CSS pixels. */
const MIN_THUMB = 24;
/** New output alone repaints at most this often. A flood scrolls faster than anyone reads, and
 * every frame of a large canvas costs the page's main thread (painting, copying, compositing)
 * time that taking in the flood needs; scrolling, selecting and resizing still paint on the
 * next frame. */
export const OUTPUT_PAINT_INTERVAL_MS = 40;
/** A view with fewer rows than this shows no live strip: the scrolled-back part would be too short to read. */
const MIN_ROWS_FOR_STRIP = 8;
/** The live strip takes a quarter of the rows, within these bounds. */
const MIN_STRIP_ROWS = 2;
const MAX_STRIP_ROWS = 10;

export const ECHO_STYLE: TextStyle = { bold: true };
export const NOTICE_STYLE: TextStyle = { fg: 0xc00000 };
export const NOTICE_STRONG_STYLE: TextStyle = { bold: true, fg: 0xff0000 };

export interface ViewOptions {
  scrollbackLines: number;
  translucent?: boolean;
  bonusGlow?: boolean;
  /** False when the game reports no active bonus; absent when unknown. */
  bonusActive?: boolean;
  /** Extra CSS pixels between logical lines. */
  lineGap?: number;
  /** While scrolled back, keep the newest rows visible in a strip on the bottom edge. */
  splitScrollback?: boolean;
}

export interface SplashLine {
  text: string;
  color: number;
  bold?: boolean;
}

/** A row position: line id and row index within the line. */
export interface RowPos {
  line: number;
  row: number;
}

/** A selection end: line id and code-point index. */
export interface TextPos {
  line: number;
  idx: number;
}

export interface VisibleRow {
  lineId: number;
  row: number;
  y: number;
}

interface PendingGlow {
  kind: string;
  key: string;
  at: number;
}

/** Joins runs of white space, strips accents (combining marks U+0300-U+036F) and trims, so a
 * highlight matches its line however the game spaced or accented it. */
export function normaliseGlowText(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

const WORD_CHAR = /^[\p{L}\p{N}_'-]$/u;

/** [start, end) of the word around code-point index `idx` of `chars`. */
export function wordAt(chars: readonly string[], idx: number): [number, number] {
  if (chars.length === 0) return [0, 0];
  const i = Math.min(Math.max(0, idx), chars.length - 1);
  if (!WORD_CHAR.test(chars[i]!)) return [i, i + 1];
  let start = i;
  let end = i + 1;
  while (start > 0 && WORD_CHAR.test(chars[start - 1]!)) start--;
  while (end < chars.length && WORD_CHAR.test(chars[end]!)) end++;
  return [start, end];
}

function comparePos(a: TextPos, b: TextPos): number {
  return a.line - b.line || a.idx - b.idx;
}

export class TextView {
  readonly host: HTMLElement;
  options: ViewOptions;
  readonly lines = new LineStore<OutputLine>();
  splash: SplashLine[] | null = null;
  pendingGlows: PendingGlow[] = [];
  firstLineId = 0;
  gen = 0;
  anchor: RowPos | null = null;
  selAnchor: TextPos | null = null;
  selFocus: TextPos | null = null;
  visible: VisibleRow[] = [];
  /** Lines closed since the view was scrolled back; 0 while following. */
  unseenLines = 0;
  /** Device-pixel y of the rule above the live strip as last painted, null without a strip. */
  stripTop: number | null = null;
  readonly canvas: HTMLCanvasElement;
  readonly ctx: CanvasRenderingContext2D | null;
  /** The pixel buffer of the canvas's size; null until the first resize. */
  frameBuffer: Frame | null = null;
  private image: ImageData | null = null;
  frame = 0;
  /** Pending delayed repaint for new output (see OUTPUT_PAINT_INTERVAL_MS). */
  private outputTimer: ReturnType<typeof setTimeout> | null = null;
  private lastPaint = -Infinity;
  private hostHeight = 0;
  fonts: FontSet | null = null;
  padX = DEFAULT_PAD_X;
  readonly padY = PAD_Y;
  readonly scrollbar: HTMLElement;
  readonly thumb: HTMLElement;
  readonly sizeLabel: HTMLElement;
  readonly marker: HTMLButtonElement;
  sizeLabelTimer: ReturnType<typeof setTimeout> | null = null;
  /** Monotonic milliseconds; replaceable for tests. */
  clock: () => number = () => performance.now();

  private dragging = false;
  private thumbDrag: { startY: number; startLine: number } | null = null;
  private readonly detach: (() => void)[] = [];

  constructor(host: HTMLElement, options: ViewOptions) {
    this.host = host;
    this.options = { ...options };
    this.lines.push(new OutputLine());
    const doc = host.ownerDocument;
    this.canvas = doc.createElement("canvas");
    this.canvas.className = "textview-canvas";
    this.ctx = this.canvas.getContext?.("2d", { alpha: true }) ?? null;
    this.scrollbar = doc.createElement("div");
    this.scrollbar.className = "textview-scrollbar hidden";
    this.thumb = doc.createElement("div");
    this.thumb.className = "textview-thumb";
    this.scrollbar.append(this.thumb);
    this.sizeLabel = doc.createElement("div");
    this.sizeLabel.className = "textview-size hidden";
    this.marker = doc.createElement("button");
    this.marker.type = "button";
    this.marker.className = "textview-marker hidden";
    this.marker.tabIndex = -1;
    this.marker.title = "Back to the newest output";
    host.append(this.canvas, this.scrollbar, this.sizeLabel, this.marker);
    const view = doc.defaultView;
    if (view && "ResizeObserver" in view) {
      const observer = new view.ResizeObserver(() => this.resize());
      observer.observe(host);
      this.detach.push(() => observer.disconnect());
    }
    this.bindMouse();
    this.resize();
  }

  /** Unbinds the view from the page (listeners, observer, pending frame and timer). */
  destroy(): void {
    for (const undo of this.detach) undo();
    if (this.frame) cancelAnimationFrame(this.frame);
    if (this.sizeLabelTimer) clearTimeout(this.sizeLabelTimer);
    if (this.outputTimer) clearTimeout(this.outputTimer);
    this.frame = 0;
  }

  // ---- geometry -------------------------------------------------------------------------

  get dpr(): number {
    return this.host.ownerDocument.defaultView?.devicePixelRatio || 1;
  }

  private get cellWidth(): number {
    return this.fonts?.regular.metrics.cellWidth ?? FALLBACK_CELL_WIDTH;
  }

  get lineHeight(): number {
    return this.fonts?.regular.metrics.lineHeight ?? FALLBACK_LINE_HEIGHT;
  }

  scrollbarWidth(): number {
    return Math.round(10 * this.dpr);
  }

  columns(): number {
    return Math.max(1, Math.floor((this.canvas.width - 2 * this.padX - this.scrollbarWidth()) / this.cellWidth));
  }

  /** CSS pixels the window must grow (negative: shrink) to show `columns` columns. */
  widthDeltaFor(columns: number): number {
    return (columns * this.cellWidth + 2 * this.padX + this.scrollbarWidth() - this.canvas.width) / this.dpr;
  }

  /** Rows in a page, keeping one row of context; with split scrollback, a page of the part above the strip. */
  pageRows(): number {
    const rows = Math.floor((this.canvas.height - 2 * this.padY) / this.lineHeight);
    const strip = this.stripRows();
    // The strip also gives up a row's worth of height to its rule and padding.
    return Math.max(1, (strip > 0 ? rows - strip - 1 : rows) - 1);
  }

  /** Rows the live strip takes while scrolled back, or 0 when this view shows none. */
  stripRows(): number {
    if (!this.options.splitScrollback) return 0;
    const rows = Math.floor((this.canvas.height - 2 * this.padY) / this.lineHeight);
    if (rows < MIN_ROWS_FOR_STRIP) return 0;
    return Math.min(MAX_STRIP_ROWS, Math.max(MIN_STRIP_ROWS, Math.floor(rows / 4)));
  }

  resize(): void {
    const rect = this.host.getBoundingClientRect();
    this.hostHeight = rect.height;
    const dpr = this.dpr;
    const side = (css: number) => Math.min(MAX_CANVAS_SIDE, Math.max(1, Math.round(css * dpr)));
    const width = side(rect.width);
    const height = side(rect.height);
    const old = this.frameBuffer;
    if (old && old.width === width && old.height === height) return;
    const widthChanged = old !== null && old.width !== width;
    this.canvas.width = width;
    this.canvas.height = height;
    this.frameBuffer = new Frame(width, height);
    this.image = typeof ImageData === "undefined" ? null : new ImageData(this.frameBuffer.data as Uint8ClampedArray<ArrayBuffer>, width, height);
    this.gen++;
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.paint();
    if (widthChanged) this.showSizeLabel();
  }

  private showSizeLabel(): void {
    if (!this.fonts) return;
    this.sizeLabel.textContent = `Width: ${this.columns()}`;
    this.sizeLabel.classList.remove("hidden");
    if (this.sizeLabelTimer) clearTimeout(this.sizeLabelTimer);
    this.sizeLabelTimer = setTimeout(() => {
      this.sizeLabelTimer = null;
      this.sizeLabel.classList.add("hidden");
    }, SIZE_LABEL_MS);
  }

  // ---- fonts, options, layout -----------------------------------------------------------

  setFonts(fonts: FontSet): void {
    this.fonts = fonts;
    this.padX = fonts.regular.metrics.cellWidth;
    // A new font set usually follows a change of pixel density, which leaves the host's CSS
    // size (and so the resize observer) unchanged but not its size in device pixels.
    this.resize();
    this.relayout();
  }

  setOptions(options: ViewOptions): void {
    const old = this.options;
    this.options = { ...options };
    const repaint =
      old.translucent !== options.translucent ||
      old.lineGap !== options.lineGap ||
      old.bonusGlow !== options.bonusGlow ||
      old.bonusActive !== options.bonusActive ||
      old.splitScrollback !== options.splitScrollback;
    if (repaint) this.schedulePaint();
  }

  relayout(): void {
    this.gen++;
    this.schedulePaint();
  }

  /** The line's rows for the current generation, laid out now when stale. */
  rowsOf(line: OutputLine): LineLayout {
    if (line.layoutGen !== this.gen || !line.layout) {
      const width = Math.max(this.cellWidth, this.canvas.width - 2 * this.padX - this.scrollbarWidth());
      line.layout = layoutLine(line, { fonts: this.fonts, width });
      line.layoutGen = this.gen;
    }
    return line.layout;
  }

  // ---- lines ----------------------------------------------------------------------------

  /** The line with that id, or undefined when trimmed away or not yet made. */
  line(id: number): OutputLine | undefined {
    const i = id - this.firstLineId;
    return i >= 0 && i < this.lines.length ? this.lines.get(i) : undefined;
  }

  get lastLineId(): number {
    return this.firstLineId + this.lines.length - 1;
  }

  private get open(): OutputLine {
    return this.lines.get(this.lines.length - 1);
  }

  /** Applies one output event; unknown kinds are ignored. */
  apply(event: ViewEvent): void {
    switch (event.t) {
      case "text":
        this.appendText(event.text ?? "", event.style ?? {});
        break;
      case "break":
        this.newLine();
        break;
      case "echo":
        this.appendText(event.text ?? "", ECHO_STYLE);
        this.newLine();
        break;
      case "notice":
        this.applyNotice(event.parts ?? [{ text: event.text ?? "" }]);
        break;
      case "clearScreen":
        break;
      case "remapBlack":
        this.remapBlack();
        break;
      default:
        return;
    }
    this.scheduleOutputPaint();
  }

  /** A repaint for new output: on the next frame, unless the last paint was too recent. */
  private scheduleOutputPaint(): void {
    if (this.frame || this.outputTimer) return;
    const wait = this.lastPaint + OUTPUT_PAINT_INTERVAL_MS - this.clock();
    if (wait <= 0) {
      this.schedulePaint();
      return;
    }
    this.outputTimer = setTimeout(() => {
      this.outputTimer = null;
      this.schedulePaint();
    }, wait);
  }

  private applyNotice(parts: NoticePart[]): void {
    if (!this.open.isEmpty) this.newLine();
    for (const part of parts) this.appendText(part.text, part.strong ? NOTICE_STRONG_STYLE : NOTICE_STYLE);
    this.newLine();
  }

  private appendText(text: string, style: TextStyle): void {
    this.splash = null;
    this.open.append(text, style);
  }

  private remapBlack(): void {
    for (let i = 0; i < this.lines.length; i++) {
      const line = this.lines.get(i);
      for (let r = 0; r < line.runCount; r++) {
        const style = line.styleOf(r);
        if (style.fg === 0) line.restyle(r, { ...style, fg: DEFAULT_FG });
      }
    }
  }

  /** Closes the open line: matches pending highlights, opens a new line, trims scrollback. */
  newLine(): void {
    this.splash = null;
    if (this.pendingGlows.length > 0) this.matchGlow(this.open);
    this.open.close();
    this.lines.push(new OutputLine());
    if (this.anchor) this.unseenLines++;
    const limit = Math.max(1, Math.floor(this.options.scrollbackLines) || 1);
    const excess = this.lines.length - limit;
    if (excess > 0) {
      this.lines.dropFront(excess);
      this.firstLineId += excess;
      if (this.anchor && this.anchor.line < this.firstLineId) this.anchor = { line: this.firstLineId, row: 0 };
    }
  }

  private matchGlow(line: OutputLine): void {
    const now = this.clock();
    this.pendingGlows = this.pendingGlows.filter((g) => now - g.at <= GLOW_WAIT_MS);
    const key = normaliseGlowText(line.text());
    const i = this.pendingGlows.findIndex((g) => g.key === key);
    if (i < 0) return;
    line.glow = this.pendingGlows[i]!.kind;
    this.pendingGlows.splice(i, 1);
  }

  /** Highlights the next line whose text matches `text` (arriving within 10 s). */
  expectGlow(kind: string, text: string): void {
    const key = normaliseGlowText(text);
    if (key !== "") this.pendingGlows.push({ kind, key, at: this.clock() });
  }

  /** Writes a line of the client's own in the default style. */
  note(text: string): void {
    if (!this.open.isEmpty) this.newLine();
    this.appendText(text, {});
    this.newLine();
    this.schedulePaint();
  }

  setSplash(lines: SplashLine[] | null): void {
    this.splash = lines;
    this.schedulePaint();
  }

  clear(): void {
    this.firstLineId += this.lines.length;
    this.lines.dropFront(this.lines.length);
    this.lines.push(new OutputLine());
    this.follow();
    this.selAnchor = this.selFocus = null;
    this.schedulePaint();
  }

  /** The open line's runs, as new records; their style objects are the line's own, which the
   * page treats as immutable (restyling makes new ones). */
  openLine(): StyledRun[] {
    return this.open.runs;
  }

  /** The open line's text. */
  openLineText(): string {
    return this.open.text();
  }

  /** Replaces the open line's runs (empty runs are dropped). */
  replaceOpenLine(runs: StyledRun[]): void {
    this.open.setRuns(runs.filter((r) => r.text !== ""));
    this.schedulePaint();
  }

  // ---- scrolling ------------------------------------------------------------------------

  bottom(): RowPos {
    const last = this.lastLineId;
    return { line: last, row: this.rowsOf(this.line(last)!).rowCount - 1 };
  }

  /** The position one row up, or null at the first row of the first line. */
  rowAbove(pos: RowPos): RowPos | null {
    if (pos.row > 0) return { line: pos.line, row: pos.row - 1 };
    const prev = this.line(pos.line - 1);
    if (!prev) return null;
    return { line: pos.line - 1, row: this.rowsOf(prev).rowCount - 1 };
  }

  /** The position one row down, or null at the last row of the last line. */
  rowBelow(pos: RowPos): RowPos | null {
    const line = this.line(pos.line);
    if (line && pos.row + 1 < this.rowsOf(line).rowCount) return { line: pos.line, row: pos.row + 1 };
    const next = this.line(pos.line + 1);
    if (!next) return null;
    this.rowsOf(next);
    return { line: pos.line + 1, row: 0 };
  }

  /** Walks n rows (negative: up), stopping at either end. */
  walk(from: RowPos, n: number): RowPos {
    let pos = from;
    const step = n < 0 ? (p: RowPos) => this.rowAbove(p) : (p: RowPos) => this.rowBelow(p);
    for (let i = Math.abs(n); i > 0; i--) {
      const next = step(pos);
      if (!next) break;
      pos = next;
    }
    return pos;
  }

  scrollBy(n: number): void {
    if (n === 0) return;
    const pos = this.walk(this.anchor ?? this.bottom(), n);
    const bottom = this.bottom();
    const atBottom = pos.line > bottom.line || (pos.line === bottom.line && pos.row >= bottom.row);
    if (atBottom) this.follow();
    else this.anchor = pos;
    this.schedulePaint();
  }

  scrollToBottom(): void {
    this.follow();
    this.schedulePaint();
  }

  /** Back to following the newest output; nothing is unseen any more. */
  private follow(): void {
    this.anchor = null;
    this.unseenLines = 0;
  }

  // ---- selection ------------------------------------------------------------------------

  /** Start and end (exclusive) of the selection in order, or null. */
  selection(): [TextPos, TextPos] | null {
    const a = this.selAnchor;
    const b = this.selFocus;
    if (!a || !b) return null;
    return comparePos(a, b) <= 0 ? [a, b] : [b, a];
  }

  hasSelection(): boolean {
    return !!this.selAnchor && !!this.selFocus && comparePos(this.selAnchor, this.selFocus) !== 0;
  }

  clearSelection(): void {
    this.selAnchor = this.selFocus = null;
    this.schedulePaint();
  }

  /** The selected pieces of each selected line, with their styles. */
  selectedRuns(): StyledRun[][] {
    const sel = this.selection();
    if (!sel) return [];
    const [start, end] = sel;
    const out: StyledRun[][] = [];
    for (let id = Math.max(start.line, this.firstLineId); id <= end.line; id++) {
      const line = this.line(id);
      if (!line) break;
      const from = id === start.line ? start.idx : 0;
      const to = id === end.line ? end.idx : line.length;
      const pieces: StyledRun[] = [];
      let at = 0;
      for (let r = 0; r < line.runCount; r++) {
        const chars = Array.from(line.runText(r));
        const lo = Math.max(from - at, 0);
        const hi = Math.min(to - at, chars.length);
        if (hi > lo) pieces.push({ text: chars.slice(lo, hi).join(""), style: line.styleOf(r) });
        at += chars.length;
      }
      out.push(pieces);
    }
    return out;
  }

  selectedText(): string {
    return this.selectedRuns()
      .map((runs) => runs.map((r) => r.text).join(""))
      .join("\n");
  }

  selectWordAt(pos: TextPos): void {
    const line = this.line(pos.line);
    if (!line) return;
    const [start, end] = wordAt(Array.from(line.text()), pos.idx);
    this.selAnchor = { line: pos.line, idx: start };
    this.selFocus = { line: pos.line, idx: end };
    this.schedulePaint();
  }

  selectLineAt(pos: TextPos): void {
    const line = this.line(pos.line);
    if (!line) return;
    this.selAnchor = { line: pos.line, idx: 0 };
    this.selFocus = { line: pos.line, idx: line.length };
    this.schedulePaint();
  }

  /** The text position under a mouse position (client coordinates), or null with no rows. */
  hitTest(clientX: number, clientY: number): TextPos | null {
    if (this.visible.length === 0) return null;
    const rect = this.canvas.getBoundingClientRect();
    const dpr = this.dpr;
    const x = (clientX - rect.left) * dpr - this.padX;
    const y = (clientY - rect.top) * dpr;
    let hit = this.visible[0]!;
    for (const v of this.visible) {
      if (v.y <= y) hit = v;
      else break;
    }
    const line = this.line(hit.lineId);
    if (!line) return null;
    const layout = this.rowsOf(line);
    const from = layout.rowStart[hit.row] ?? 0;
    const to = layout.rowStart[hit.row + 1] ?? from;
    if (to <= from) return { line: hit.lineId, idx: 0 };
    for (let i = from; i < to; i++) {
      if (layout.x[i]! + layout.adv[i]! / 2 > x) return { line: hit.lineId, idx: i };
    }
    return { line: hit.lineId, idx: to };
  }

  // ---- mouse ----------------------------------------------------------------------------

  private bindMouse(): void {
    const win = this.host.ownerDocument.defaultView!;
    const on = <K extends keyof HTMLElementEventMap>(
      target: HTMLElement | Window,
      type: K,
      fn: (e: HTMLElementEventMap[K]) => void,
      opts?: AddEventListenerOptions,
    ) => {
      target.addEventListener(type, fn as EventListener, opts);
      this.detach.push(() => target.removeEventListener(type, fn as EventListener, opts));
    };
    on(this.canvas, "mousedown", (e) => this.onCanvasDown(e));
    on(this.thumb, "mousedown", (e) => this.onThumbDown(e));
    on(this.marker, "click", () => this.scrollToBottom());
    on(win, "mousemove", (e) => this.onMove(e));
    on(win, "mouseup", () => {
      this.dragging = false;
      this.thumbDrag = null;
    });
    // The host, so the wheel also works over the scrollbar that lies on the canvas.
    on(this.host, "wheel", (e) => this.onWheel(e), { passive: false });
  }

  private onCanvasDown(e: MouseEvent): void {
    if (e.button !== 0) return;
    const hit = this.hitTest(e.clientX, e.clientY);
    if (!hit) return;
    if (e.detail >= 3) {
      this.selectLineAt(hit);
    } else if (e.detail === 2) {
      this.selectWordAt(hit);
    } else {
      this.selAnchor = hit;
      this.selFocus = hit;
      this.dragging = true;
      this.schedulePaint();
    }
  }

  private onMove(e: MouseEvent): void {
    if (this.thumbDrag) {
      this.dragThumb(e.clientY);
    } else if (this.dragging) {
      const hit = this.hitTest(e.clientX, e.clientY);
      if (hit) {
        this.selFocus = hit;
        this.schedulePaint();
      }
    }
  }

  private onWheel(e: WheelEvent): void {
    e.preventDefault();
    const rows = Math.round(e.deltaY / WHEEL_PIXELS_PER_ROW) || Math.sign(e.deltaY);
    this.scrollBy(rows);
  }

  private onThumbDown(e: MouseEvent): void {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    this.thumbDrag = { startY: e.clientY, startLine: this.anchor?.line ?? this.lastLineId };
  }

  private dragThumb(clientY: number): void {
    const drag = this.thumbDrag!;
    const hostHeight = this.host.getBoundingClientRect().height;
    const thumbHeight = this.thumb.getBoundingClientRect().height;
    const travel = clientY - drag.startY;
    const span = Math.max(1, hostHeight - thumbHeight);
    const target = Math.min(
      this.lastLineId,
      Math.max(this.firstLineId, drag.startLine + Math.round((travel / span) * this.lines.length)),
    );
    if (target === this.lastLineId) this.follow();
    else this.anchor = { line: target, row: this.rowsOf(this.line(target)!).rowCount - 1 };
    this.schedulePaint();
  }

  // ---- painting -------------------------------------------------------------------------

  schedulePaint(): void {
    if (this.frame) return;
    const win = this.host.ownerDocument.defaultView;
    const raf = win?.requestAnimationFrame?.bind(win);
    if (!raf) return;
    this.frame = raf(() => {
      this.frame = 0;
      this.paint();
    });
  }

  /** Paints the whole frame now and copies it to the canvas. */
  paint(): void {
    const frame = this.frameBuffer;
    if (!frame || !this.fonts) return;
    this.lastPaint = this.clock();
    const glowed = paintView(this, frame, this.lastPaint);
    if (this.ctx && this.image) this.ctx.putImageData(this.image, 0, 0);
    this.updateScrollbar();
    this.updateMarker();
    if (glowed) this.schedulePaint();
  }

  /** The "new lines" marker: shown on the bottom edge (above the live strip) while scrolled back with new text. */
  private updateMarker(): void {
    const n = this.anchor ? this.unseenLines : 0;
    this.marker.classList.toggle("hidden", n === 0);
    if (n === 0) return;
    this.marker.textContent = `\u25bc ${n} new ${n === 1 ? "line" : "lines"}`;
    const above = this.stripTop === null ? 0 : (this.canvas.height - this.stripTop) / this.dpr;
    this.marker.style.bottom = `${Math.round(above) + MARKER_MARGIN}px`;
  }

  private updateScrollbar(): void {
    const n = this.lines.length;
    const p = this.anchor ? this.anchor.line - this.firstLineId + 1 : n;
    // The live strip repeats the newest rows; the thumb stands for the scrolled-back part.
    const top = this.stripTop;
    let s = this.visible.length;
    if (top !== null) {
      s = 0;
      for (const v of this.visible) if (v.y < top) s++;
    }
    s = Math.max(1, s);
    // Painting runs every frame of a flood: the host's height comes from the resize observer
    // (reading it here would force a layout), and the thumb is touched only when it moves.
    const hostHeight = this.hostHeight;
    const thumbHeight = Math.max(MIN_THUMB, hostHeight * Math.min(1, s / Math.max(s, n)));
    const offset = n <= s ? 0 : Math.max(0, ((p - s) / (n - s)) * (hostHeight - thumbHeight));
    const height = `${thumbHeight}px`;
    const at = `${offset}px`;
    if (this.thumb.style.height !== height) this.thumb.style.height = height;
    if (this.thumb.style.top !== at) this.thumb.style.top = at;
    this.scrollbar.classList.toggle("hidden", n <= s);
  }
}
