import { describe, expect, it } from "vitest";
import { categoryOf, CATEGORY_HUE, flagTag, slotLabel, typeLabel } from "./items/itemTypes";
import { classOf, CLASS_HUE, ptNumber } from "./character/vocabulary";

describe("item types fold into categories", () => {
  it.each([
    ["ARMA", "weapon"],
    ["arma de fogo", "weapon"],
    ["MÍSSIL", "weapon"],
    [" Poção ", "potion"],
    ["BASTÃO", "wand"],
    ["CARGA MÁGICA", "wand"],
    ["CONT. LIQUIDO", "drink"],
    ["FONTE", "drink"],
    ["CANETA", "note"],
    ["LIXO", "junk"],
    ["ESQUISITO", "other"],
    [undefined, "other"],
  ])("%s → %s", (type, category) => {
    expect(categoryOf({ type })).toBe(category);
  });

  it("an unseen item is other whatever its type, and junk and other have no hue", () => {
    expect(categoryOf({ type: "ARMA", unseen: true })).toBe("other");
    expect([CATEGORY_HUE.junk, CATEGORY_HUE.other, CATEGORY_HUE.armor]).toEqual([null, null, 214]);
  });

  it("labels types, flags and slots in the game's words", () => {
    expect(typeLabel("ARMA DE FOGO")).toBe("Arma de fogo");
    expect([flagTag("glow"), flagTag("magic"), flagTag("cursed")]).toEqual(["aura", "amarelo", "cursed"]);
    expect([slotLabel("about"), slotLabel("wrist_l"), slotLabel("tail")]).toEqual(["Sobre o corpo", "Punho", undefined]);
  });
});

describe("classes fold", () => {
  it.each([
    ["Mago", "mage"],
    ["MAGA", "mage"],
    ["Clérigo", "cleric"],
    ["sacerdotisa", "cleric"],
    ["Ladrão", "thief"],
    [" Guerreira ", "warrior"],
    ["Necromante", "necromancer"],
    ["Bardo", null],
    [42, null],
  ])("%s → %s", (text, key) => {
    expect(classOf(text)).toBe(key);
  });

  it("has a hue per class", () => {
    expect([CLASS_HUE.warrior, CLASS_HUE.mage, CLASS_HUE.assassin]).toEqual([0, 236, 320]);
  });

  it("groups digits the Brazilian way and shows ? for a missing number", () => {
    expect([ptNumber(1234567), ptNumber(-350), ptNumber(undefined), ptNumber("12")]).toEqual(["1.234.567", "-350", "?", "?"]);
  });
});
