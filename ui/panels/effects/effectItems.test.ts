import { describe, expect, it } from "vitest";
import { countdown, displayItems, glyphFor, hueFor, pictureFor, pictureList, visibleItems } from "./effectItems";

const names = (items: { name: string }[]) => items.map((i) => i.name);

describe("display items", () => {
  it("orders bonuses, harmful (shortest first), shield counters, then the rest", () => {
    const items = displayItems(
      [
        { name: "fly", hours: 3 },
        { name: "poison", hours: 5 },
        { name: "curse" },
        { name: "Blindness", hours: 2, harmful: false },
        { name: "bugshield", kind: "bugshield", percent: 40 },
        { name: "stoneskin", kind: "stoneskin", count: 4 },
        { name: "armor", hours: 1 },
        { name: "bless", hours: 3 },
        { name: "detect magic" },
      ],
      [{ type: "exp", multiplier: 2, endsAt: 60_000 }],
      0,
    );
    expect(names(items)).toEqual([
      "Bonus hour: Experience",
      "Blindness",
      "poison",
      "curse",
      "bugshield",
      "stoneskin",
      "armor",
      "bless",
      "fly",
      "detect magic",
    ]);
    expect(items.map((i) => i.group)).toEqual([0, 1, 1, 1, 2, 2, 3, 3, 3, 3]);
    const bug = items.find((i) => i.name === "bugshield")!;
    expect([bug.time, bug.detail]).toEqual(["40%", "Shield left"]);
    const stone = items.find((i) => i.name === "stoneskin")!;
    expect([stone.time, stone.detail]).toEqual(["4", "Count"]);
  });

  it("describes timed and permanent effects", () => {
    const [armor, plain, worn, desc] = displayItems(
      [
        { name: "armor", hours: 1, modifier: -10, apply: "ARMADURA", dispel: true },
        { name: "glow", hours: 4, modifier: 2 },
        { name: "infravision", item: "a helmet" },
        { name: "zeal", desc: "Zealous" },
      ],
      [],
      0,
    );
    expect(armor).toMatchObject({ time: "1h", detail: "-10 ARMADURA", expiring: true, dispel: true, key: "aff:armor" });
    expect(plain).toMatchObject({ time: "4h", detail: "+2 ?", expiring: false });
    expect(worn).toMatchObject({ time: "", detail: "From a helmet", key: "aff:infravision@a helmet", hours: Infinity });
    expect(desc).toMatchObject({ detail: "Zealous" });
  });

  it("merges entries of one key and keeps two items apart", () => {
    const items = displayItems(
      [
        { name: "bless", hours: 2, modifier: 1, apply: "HIT", item: "ring" },
        { name: "bless", hours: 2, modifier: 2, apply: "DAM", item: "ring" },
        { name: "Bless", hours: 3, item: "amulet" },
      ],
      [],
      0,
    );
    expect(items.map((i) => [i.key, i.detail])).toEqual([
      ["aff:bless@ring", "+1 HIT, +2 DAM"],
      ["aff:bless@amulet", ""],
    ]);
  });

  it("builds bonus items, with unknown types from their name", () => {
    const [gold, odd] = displayItems([], [
      { type: "gold", multiplier: 3, endsAt: 3_725_000 },
      { type: "questpoints", multiplier: 2, endsAt: 0 },
    ], 0);
    expect(gold).toMatchObject({ glyph: "GOLD", badge: "x3", detail: "×3, time approximate", time: "1:02:05", hue: 355 });
    expect(odd).toMatchObject({ glyph: "QUES", name: "Bonus hour: questpoints", time: "0:00" });
  });

  it("treats a non-list as no effects", () => {
    expect(displayItems({ name: "x" }, [], 0)).toEqual([]);
  });
});

describe("icon limit", () => {
  const beneficial = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `spell ${i}`, hours: i + 2 }));
  it.each([
    [3, 4, 4, 0],
    [3, 5, 3, 2],
    [0, 1, 1, 0],
    [0, 2, 0, 2],
    [10, 3, 3, 0],
  ])("limit %i with %i beneficial shows %i and folds %i", (limit, count, shown, hidden) => {
    const items = displayItems([...beneficial(count), { name: "poison", hours: 9 }], [], 0);
    const v = visibleItems(items, limit);
    expect(v.icons.length - 1).toBe(shown);
    expect(v.hidden).toBe(hidden);
    expect(v.icons[0]!.name).toBe("poison");
  });
});

describe("glyphs, hues, pictures and countdowns", () => {
  it.each([
    ["detect magic", "DMa"],
    ["protection from evil", "PFE"],
    ["power-attack", "PAt"],
    ["sanctuary", "San"],
    ["x", "X"],
  ])("glyph of %s is %s", (name, glyph) => {
    expect(glyphFor(name)).toBe(glyph);
  });

  it("hashes hues from the lower-cased name", () => {
    expect(hueFor("Bless")).toBe(hueFor("bless"));
    let h = 0;
    for (const c of "bless") h = (h * 31 + c.charCodeAt(0)) >>> 0;
    expect(hueFor("bless")).toBe(h % 360);
    expect(hueFor("a very long effect name that overflows")).toBeLessThan(360);
  });

  it("finds pictures by name, typographic apostrophes and the no-flee alias", () => {
    expect(pictureList()).toHaveLength(57);
    expect(pictureFor("Bull\u2019s Strength")).toEqual({ src: "effects/bulls-strength.png", tint: "#94702F" });
    expect(pictureFor("no flee")).toEqual(pictureFor("make brave"));
    expect(pictureFor("seal of agility")!.src).toBe("effects/seal-of-agility.png");
    expect(pictureFor("unheard of")).toBeNull();
  });

  it.each([
    [59_400, "0:59"],
    [3_600_000, "1:00:00"],
    [-5000, "0:00"],
    [61_499, "1:01"],
  ])("countdown of %i ms is %s", (ms, text) => {
    expect(countdown(ms, 0)).toBe(text);
  });
});
