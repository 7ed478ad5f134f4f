// The game writes coloured text in its own "&"-letter codes (the form players know from the
// game's who list and titles) and turns them into the plain ANSI subset on the way out:
// SGR 0 reset, 1 bold for the bright colours, 30-37 foreground, 40-47 background, 4 underline.

const FG_LETTERS = "krgybmcw";
const ESC = "\x1b[";

export const RESET = `${ESC}0m`;
export const CLEAR_SCREEN = `${ESC}2J${ESC}H`;
export const BELL = "\x07";

/**
 * "&" + letter sets the foreground (upper case = bright, via bold) and ends underline and
 * background; "&" + digit sets the background; "&u" underlines; "&n" returns to plain; "&&" is
 * a literal "&". Any other "&" pair is kept as written.
 */
export function toAnsi(text: string): string {
  let out = "";
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch !== "&" || i + 1 >= text.length) {
      out += ch;
      continue;
    }
    const code = text[++i];
    const fg = FG_LETTERS.indexOf(code.toLowerCase());
    if (code === "&") out += "&";
    else if (code === "n") out += RESET;
    else if (code === "u") out += `${ESC}4m`;
    else if (fg >= 0) out += code === code.toUpperCase() ? `${ESC}0;1;${30 + fg}m` : `${ESC}0;${30 + fg}m`;
    else if (code >= "0" && code <= "7") out += `${ESC}${40 + Number(code)}m`;
    else out += `&${code}`;
  }
  return out;
}

/** The text a player reads: colour codes removed, "&&" as one "&". */
export function stripCodes(text: string): string {
  let out = "";
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "&" && i + 1 < text.length) {
      i++;
      if (text[i] === "&") out += "&";
      continue;
    }
    out += text[i];
  }
  return out;
}

/** Doubles every "&" so that text typed by a player never turns into colour codes. */
export function escapeCodes(text: string): string {
  return text.replace(/&/g, "&&");
}
