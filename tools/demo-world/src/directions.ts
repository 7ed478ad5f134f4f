// Exit keys as the game reports them in Room.Info, with the Portuguese word players type and
// the short forms the game also accepts. The header of the client sends the word (or the key
// for the diagonals and in/out), so both must walk.

export type Dir = "n" | "e" | "s" | "w" | "u" | "d" | "ne" | "nw" | "se" | "sw" | "in" | "out";

export interface Direction {
  key: Dir;
  word: string;
  /** How the game names the way in a sentence: "para o norte", "para cima". */
  towards: string;
  /** Where someone arriving came from: "do sul". */
  from: string;
  opposite: Dir;
  aliases: string[];
}

export const DIRECTIONS: Direction[] = [
  { key: "n", word: "norte", towards: "para o norte", from: "do sul", opposite: "s", aliases: ["n"] },
  { key: "e", word: "leste", towards: "para o leste", from: "do oeste", opposite: "w", aliases: ["e", "l"] },
  { key: "s", word: "sul", towards: "para o sul", from: "do norte", opposite: "n", aliases: ["s"] },
  { key: "w", word: "oeste", towards: "para o oeste", from: "do leste", opposite: "e", aliases: ["w", "o"] },
  { key: "u", word: "cima", towards: "para cima", from: "de baixo", opposite: "d", aliases: ["u", "c", "subir"] },
  { key: "d", word: "baixo", towards: "para baixo", from: "de cima", opposite: "u", aliases: ["d", "b", "descer"] },
  { key: "ne", word: "nordeste", towards: "para o nordeste", from: "do sudoeste", opposite: "sw", aliases: ["ne"] },
  { key: "nw", word: "noroeste", towards: "para o noroeste", from: "do sudeste", opposite: "se", aliases: ["nw", "no"] },
  { key: "se", word: "sudeste", towards: "para o sudeste", from: "do noroeste", opposite: "nw", aliases: ["se"] },
  { key: "sw", word: "sudoeste", towards: "para o sudoeste", from: "do nordeste", opposite: "ne", aliases: ["sw", "so"] },
  { key: "in", word: "dentro", towards: "para dentro", from: "de fora", opposite: "out", aliases: ["in", "entrar"] },
  { key: "out", word: "fora", towards: "para fora", from: "de dentro", opposite: "in", aliases: ["out"] },
];

const BY_WORD = new Map<string, Direction>();
for (const d of DIRECTIONS) {
  BY_WORD.set(d.word, d);
  for (const a of d.aliases) BY_WORD.set(a, d);
}

export function directionOf(word: string): Direction | undefined {
  return BY_WORD.get(word.toLowerCase());
}

export function direction(key: Dir): Direction {
  return DIRECTIONS.find((d) => d.key === key)!;
}
