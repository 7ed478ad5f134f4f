// Game colour codes in titles and names: "&" + palette letter switches the colour, "&u"
// underlines, "&n" goes back to plain, "&&" is an ampersand.

/** The sixteen palette letters of the game and their colours. */
export const GAME_PALETTE: Record<string, number> = {
  k: 0x000000, r: 0xc00000, g: 0x00c000, y: 0xc0c000, b: 0x0000c0, m: 0xc000c0, c: 0x00c0c0, w: 0xc0c0c0,
  K: 0x808080, R: 0xff0000, G: 0x00ff00, Y: 0xffff00, B: 0x0000ff, M: 0xff00ff, C: 0x00ffff, W: 0xffffff,
};

const PLAIN = 0xc0c0c0;
/** Black text would vanish on the dark panels. */
const BLACK_SHOWN_AS = 0x505050;

export interface CodedRun {
  text: string;
  color: number;
  underline: boolean;
}

/** Splits coded text into runs; `color` is the colour before any code. */
export function parseCodes(text: string, color: number): CodedRun[] {
  const runs: CodedRun[] = [];
  let current = { color, underline: false };
  let buf = "";
  const flush = () => {
    if (buf !== "") runs.push({ text: buf, color: current.color === 0 ? BLACK_SHOWN_AS : current.color, underline: current.underline });
    buf = "";
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch !== "&" || i === text.length - 1) {
      buf += ch;
      continue;
    }
    const code = text[++i];
    if (code === "&") {
      buf += "&";
      continue;
    }
    flush();
    if (code in GAME_PALETTE) current = { color: GAME_PALETTE[code], underline: false };
    else if (code === "n") current = { color: PLAIN, underline: false };
    else if (code === "u") current = { ...current, underline: true };
  }
  flush();
  return runs;
}

/** The text without codes, for tooltips and tags. */
export function stripCodes(text: string): string {
  return text.replace(/&(.)/gs, (_m, c: string) => (c === "&" ? "&" : ""));
}

function hex(color: number): string {
  return `#${color.toString(16).padStart(6, "0")}`;
}

/** Coded text as spans in `parent`. */
export function appendCoded(parent: HTMLElement, text: string, color: number): void {
  for (const run of parseCodes(text, color)) {
    const span = document.createElement("span");
    span.textContent = run.text;
    span.style.color = hex(run.color);
    if (run.underline) span.style.textDecoration = "underline";
    parent.appendChild(span);
  }
}

/** Hue and saturation of a palette letter's colour, for clan tags; null when unknown. */
export function paletteHsl(letter: unknown): { h: number; s: number } | null {
  if (typeof letter !== "string" || !(letter in GAME_PALETTE)) return null;
  const c = GAME_PALETTE[letter];
  const r = ((c >> 16) & 255) / 255, g = ((c >> 8) & 255) / 255, b = (c & 255) / 255;
  const max = Math.max(r, g, b), min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const d = max - min;
  if (d === 0) return { h: 0, s: 0 };
  const s = d / (1 - Math.abs(2 * l - 1));
  let h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  h = Math.round(h * 60);
  if (h < 0) h += 360;
  return { h, s };
}
