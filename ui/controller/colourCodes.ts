// Game colour codes: the "&"-letter text form in which the game writes coloured text, and in
// which the client copies coloured output so that players can paste it back into the game.

import type { StyledRun } from "../terminal/types";

/** Foreground letters and colours; on equal distance the earlier entry wins. */
export const FG_CODES: readonly [string, number][] = [
  ["k", 0x000000],
  ["r", 0xc00000],
  ["g", 0x00c000],
  ["y", 0xc0c000],
  ["b", 0x0000c0],
  ["m", 0xc000c0],
  ["c", 0x00c0c0],
  ["w", 0xc0c0c0],
  ["K", 0x808080],
  ["R", 0xff0000],
  ["G", 0x00ff00],
  ["Y", 0xffff00],
  ["B", 0x0000ff],
  ["M", 0xff00ff],
  ["C", 0x00ffff],
  ["W", 0xffffff],
];

/** Background digits and colours; "0" (black) counts as no background. */
export const BG_CODES: readonly [string, number][] = [
  ["0", 0x000000],
  ["1", 0xff0000],
  ["2", 0x00ff00],
  ["3", 0xffff00],
  ["4", 0x0000ff],
  ["5", 0xff00ff],
  ["6", 0x00ffff],
  ["7", 0xffffff],
];

const PLAIN_FG = 0xc0c0c0;

function distance(a: number, b: number): number {
  const dr = ((a >> 16) & 0xff) - ((b >> 16) & 0xff);
  const dg = ((a >> 8) & 0xff) - ((b >> 8) & 0xff);
  const db = (a & 0xff) - (b & 0xff);
  return dr * dr + dg * dg + db * db;
}

/** The code of the palette entry nearest to `colour`. */
export function nearestCode(colour: number, palette: readonly [string, number][]): string {
  let best = palette[0];
  let bestDistance = Infinity;
  for (const entry of palette) {
    const d = distance(colour, entry[1]);
    if (d < bestDistance) {
      best = entry;
      bestDistance = d;
    }
  }
  return best[0];
}

interface CodeState {
  fg: string;
  bg: string | null;
  underline: boolean;
}

/** Writes lines of styled runs in game colour codes; the code state carries across lines. */
export function encodeColourCodes(lines: readonly (readonly StyledRun[])[]): string {
  let state: CodeState | null = null;
  const out = lines.map((runs) => {
    let text = "";
    for (const run of runs) {
      if (run.text === "") continue;
      const fg = nearestCode(run.style.fg ?? PLAIN_FG, FG_CODES);
      const bgCode = run.style.bg === undefined ? null : nearestCode(run.style.bg, BG_CODES);
      const bg = bgCode === "0" ? null : bgCode;
      const underline = !!run.style.underline;
      if (!state || state.fg !== fg || (state.bg !== null && state.bg !== bg) || (state.underline && !underline)) {
        text += `&${fg}`;
        state = { fg, bg: null, underline: false };
      }
      if (bg !== null && state.bg !== bg) text += `&${bg}`;
      if (underline && !state.underline) text += "&u";
      text += run.text.replace(/&/g, "&&");
      state = { fg, bg, underline };
    }
    return text;
  });
  const end = state as CodeState | null;
  if (end && (end.fg !== "w" || end.bg !== null || end.underline) && out.length > 0) out[out.length - 1] += "&n";
  return out.join("\n");
}
