import { describe, expect, it } from "vitest";
import { parseCodes, stripCodes } from "../gameText";
import { alignmentOf, attributeStones, combatFigures, experienceOf, genericRows, heroOf } from "./sheet";

describe("character sheet fields", () => {
  it("merges the hero from the status and the own who-list entry", () => {
    const who = [
      { name: "Outro", title: "x" },
      { name: "Tester", pretitle: "&YO Arquimago", title: "&cguardião", class: "Mago", clan: { abbrev: "DEV" }, immortal: true, hidden: "Imortal" },
    ];
    const hero = heroOf({ name: "tester", class: "Maga", race: "Humana", title: "do status", level: 105 }, who);
    expect(hero).toMatchObject({ name: "tester", title: "&cguardião", class: "Maga", race: "Humana", pretitle: "&YO Arquimago", immortal: true, level: 105 });
    expect(hero.hidden).toBeUndefined();
    expect(heroOf({ name: "Sozinho", title: "do status" }, null).title).toBe("do status");
  });

  it.each([
    ["part way", { exp: 1500, exptolevel: 500, levelstart: 1000 }, { fraction: 0.5, text: "faltam 500", tooltip: "Próximo nível: 500 de experiência (50%)" }],
    ["no level start", { exp: 300, exptolevel: 700 }, { fraction: 0.3, text: "faltam 700" }],
    ["an empty span", { exp: 0, exptolevel: 0 }, { fraction: 0 }],
    ["ready to remort", { exp: 5, canremort: true, exptolevel: 9 }, { fraction: 1, text: "você já pode remortar", ready: true }],
    ["large numbers grouped", { exp: 2_000_000, exptolevel: 1_234_567, levelstart: 0 }, { text: "faltam 1.234.567" }],
  ])("experience: %s", (_name, status, expected) => {
    expect(experienceOf(status)).toMatchObject(expected);
  });

  it("has no experience block without exp", () => {
    expect(experienceOf({ exptolevel: 5 })).toBeNull();
  });

  it("shows strength with its bonus and the other attributes by name", () => {
    const stones = attributeStones({ str: 18, stradd: 50, int: 21, wis: 19, dex: 17, con: 18 });
    expect(stones[0]).toEqual({ abbrev: "FOR", value: "18/50", tooltip: "Força 18/50" });
    expect(stones[5]).toEqual({ abbrev: "CAR", value: "?", tooltip: "Carisma" });
    expect(attributeStones({ str: 16, stradd: 0 })[0].value).toBe("16");
  });

  it("signs positive hit and damage rolls and joins the damage range with an en dash", () => {
    expect(combatFigures({ ac: -10, hitroll: 3, damroll: 0, dammin: 11, dammax: 16 })).toEqual([
      ["Armadura", "-10"],
      ["Acerto", "+3"],
      ["Dano", "0"],
      ["Dano médio", "11–16"],
    ]);
  });

  it.each([
    [1500, "Bom", 1],
    [350, "Bom", 0.675],
    [-350, "Mau", 0.325],
    [0, "Neutro", 0.5],
    [undefined, "Neutro", 0.5],
  ])("alignment %s reads %s with the marker at %s", (value, word, at) => {
    expect(alignmentOf({ alignment: value })).toMatchObject({ word, at });
  });

  it("generic tables list numbers and non-empty texts with readable labels", () => {
    expect(genericRows({ name: "X", class: "Y", max_hp: 1200, empty: "", guild: "Ordem", flag: true }, true)).toEqual([
      ["Max hp", "1.200"],
      ["Guild", "Ordem"],
    ]);
  });

  it("renders and removes game colour codes", () => {
    expect(stripCodes("&&&RDEV&n &xok&")).toBe("&DEV ok&");
    const runs = parseCodes("a&&b&Rc&ud&ne&kf", 0xc0c0c0);
    expect(runs.map((r) => [r.text, r.color.toString(16), r.underline])).toEqual([
      ["a&b", "c0c0c0", false],
      ["c", "ff0000", false],
      ["d", "ff0000", true],
      ["e", "c0c0c0", false],
      ["f", "505050", false],
    ]);
  });
});
