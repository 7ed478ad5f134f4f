// Turns the output view's model into pixels. Every pixel comes from the glyph bitmaps; the
// web view's own text drawing is never used.

import { pickFont, type FontSet } from "./GlyphCache";
import type { Frame } from "./Frame";
import type { LineLayout, OutputLine } from "./OutputLine";
import type { RowPos, TextView } from "./TextView";
import type { TextStyle } from "./types";

export const DEFAULT_FG = 0xc0c0c0;
/** Period of the glow halo's breathing. */
export const GLOW_PERIOD_MS = 1600;
/** The bright band advances one cell per this many milliseconds. */
export const GLOW_STEP_MS = 55;
/** Length of the bright band in cells. */
export const GLOW_BAND_CELLS = 6;
/** Extra cells the sweep runs past the line's end before it starts again. */
export const GLOW_PAUSE_CELLS = 14;
/** Lightening at the band's head (0 to 1). */
export const GLOW_BAND_STRENGTH = 0.5;
/** Strike-through height above the baseline, as a share of the ascent. */
export const STRIKE_RATIO = 0.3;
/** The rule between the scrolled-back rows and the live strip. */
export const STRIP_RULE_COLOR = 0x3a4150;

const SPACE = 0x20;
const TAB = 0x09;

/** Moves each channel towards white by `amount` (0 to 1). */
export function lighten(color: number, amount: number): number {
  const ch = (c: number) => Math.round(c + (255 - c) * amount);
  return (ch((color >> 16) & 0xff) << 16) | (ch((color >> 8) & 0xff) << 8) | ch(color & 0xff);
}

/** The halo's breathing phase, 0 to 1. */
export function glowPhase(now: number): number {
  return 0.5 - 0.5 * Math.cos((2 * Math.PI * now) / GLOW_PERIOD_MS);
}

function lineGlows(view: TextView, line: OutputLine): boolean {
  if (!view.options.bonusGlow || !line.glow) return false;
  return !(line.glow === "bonus" && view.options.bonusActive === false);
}

interface RowRef {
  lineId: number;
  row: number;
  first: boolean;
}

/** Rows that fit in `available` pixels, bottom up from `start`, returned top to bottom. */
function collectRows(view: TextView, start: RowPos, available: number, lh: number, gap: number) {
  const rows: RowRef[] = [];
  let used = 0;
  let full = false;
  let pos = start;
  for (;;) {
    const first = pos.row === 0;
    rows.push({ lineId: pos.line, row: pos.row, first });
    used += lh;
    const up = view.rowAbove(pos);
    if (!up) break;
    if (used + lh + (first ? gap : 0) > available) {
      full = true;
      break;
    }
    if (first) used += gap;
    pos = up;
  }
  rows.reverse();
  return { rows, used, full };
}

/**
 * Rows of the live strip while the view is scrolled back, or 0 when the view shows no strip:
 * split scrollback off, a window too low for it, or an anchor so close to the bottom that the
 * strip would only repeat what is already on screen.
 */
function liveStripRows(view: TextView): number {
  const anchor = view.anchor;
  const n = view.stripRows();
  if (!anchor || n === 0) return 0;
  const stripTop = view.walk(view.bottom(), -(n - 1));
  const below = anchor.line < stripTop.line || (anchor.line === stripTop.line && anchor.row < stripTop.row);
  return below ? n : 0;
}

