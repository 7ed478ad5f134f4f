// Restyling a range of a line's runs. Positions are UTF-16 code units over the concatenated
// run texts, the units the trigger patterns report matches in.

import type { RunStyle, StyledRun } from "./actionResult";

/** The style changes a trigger makes; attributes are only ever added, never cleared. */
export interface StyleOverride {
  fg: number | null;
  bg: number | null;
  bold: boolean;
  italic: boolean;
  underline: boolean;
}

export function hasOverride(o: StyleOverride): boolean {
  return o.fg !== null || o.bg !== null || o.bold || o.italic || o.underline;
}

function applyOverride(style: RunStyle, o: StyleOverride): RunStyle {
  const next: RunStyle = { ...style };
  if (o.fg !== null) next.fg = o.fg;
  if (o.bg !== null) next.bg = o.bg;
  if (o.bold) next.bold = true;
  if (o.italic) next.italic = true;
  if (o.underline) next.underline = true;
  return next;
}

/**
 * Returns new runs in which [start, end) carries the override. Runs outside the range are
 * shared, not copied; a run cut by the range becomes up to three runs, never an empty one.
 */
export function restyleRange(
  runs: readonly StyledRun[],
  start: number,
  end: number,
  o: StyleOverride,
): StyledRun[] {
  const out: StyledRun[] = [];
  let pos = 0;
  for (const run of runs) {
    const runStart = pos;
    const runEnd = pos + run.text.length;
    pos = runEnd;
    if (runEnd <= start || runStart >= end || run.text.length === 0) {
      out.push(run);
      continue;
    }
    const from = Math.max(start, runStart) - runStart;
    const to = Math.min(end, runEnd) - runStart;
    if (from > 0) out.push({ text: run.text.slice(0, from), style: run.style });
    out.push({ text: run.text.slice(from, to), style: applyOverride(run.style, o) });
    if (to < run.text.length) out.push({ text: run.text.slice(to), style: run.style });
  }
  return out;
}
