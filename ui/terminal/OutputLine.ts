// A logical output line and its layout into screen rows.

import { pickFont, type FontSet } from "./GlyphCache";
import type { StyledRun, TextStyle } from "./types";

/** Tab stops every this many cells. */
export const TAB_CELLS = 8;

const SPACE = 0x20;
const TAB = 0x09;

/** A lead surrogate: text without one has as many code points as code units. */
const LEAD_SURROGATE = /[\uD800-\uDBFF]/;

/** Number of Unicode code points in a string (a lone surrogate counts as one). */
export function codePointCount(text: string): number {
  // Game text is almost never beyond the BMP, and the engine's scan for one character class
  // is several times quicker than walking the string here: this runs for every run of a flood.
  if (!LEAD_SURROGATE.test(text)) return text.length;
  let n = text.length;
  for (let i = 0; i + 1 < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) {
        n--;
        i++;
      }
    }
  }
  return n;
}

/**
 * A line laid out into rows. Every code point of the line is one cell, in order, so a cell's
 * index is its `idx` in the line; row r holds the cells rowStart[r] .. rowStart[r + 1] - 1.
 * `x` is the pixel offset from the row's left edge.
 */
export interface LineLayout {
  readonly cp: Uint32Array;
  readonly x: Int32Array;
  readonly adv: Int32Array;
  readonly run: Uint32Array;
  /** Row boundaries: rowCount + 1 entries, the first 0 and the last the cell count. */
  readonly rowStart: Int32Array;
  readonly rowCount: number;
}

/** A cell as a record, for callers off the hot path. */
export interface Cell {
  cp: number;
  x: number;
  adv: number;
  run: number;
  idx: number;
}

export function rowCells(layout: LineLayout, row: number): Cell[] {
  const cells: Cell[] = [];
  for (let i = layout.rowStart[row]!; i < layout.rowStart[row + 1]!; i++) {
    cells.push({ cp: layout.cp[i]!, x: layout.x[i]!, adv: layout.adv[i]!, run: layout.run[i]!, idx: i });
  }
  return cells;
}

/**
 * Receives runs only while it is the open (last) line; immutable afterwards except for the
 * black remapping and the open-line replacement.
 *
 * A scrollback holds thousands of lines and a flood replaces them all every few seconds, so a
 * line keeps no object per run, only its runs' texts and styles in two arrays: whatever lives
 * long enough to be promoted by the collector is a few objects per line, not several per run.
 */
export class OutputLine {
  private texts: string[] = [];
  private styles: TextStyle[] = [];
  private closed = false;
  /** Code points in all runs; counted when first asked (most lines of a flood never are). */
  private count = 0;
  private counted = true;
  layout: LineLayout | null = null;
  /** Generation the layout was computed for; -1 = stale. */
  layoutGen = -1;
  /** The kind of highlight the line carries, if any. */
  glow?: string;

  get isEmpty(): boolean {
    return this.styles.length === 0;
  }

  get runCount(): number {
    return this.styles.length;
  }

  /** Code points in all runs. */
  get length(): number {
    if (!this.counted) {
      let n = 0;
      for (const t of this.texts) n += codePointCount(t);
      this.count = n;
      this.counted = true;
    }
    return this.count;
  }

  /** The runs, as new records around the line's own texts and style objects. */
  get runs(): StyledRun[] {
    const out: StyledRun[] = [];
    for (let r = 0; r < this.styles.length; r++) out.push({ text: this.texts[r]!, style: this.styles[r]! });
    return out;
  }

  runText(r: number): string {
    return this.texts[r]!;
  }

  styleOf(r: number): TextStyle {
    return this.styles[r]!;
  }

  /** Gives run `r` another style (the black remapping). */
  restyle(r: number, style: TextStyle): void {
    this.styles[r] = style;
  }

  append(text: string, style: TextStyle): void {
    if (this.closed) throw new Error("a closed line takes no more text");
    this.texts.push(text);
    this.styles.push(style);
    this.counted = false;
    this.layoutGen = -1;
  }

  setRuns(runs: StyledRun[]): void {
    if (this.closed) throw new Error("a closed line cannot be replaced");
    this.texts = runs.map((r) => r.text);
    this.styles = runs.map((r) => r.style);
    this.counted = false;
    this.layoutGen = -1;
  }

  /** Ends the line: it takes no more runs. */
  close(): void {
    this.closed = true;
  }

  text(): string {
    return this.texts.length === 1 ? this.texts[0]! : this.texts.join("");
  }
}

export interface LayoutParams {
  fonts: FontSet | null;
  /** Width available for text in device pixels (never below one cell). */
  width: number;
}

const EMPTY: LineLayout = {
  cp: new Uint32Array(0),
  x: new Int32Array(0),
  adv: new Int32Array(0),
  run: new Uint32Array(0),
  rowStart: new Int32Array([0, 0]),
  rowCount: 1,
};

/**
 * Word-wraps a line. A space never breaks (trailing spaces may run past the edge); a row that
 * overflows is cut after its last space when something follows it, else at the character.
 */
export function layoutLine(line: OutputLine, { fonts, width }: LayoutParams): LineLayout {
  if (!fonts) return EMPTY;
  const cw = fonts.regular.metrics.cellWidth;
  const tab = TAB_CELLS * cw;
  const n = line.length;
  const cp = new Uint32Array(n);
  const x = new Int32Array(n);
  const adv = new Int32Array(n);
  const run = new Uint32Array(n);
  const rowStart: number[] = [0];
  let i = 0;
  let pen = 0;
  let lastSpace = -1;
  for (let r = 0; r < line.runCount; r++) {
    const style = line.styleOf(r);
    const font = pickFont(fonts, style.bold, style.italic);
    const text = line.runText(r);
    for (let k = 0; k < text.length; ) {
      const c = text.codePointAt(k)!;
      k += c > 0xffff ? 2 : 1;
      const a = c === TAB ? tab - (pen % tab) : (font.get(c)?.advance ?? cw);
      const rowHasCells = i > rowStart[rowStart.length - 1]!;
      if (pen + a > width && rowHasCells && c !== SPACE) {
        if (lastSpace >= 0 && lastSpace < i - 1) {
          rowStart.push(lastSpace + 1);
          pen = 0;
          for (let j = lastSpace + 1; j < i; j++) {
            x[j] = pen;
            pen += adv[j]!;
          }
        } else {
          rowStart.push(i);
          pen = 0;
        }
        lastSpace = -1;
      }
      cp[i] = c;
      x[i] = pen;
      adv[i] = a;
      run[i] = r;
      if (c === SPACE) lastSpace = i;
      pen += a;
      i++;
    }
  }
  rowStart.push(i);
  return { cp, x, adv, run, rowStart: Int32Array.from(rowStart), rowCount: rowStart.length - 1 };
}