/** Paints the view into the frame; returns whether any painted row glowed. */
export function paintView(view: TextView, frame: Frame, now: number): boolean {
  const fonts = view.fonts!;
  frame.clear(view.options.translucent ? 0 : 255);
  view.stripTop = null;
  if (view.splash) {
    paintSplash(view, frame, fonts);
    view.visible = [];
    return false;
  }
  const lh = fonts.regular.metrics.lineHeight;
  const gap = Math.round((view.options.lineGap ?? 0) * view.dpr);
  const ctx: PaintContext = { view, frame, fonts, lh, gap, now, selection: view.selection(), phase: glowPhase(now) };
  view.visible = [];
  const strip = liveStripRows(view);
  if (strip === 0) {
    const { rows, used, full } = collectRows(view, view.anchor ?? view.bottom(), Math.max(lh, frame.height - 2 * view.padY), lh, gap);
    const y = !full && view.anchor === null ? view.padY : frame.height - view.padY - used;
    return paintRows(ctx, rows, y);
  }
  // Split: the scrolled-back rows above, a rule, then the newest rows in a strip on the bottom edge.
  const rule = Math.max(1, Math.round(view.dpr));
  const stripTop = frame.height - view.padY - strip * lh;
  const ruleY = stripTop - view.padY - rule;
  const upperBottom = ruleY - view.padY;
  const upper = collectRows(view, view.anchor!, Math.max(lh, upperBottom - view.padY), lh, gap);
  const live = collectRows(view, view.bottom(), strip * lh, lh, gap);
  let glowed = paintRows(ctx, upper.rows, upperBottom - upper.used);
  frame.fillRect(0, ruleY, frame.width, rule, STRIP_RULE_COLOR);
  view.stripTop = ruleY;
  glowed = paintRows(ctx, live.rows, frame.height - view.padY - live.used) || glowed;
  return glowed;
}

interface PaintContext {
  view: TextView;
  frame: Frame;
  fonts: FontSet;
  lh: number;
  gap: number;
  now: number;
  selection: ReturnType<TextView["selection"]>;
  phase: number;
}

/** Paints rows top to bottom from `y`, recording them as visible; returns whether any glowed. */
function paintRows(c: PaintContext, rows: RowRef[], y: number): boolean {
  const { view } = c;
  let glowed = false;
  rows.forEach((ref, i) => {
    if (ref.first && i > 0) y += c.gap;
    view.visible.push({ lineId: ref.lineId, row: ref.row, y });
    const line = view.line(ref.lineId)!;
    const glows = lineGlows(view, line);
    glowed ||= glows;
    const [selFrom, selTo] = selectedSpan(c.selection, ref.lineId, line.length);
    paintRow(view, c.frame, c.fonts, line, view.rowsOf(line), ref.row, y, {
      now: c.now,
      phase: glows ? c.phase : null,
      selFrom,
      selTo,
    });
    y += c.lh;
  });
  return glowed;
}

/** The selected code-point indexes [from, to) of a line; empty when none. */
function selectedSpan(
  selection: ReturnType<TextView["selection"]>,
  lineId: number,
  length: number,
): [number, number] {
  if (!selection) return [0, 0];
  const [start, end] = selection;
  if (lineId < start.line || lineId > end.line) return [0, 0];
  const from = lineId === start.line ? start.idx : 0;
  const to = lineId === end.line ? end.idx : Math.max(length, from) + 1;
  return [from, to];
}

interface RowPaint {
  now: number;
  /** Glow phase when the row glows, else null. */
  phase: number | null;
  selFrom: number;
  selTo: number;
}

