// Fast, varied output for throughput measurements: lines of mixed colours, bright colours,
// backgrounds, underline and accented letters, like a busy fight or a long listing.

const ESC = "\x1b[";
const STYLES = [`${ESC}0;31m`, `${ESC}0;1;32m`, `${ESC}0;33m`, `${ESC}0;1;34m`, `${ESC}0;35m`, `${ESC}0;1;36m`, `${ESC}0;37m`, `${ESC}0;1;33;44m`, `${ESC}4m`];
const WORDS = [
  "Você", "acerta", "o", "goblin", "com", "força", "e", "ele", "cambaleia;", "a", "poção", "brilha",
  "na", "mão", "do", "clérigo.", "Ação!", "Coração", "de", "dragão", "—", "ouro", "à", "vista:", "1234",
];

function lineBody(line: number): string {
  let text = "";
  for (let w = 0; w < 12; w++) {
    const word = WORDS[(line * 7 + w * 3) % WORDS.length];
    text += (w % 3 === 0 ? STYLES[(line + w) % STYLES.length] : "") + word + " ";
  }
  return `${text}${ESC}0m\r\n`;
}

// The bodies repeat with the period of the two word and style cycles; only the line number
// changes, so floods are built from this table at memory speed.
const PERIOD = WORDS.length * STYLES.length;
const BODIES = Array.from({ length: PERIOD }, (_, line) => lineBody(line));

/** Roughly `bytes` bytes of text (counted in characters) made of whole lines, from line `first`. */
export function floodText(bytes: number, first: number): { text: string; bytes: number; nextLine: number } {
  const parts: string[] = [];
  let size = 0;
  let line = first;
  while (size < bytes) {
    const text = `${ESC}0;1;30m${String(line).padStart(7, "0")}${ESC}0m ${BODIES[line % PERIOD]}`;
    parts.push(text);
    size += text.length;
    line++;
  }
  return { text: parts.join(""), bytes: size, nextLine: line };
}
