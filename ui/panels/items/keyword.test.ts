import { describe, expect, it } from "vitest";
import { itemKeyword, type Thing } from "./keyword";
import { inventoryActions, takeOutActions, wornActions } from "./itemLists";

describe("item keyword", () => {
  const sword = (name: string, at?: number[], extra: Partial<Thing> = {}): Thing => ({ name, keywords: "espada " + name, at, ...extra });

  it.each<[string, Thing[], number, string | null]>([
    ["the first of three at positions 3, 5, 7 is bare", [sword("a", [3]), sword("b", [5]), sword("c", [7])], 0, "espada"],
    ["the one at 7 counts the two before it", [sword("a", [3]), sword("b", [5]), sword("c", [7])], 2, "3.espada"],
    ["list order does not matter, positions do", [sword("c", [7]), sword("a", [3]), sword("b", [5])], 0, "3.espada"],
    ["a row of three counts all its positions", [sword("a", [1, 2, 3]), sword("b", [4])], 1, "4.espada"],
    ["items of other words are not counted", [{ keywords: "escudo", at: [1] }, sword("b", [2])], 1, "espada"],
    ["a keyword that only starts with the word counts", [{ keywords: "espadarte peixe", at: [1] }, sword("b", [2])], 1, "2.espada"],
    ["prefix matching ignores case", [{ keywords: "ESPADA velha", at: [1] }, sword("b", [2])], 1, "2.espada"],
    ["without positions, earlier seen items count", [sword("a"), sword("b"), sword("c")], 2, "3.espada"],
    ["without positions, unseen items do not count", [sword("a", undefined, { unseen: true }), sword("b")], 1, "espada"],
    ["an unseen item has no keyword", [sword("a", [1], { unseen: true })], 0, null],
    ["an item without keywords has none", [{ name: "x", at: [1] }], 0, null],
    ["the keyword field serves when keywords is missing", [{ keyword: "adaga fina", at: [1] }], 0, "adaga"],
  ])("%s", (_name, list, index, expected) => {
    expect(itemKeyword(list[index], list)).toBe(expected);
  });

  it("numbers items inside a nested container within that container's list", () => {
    const herbs = [{ name: "ramo", keywords: "ramo hortela", count: 2, at: [1, 2] }, { name: "ramo seco", keywords: "ramo seco", at: [3] }];
    const pouch = { name: "saquinho", keywords: "saquinho ervas", at: [2], contents: herbs };
    const bag = { name: "bolsa", keywords: "bolsa", at: [1], contents: [{ name: "anel", keywords: "anel", at: [1] }, pouch] };
    const inv: Thing[] = [{ name: "saco", keywords: "saquinho", at: [1] }, bag];
    expect(itemKeyword(herbs[1], herbs)).toBe("3.ramo");
    expect(itemKeyword(pouch, bag.contents)).toBe("saquinho");
    expect(takeOutActions(herbs[0], itemKeyword(herbs[0], herbs)!, itemKeyword(pouch, bag.contents)!).map((a) => a.command)).toEqual([
      "get ramo saquinho",
      "get all.ramo saquinho",
    ]);
    expect(takeOutActions({ count: 3 }, "2.ramo", "bolsa").map((a) => a.command)).toEqual(["get 2.ramo bolsa", "get all.ramo bolsa"]);
    expect(itemKeyword(inv[1], inv)).toBe("bolsa");
  });
});

describe("item actions", () => {
  const labels = (actions: { label: string; command?: string }[]) => actions.map((a) => `${a.label}: ${a.command}`);

  it("offers the type's verb first, then examine, drop, donate and junk", () => {
    expect(labels(inventoryActions({ type: "POÇÃO" }, "2.pocao", { dropprotection: true }))).toEqual([
      "Quaff: quaff 2.pocao",
      "Examine: examine 2.pocao",
      "Drop: drop 2.pocao",
      "Donate: donate 2.pocao",
      "Junk: junk 2.pocao",
    ]);
    expect(labels(inventoryActions({ type: "ARMADURA", wearable: true }, "colar", null))[0]).toBe("Wear: wear colar");
    expect(labels(inventoryActions({ type: "TESOURO" }, "rubi", null))[0]).toBe("Examine: examine rubi");
  });

  it("asks for the typed word before losing a container or an engraved item", () => {
    const bag = inventoryActions({ name: "uma bolsa", type: "CONTAINER", contents: [] }, "bolsa", {});
    expect(bag.find((a) => a.label === "Drop")).toMatchObject({ command: "drop bolsa certeza!", sure: "uma bolsa is a container. To drop it, type certeza!" });
    expect(bag.find((a) => a.label === "Junk")).toMatchObject({ danger: true, sure: "uma bolsa is a container. To junk it (it will be destroyed), type certeza!" });
    const blade = inventoryActions({ name: "a Lâmina", engraved: true, type: "ARMA" }, "lamina", {});
    expect(blade.map((a) => a.label)).toEqual(["Wield", "Examine", "Drop", "Junk"]);
  });

  it("with drop protection off, drops at once and only confirms donate and junk", () => {
    const bag = inventoryActions({ name: "uma bolsa", type: "CONTAINER", closed: true }, "bolsa", { dropprotection: false });
    expect(bag.find((a) => a.label === "Drop")).toEqual({ label: "Drop", command: "drop bolsa", separated: true });
    expect(bag.find((a) => a.label === "Donate")?.confirm).toBe("Donate uma bolsa? It leaves your inventory.");
    expect(bag.find((a) => a.label === "Junk")?.confirm).toBe("Junk uma bolsa? It will be destroyed.");
  });

  it("worn items are removed or examined", () => {
    expect(labels(wornActions("2.anel"))).toEqual(["Remove: remove 2.anel", "Examine: examine 2.anel"]);
  });
});
