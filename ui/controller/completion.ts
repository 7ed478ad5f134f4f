// Tab completion of the words of a command from what the game reported: the room's items and
// characters, the inventory, the worn items and the exits.

import { answersTo, fold, keywordsOf, numbered, positionsOf, type Thing } from "../panels/items/keyword";

export { fold, type Thing };

/** A candidate for the word being typed; one with a hint is shown as a chip. */
export interface Candidate {
  text: string;
  hint?: string;
}

/** Answers the candidates for `word`, given the text of the line before it. */
export type Completer = (word: string, lineBefore: string) => Candidate[];

/** The game numbers at most this many things of one keyword ("2.sword" … "20.sword"). */
export const MAX_NUMBERED = 20;

export interface CompletionLists {
  inventory: Thing[];
  worn: Thing[];
  roomItems: Thing[];
  roomChars: Thing[];
  exits: string[];
}

function nameOf(thing: Thing): string {
  return typeof thing.name === "string" ? thing.name : "?";
}

function fromThings(word: string, things: Thing[]): Candidate[] {
  const folded = fold(word);
  const keywords: string[] = [];
  for (const thing of things) {
    for (const k of keywordsOf(thing)) if (fold(k).startsWith(folded) && !keywords.includes(k)) keywords.push(k);
  }
  const out: Candidate[] = [];
  const seen = new Set<string>();
  const add = (c: Candidate) => {
    if (seen.has(c.text)) return;
    seen.add(c.text);
    out.push(c);
  };
  for (const keyword of keywords) {
    const placed: { at: number; name: string }[] = [];
    for (const thing of things) {
      if (!answersTo(thing, keyword)) continue;
      for (const at of positionsOf(thing)) placed.push({ at, name: nameOf(thing) });
    }
    placed.sort((a, b) => a.at - b.at);
    if (placed.length === 0) {
      add({ text: keyword });
      continue;
    }
    placed.slice(0, MAX_NUMBERED).forEach((p, i) => add({ text: numbered(keyword, i + 1), hint: p.name }));
  }
  return out;
}

type ListName = "roomItems" | "roomChars" | "inventory";

/** Verb (with the shortest abbreviation the game accepts) → the list each argument names. */
const VERBS: [string, number, ListName, ListName?][] = [
  ["get", 1, "roomItems"],
  ["take", 3, "roomItems"],
  ["pegar", 3, "roomItems"],
  ["kill", 1, "roomChars"],
  ["hit", 2, "roomChars"],
  ["murder", 4, "roomChars"],
  ["matar", 3, "roomChars"],
  ["assassinar", 7, "roomChars"],
  ["backstab", 3, "roomChars"],
  ["bash", 3, "roomChars"],
  ["bater", 3, "roomChars"],
  ["kick", 2, "roomChars"],
  ["consider", 4, "roomChars"],
  ["considerar", 5, "roomChars"],
  ["assist", 4, "roomChars"],
  ["ajudar", 6, "roomChars"],
  ["rescue", 4, "roomChars"],
  ["follow", 3, "roomChars"],
  ["seguir", 3, "roomChars"],
  ["order", 3, "roomChars"],
  ["ordenar", 3, "roomChars"],
  ["give", 2, "inventory", "roomChars"],
  ["dar", 3, "inventory", "roomChars"],
];

const LOOK_VERBS: [string, number][] = [
  ["look", 1],
  ["olhar", 2],
  ["ver", 3],
  ["examine", 4],
  ["examinar", 3],
];

const EXIT_WORDS: Record<string, string> = { n: "norte", e: "leste", s: "sul", w: "oeste", u: "cima", d: "baixo" };

const verbMatches = (verb: string, word: string, min: number) => verb.length >= min && word.startsWith(verb);

/** Builds the completer over lists that the controller keeps current; they are read on each call. */
export function makeCompleter(lists: () => CompletionLists): Completer {
  return (word, lineBefore) => {
    const l = lists();
    const words = lineBefore.split(/\s+/).filter((w) => w !== "");
    const verb = (words[0] ?? "").toLowerCase();
    const arg = words.length - 1;
    const entry = VERBS.find(([w, min]) => verbMatches(verb, w, min));
    if (entry && arg >= 0) {
      const list = entry[2 + arg] as ListName | undefined;
      if (list === "roomItems" || list === "roomChars") return fromThings(word, l[list]);
    }
    if (arg === 0 && LOOK_VERBS.some(([w, min]) => verbMatches(verb, w, min))) {
      const chars = fromThings(word, l.roomChars);
      if (chars.length > 0) return chars;
    }
    const out = fromThings(word, l.inventory);
    const seen = new Set(out.map((c) => c.text));
    const add = (c: Candidate) => {
      if (!seen.has(c.text)) {
        seen.add(c.text);
        out.push(c);
      }
    };
    const folded = fold(word);
    for (const item of l.worn) {
      for (const k of keywordsOf(item)) if (fold(k).startsWith(folded)) add({ text: k, hint: nameOf(item) });
    }
    for (const exit of l.exits) {
      const text = EXIT_WORDS[exit] ?? exit;
      if (text.startsWith(folded)) add({ text });
    }
    return out;
  };
}
