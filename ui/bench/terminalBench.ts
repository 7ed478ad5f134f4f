// Terminal view benchmark, run in a real browser page: apply 100,000 coloured lines to a
// TextView with the default scrollback, then time full-screen paints. The glyphs are
// synthetic bitmaps of the built-in font's size, so the figures measure the view alone.

import { loadFontSet, TextView, type FontMetrics, type GlyphBitmap, type ViewEvent } from "../terminal";

const LINES = 100_000;
const CHARS_PER_LINE = 80;
const SCROLLBACK = 10_000;
const PAINTS = 60;

const METRICS: FontMetrics = {
  family: "Bench Mono",
  ascent: 13,
  descent: 3,
  lineHeight: 16,
  cellWidth: 9,
  monospace: true,
  raster: true,
  syntheticBold: true,
  underlinePosition: 1,
  underlineThickness: 1,
};

/** A 7 × 12 one-channel glyph with a fixed pseudo-random pattern of full coverage. */
function glyphFor(ch: number): GlyphBitmap {
  const coverage: number[] = [];
  let seed = ch * 2654435761;
  for (let i = 0; i < 7 * 12; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    coverage.push(seed % 5 < 2 ? 255 : 0);
  }
  return { ch, width: 7, height: 12, left: 1, top: 12, advance: 9, channels: 1, coverage };
}

const PALETTE = [0xc00000, 0x00c000, 0xc0c000, 0x0000c0, 0xc000c0, 0x00c0c0, 0xc0c0c0, 0xff0000, 0x00ff00, 0xffff00];
const WORDS = "the quick brown fox jumps over lazy dogs while seven wizards hex bold jackdaws".split(" ");

function makeEvents(): ViewEvent[] {
  const events: ViewEvent[] = [];
  for (let i = 0; i < LINES; i++) {
    let remaining = CHARS_PER_LINE;
    let run = 0;
    while (remaining > 0) {
      let text = "";
      while (text.length < 20 && text.length < remaining) text += WORDS[(i + run + text.length) % WORDS.length] + " ";
      text = text.slice(0, Math.min(20, remaining));
      remaining -= text.length;
      const style = { fg: PALETTE[(i + run) % PALETTE.length], bold: run % 3 === 2 || undefined };
      events.push({ t: "text", text, style });
      run++;
    }
    events.push({ t: "break" });
  }
  return events;
}

export interface TerminalFigures {
  lines: number;
  applyMs: number;
  firstPaintMs: number;
  paintMinMs: number;
  paintMedianMs: number;
  paintMaxMs: number;
  width: number;
  height: number;
  rowsOnScreen: number;
  retainedLines: number;
}

export async function runTerminalBench(host: HTMLElement): Promise<TerminalFigures> {
  const view = new TextView(host, { scrollbackLines: SCROLLBACK });
  const fonts = await loadFontSet("Bench Mono", 12, "off", () => {}, {
    devicePixelRatio: 1,
    metrics: async () => METRICS,
    rasterize: async (_spec, chars) => Array.from(chars, (c) => glyphFor(c.codePointAt(0)!)),
  });
  view.setFonts(fonts);
  const events = makeEvents();

  const t0 = performance.now();
  for (const e of events) view.apply(e);
  const applyMs = performance.now() - t0;

  const t1 = performance.now();
  view.paint();
  const firstPaintMs = performance.now() - t1;
  const times: number[] = [];
  for (let i = 0; i < PAINTS; i++) {
    const t = performance.now();
    view.paint();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  return {
    lines: LINES,
    applyMs,
    firstPaintMs,
    paintMinMs: times[0]!,
    paintMedianMs: times[Math.floor(times.length / 2)]!,
    paintMaxMs: times[times.length - 1]!,
    width: view.canvas.width,
    height: view.canvas.height,
    rowsOnScreen: view.visible.length,
    retainedLines: view.lines.length,
  };
}
