// How a game command names one exact thing: its first keyword, prefixed by "n." when other
// things listed before it answer to the same word. Completion offers the same numbered words,
// so both read keywords, positions and prefixes here.

/** Something the game listed: an item or a character. */
export interface Thing {
  name?: unknown;
  keywords?: unknown;
  keyword?: unknown;
  at?: unknown;
  unseen?: unknown;
}

/** Case and accents are ignored when matching what the player types: "espada" finds "Espáda". */
export function fold(text: string): string {
  return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
}

/** Lists are replaced whole by each message, so a thing's split keywords can be kept with it. */
const split = new WeakMap<object, string[]>();

/** The words the game accepts for a thing: its `keywords`, else its `keyword`. Read-only. */
export function keywordsOf(thing: Thing): string[] {
  let words = split.get(thing);
  if (words === undefined) {
    const raw = typeof thing.keywords === "string" ? thing.keywords : typeof thing.keyword === "string" ? thing.keyword : "";
    words = raw.split(/\s+/).filter((k) => k !== "");
    split.set(thing, words);
  }
  return words;
}

/** The thing's positions in the game's own listing (a character has one, a row of items several). */
export function positionsOf(thing: Thing): number[] {
  const at = thing.at;
  if (typeof at === "number") return [at];
  return Array.isArray(at) ? at.filter((n): n is number => typeof n === "number") : [];
}

/** The game matches a word against the start of each keyword, ignoring case. */
export function answersTo(thing: Thing, keyword: string): boolean {
  const lower = keyword.toLowerCase();
  return keywordsOf(thing).some((k) => k.toLowerCase().startsWith(lower));
}

/** "espada" for the first, "3.espada" for the third thing answering to it. */
export function numbered(keyword: string, n: number): string {
  return n <= 1 ? keyword : `${n}.${keyword}`;
}

/** The keyword without a "3." in front ("all.espada" must not read "all.3.espada"). */
export function bareKeyword(keyword: string): string {
  return keyword.replace(/^\d+\./, "");
}

/**
 * The word that makes a command pick exactly `item` out of `list` (which holds it), or null for
 * an item without keywords or one the character cannot see: such items get no actions.
 */
export function itemKeyword(item: Thing, list: readonly Thing[]): string | null {
  if (item.unseen === true) return null;
  const keyword = keywordsOf(item)[0];
  if (keyword === undefined) return null;
  const own = positionsOf(item);
  if (own.length > 0) {
    const first = own[0];
    let before = 0;
    for (const other of list) {
      if (other === item || !answersTo(other, keyword)) continue;
      for (const at of positionsOf(other)) if (at < first) before++;
    }
    return numbered(keyword, before + 1);
  }
  let before = 0;
  for (const other of list) {
    if (other === item) break;
    if (other.unseen !== true && answersTo(other, keyword)) before++;
  }
  return numbered(keyword, before + 1);
}
