import { describe, expect, it } from "vitest";
import { fold, makeCompleter, type CompletionLists } from "./completion";

const lists = (over: Partial<CompletionLists> = {}): CompletionLists => ({
  inventory: [],
  worn: [],
  roomItems: [],
  roomChars: [],
  exits: [],
  ...over,
});

describe("completion provider", () => {
  const room = lists({
    roomItems: [
      { name: "uma espada curta", keywords: "espada curta", at: [3] },
      { name: "uma espada longa", keywords: "espada longa", at: [1] },
      { name: "a Espáda velha", keywords: "espáda velha", at: [2] },
      { name: "um escudo", keywords: "escudo", at: [4] },
    ],
    roomChars: [
      { name: "o guarda", keywords: "guarda homem", at: [1] },
      { name: "Ana", keyword: "ana", at: [2] },
    ],
    inventory: [{ name: "uma tocha", keywords: "tocha", at: [1] }, { name: "o pão", keywords: "pao" }],
    worn: [{ name: "um elmo", keywords: "elmo" }],
    exits: ["n", "e", "s", "nw"],
  });
  const complete = makeCompleter(() => room);

  it("numbers the room items of one keyword by their list positions, with their names", () => {
    expect(complete("esp", "get ")).toEqual([
      { text: "espada", hint: "uma espada longa" },
      { text: "2.espada", hint: "uma espada curta" },
      { text: "espáda", hint: "a Espáda velha" },
    ]);
  });

  it("compares words folded, without accents or case", () => {
    expect(fold("Espáda")).toBe("espada");
    expect(complete("ESPA", "pegar ").map((c) => c.text)).toContain("espáda");
  });

  it.each([
    ["kill: room characters", "g", "k ", ["guarda"]],
    ["verb abbreviated too far matches nothing special", "g", "h ", []],
    ["give, first argument: inventory", "t", "give ", ["tocha"]],
    ["give, second argument: characters", "a", "give tocha ", ["ana"]],
    ["look prefers characters", "a", "l ", ["ana"]],
    ["look falls back to the inventory", "t", "olh ", ["tocha"]],
    ["first word: worn items", "e", "", ["elmo"]],
    ["first word: exits as the game's words", "le", "", ["leste"]],
    ["exit words", "n", "", ["norte", "nw"]],
    ["an item without positions is its bare keyword", "p", "", ["pao"]],
  ])("%s", (_name, word, before, expected) => {
    expect(complete(word, before).map((c) => c.text)).toEqual(expected);
  });

  it("offers at most twenty numbered variants of one keyword", () => {
    const many = lists({
      roomItems: Array.from({ length: 25 }, (_, i) => ({ name: `coin ${i}`, keywords: "coin", at: [i + 1] })),
    });
    const got = makeCompleter(() => many)("co", "get ");
    expect(got).toHaveLength(20);
    expect(got[19]).toEqual({ text: "20.coin", hint: "coin 19" });
  });

  it("answers nothing for a room list without a match", () => {
    expect(complete("zz", "get ")).toEqual([]);
  });
});