function paintRow(
  view: TextView,
  frame: Frame,
  fonts: FontSet,
  line: OutputLine,
  layout: LineLayout,
  row: number,
  y: number,
  p: RowPaint,
): void {
  const m = fonts.regular.metrics;
  const baseline = y + m.ascent;
  const from = layout.rowStart[row]!;
  const to = layout.rowStart[row + 1]!;
  let head = -Infinity;
  if (p.phase !== null) {
    paintHalo(view, frame, fonts, line, layout, from, to, baseline, p.phase);
    const cycle = line.length + GLOW_BAND_CELLS + GLOW_PAUSE_CELLS;
    head = (p.now / GLOW_STEP_MS) % cycle;
  }
  for (let i = from; i < to; i++) {
    const style: TextStyle = line.styleOf(layout.run[i]!);
    let fg = style.fg ?? DEFAULT_FG;
    let bg = style.bg;
    const behind = head - i;
    if (behind >= 0 && behind < GLOW_BAND_CELLS) {
      fg = lighten(fg, GLOW_BAND_STRENGTH * (1 - behind / GLOW_BAND_CELLS));
    }
    if (i >= p.selFrom && i < p.selTo) {
      const was = bg;
      bg = fg;
      fg = was ?? 0;
    }
    const x = view.padX + layout.x[i]!;
    const adv = layout.adv[i]!;
    // Black needs no fill: the frame starts black (opaque) or see-through (translucent, where a
    // black background stays see-through). Games reset to a black background on every SGR 0,
    // so this spares most cells of a flood.
    if (bg !== undefined && bg !== 0) frame.fillRect(x, y, adv, m.lineHeight, bg);
    const cp = layout.cp[i]!;
    if (cp !== SPACE && cp !== TAB) {
      const font = pickFont(fonts, style.bold, style.italic);
      const glyph = font.get(cp);
      if (glyph) {
        frame.blit(glyph, x + glyph.left, baseline - glyph.top, fg);
        if (style.bold && font.metrics.syntheticBold) frame.blit(glyph, x + glyph.left + 1, baseline - glyph.top, fg);
      }
    }
    if (style.underline) frame.fillRect(x, baseline + m.underlinePosition, adv, m.underlineThickness, fg);
    if (style.strike) {
      frame.fillRect(x, baseline - Math.round(m.ascent * STRIKE_RATIO), adv, m.underlineThickness, fg);
    }
  }
}

/** A soft breathing halo: each glyph stamped around itself, wide and faint, then close and
 * stronger, in its run's own colour. */
function paintHalo(
  view: TextView,
  frame: Frame,
  fonts: FontSet,
  line: OutputLine,
  layout: LineLayout,
  from: number,
  to: number,
  baseline: number,
  phase: number,
): void {
  const k = Math.max(1, Math.round(view.dpr));
  const passes = [
    [2 * k, 0.03 + 0.12 * phase],
    [k, 0.1 + 0.22 * phase],
  ] as const;
  for (const [r, strength] of passes) {
    for (let i = from; i < to; i++) {
      const cp = layout.cp[i]!;
      if (cp === SPACE || cp === TAB) continue;
      const style = line.styleOf(layout.run[i]!);
      const glyph = pickFont(fonts, style.bold, style.italic).get(cp);
      if (!glyph) continue;
      const gx = view.padX + layout.x[i]! + glyph.left;
      const gy = baseline - glyph.top;
      const color = style.fg ?? DEFAULT_FG;
      for (let dy = -r; dy <= r; dy += r) {
        for (let dx = -r; dx <= r; dx += r) {
          if (dx !== 0 || dy !== 0) frame.blitGray(glyph, gx + dx, gy + dy, color, strength);
        }
      }
    }
  }
}

function paintSplash(view: TextView, frame: Frame, fonts: FontSet): void {
  const splash = view.splash!;
  const lh = fonts.regular.metrics.lineHeight;
  let top = Math.floor((frame.height - splash.length * lh) / 2);
  for (const line of splash) {
    const font = pickFont(fonts, line.bold, false);
    const chars = Array.from(line.text, (c) => c.codePointAt(0)!);
    let width = 0;
    for (const cp of chars) width += font.get(cp)?.advance ?? font.metrics.cellWidth;
    let x = Math.floor((frame.width - width) / 2);
    const baseline = top + font.metrics.ascent;
    for (const cp of chars) {
      const glyph = font.get(cp);
      if (glyph && cp !== SPACE) {
        frame.blit(glyph, x + glyph.left, baseline - glyph.top, line.color);
        if (line.bold && font.metrics.syntheticBold) frame.blit(glyph, x + glyph.left + 1, baseline - glyph.top, line.color);
      }
      x += glyph?.advance ?? font.metrics.cellWidth;
    }
    top += lh;
  }
}
