import { describe, expect, it } from "vitest";
import { detectDialect, GmcpTranslator } from "./GmcpTranslator";
import { listOfObjects, numberOrAbsent, numify, objectOrEmpty } from "./gmcpValues";

describe("coercions", () => {
  it.each([
    ["number", 12, 12],
    ["numeric text", " 12 ", 12],
    ["negative decimal text", "-3.5", -3.5],
    ["text with units", "12hp", undefined],
    ["exponent text", "1e3", undefined],
    ["infinity", Infinity, undefined],
    ["boolean", true, undefined],
    ["null", null, undefined],
  ])("number-or-absent of %s", (_name, input, expected) => {
    expect(numberOrAbsent(input)).toBe(expected);
  });

  it("object-or-empty, list-of-objects and numify", () => {
    expect(objectOrEmpty([1])).toEqual({});
    expect(objectOrEmpty("x")).toEqual({});
    expect(listOfObjects([{ a: 1 }, 3, null])).toEqual([{ a: 1 }, {}, {}]);
    expect(listOfObjects({ a: 1 })).toEqual([]);
    expect(numify({ a: "5", b: "x", c: [1] })).toEqual({ a: 5, b: "x", c: [1] });
  });
});

describe("dialect detection", () => {
  it.each([
    ["char.vitals", { hp: 1 }, "aardwolf"],
    ["room.info", {}, "aardwolf"],
    ["IRE.Rift.List", [], "ire"],
    ["Char.Name", { name: "x" }, "ire"],
    ["Char.Items.Add", {}, "ire"],
    ["Char.Afflictions.Remove", "x", "ire"],
    ["Comm.Channel.Players", [], "ire"],
    ["Char.Vitals", { hp: "100", maxhp: 100 }, "ire"],
    ["Char.Vitals", { hp: 100, maxhp: 100, string: "Vd" }, null],
    ["Char.Status", { level: "12" }, "ire"],
    ["Char.Status", { level: 12 }, null],
    ["Char.Items.List", { location: "inv" }, null],
    ["Char.Afflictions.List", [], null],
  ])("%s %j → %s", (pkg, data, expected) => {
    expect(detectDialect(pkg, data)).toBe(expected);
  });

  it("translates the deciding message with the new dialect and never returns to native", () => {
    const t = new GmcpTranslator();
    expect(t.translate("char.vitals", { hp: "90", maxhp: 100, str: 3 })).toEqual([
      { package: "Char.Vitals", data: { hp: 90, maxhp: 100 } },
    ]);
    expect(t.dialect).toBe("aardwolf");
    expect(t.translate("Char.Vitals", { hp: 5 })).toEqual([{ package: "Char.Vitals", data: { hp: 5 } }]);
    expect(t.translate("Veldrane.Group", {})).toEqual([]);
    expect(t.dialect).toBe("aardwolf");
    t.reset();
    expect(t.dialect).toBe("veldrane");
  });

  it("passes native messages through unchanged", () => {
    const t = new GmcpTranslator();
    const data = { hp: 10, maxhp: 20 };
    expect(t.translate("Char.Vitals", data)).toEqual([{ package: "Char.Vitals", data }]);
    expect(t.dialect).toBe("veldrane");
  });
});

describe("IRE", () => {
  const ire = () => {
    const t = new GmcpTranslator();
    t.translate("Char.Name", { name: "Tester" });
    return t;
  };

  it("delivers vitals as numbers with mp as mana", () => {
    const t = new GmcpTranslator();
    expect(t.translate("Char.Vitals", { hp: "100", maxhp: "120", mp: "30", maxmp: "40", string: "H:100" })).toEqual([
      { package: "Char.Vitals", data: { hp: 100, maxhp: 120, mana: 30, maxmana: 40 } },
    ]);
  });

  it.each([
    ["12", 12],
    ["12 (elite)", 12],
    ["abc", undefined],
    ["0", undefined],
  ])("status level %j gives %j, merged with the name", (level, expected) => {
    const t = ire();
    const [msg] = t.translate("Char.Status", { level, class: "Mage" });
    expect(msg!.package).toBe("Char.Status");
    expect(msg!.data).toEqual({ name: "Tester", class: "Mage", ...(expected === undefined ? {} : { level: expected }) });
  });

  it("keeps item lists: add before a list does nothing, worn items go to eq", () => {
    const t = ire();
    expect(t.translate("Char.Items.Add", { location: "inv", item: { id: "1", name: "sword" } })).toEqual([]);
    expect(t.translate("Char.Items.List", { location: "rift", items: [] })).toEqual([]);
    const lists = t.translate("Char.Items.List", {
      location: "inv",
      items: [
        { id: "1", name: "a sword", attrib: "lW", wearslot: "wield" },
        { id: "2", name: "a cap", attrib: "wW", wearslot: "head" },
        { id: "3", name: "a bread" },
      ],
    });
    expect(lists).toEqual([
      { package: "Char.Items.List", data: { location: "inv", items: [{ name: "a bread", wearable: false }] } },
      {
        package: "Char.Items.List",
        data: {
          location: "eq",
          items: [
            { name: "a sword", slot: "wield", wearable: true },
            { name: "a cap", slot: "head", wearable: true },
          ],
        },
      },
    ]);
    const inv = (msgs: { data: unknown }[]) => (msgs[0]!.data as { items: { name: string }[] }).items.map((i) => i.name);
    expect(inv(t.translate("Char.Items.Add", { location: "inv", item: { id: "4", name: "a rope" } }))).toEqual(["a bread", "a rope"]);
    expect(inv(t.translate("Char.Items.Update", { location: "inv", item: { id: "3", name: "a stale bread" } }))).toEqual([
      "a stale bread",
      "a rope",
    ]);
    expect(inv(t.translate("Char.Items.Remove", { location: "inv", item: { id: "4" } }))).toEqual(["a stale bread"]);
  });

  it("room items make one list", () => {
    const t = ire();
    expect(t.translate("Char.Items.List", { location: "room", items: [{ id: 9, name: "a rat", attrib: "m" }] })).toEqual([
      { package: "Char.Items.List", data: { location: "room", items: [{ name: "a rat", wearable: false }] } },
    ]);
  });

  it("lists defences before afflictions, with cures in the description", () => {
    const t = ire();
    t.translate("Char.Afflictions.List", [{ name: "asthma", cure: "eat kelp", desc: "wheezing" }, { name: "paralysis" }]);
    t.translate("Char.Defences.Add", { name: "shield", desc: "a magical shield" });
    const [msg] = t.translate("Char.Afflictions.Add", { name: "clumsiness", cure: "eat kelp" });
    expect(msg).toEqual({
      package: "Char.Afflictions.List",
      data: [
        { name: "shield", desc: "a magical shield" },
        { name: "asthma", desc: "wheezing Cure: eat kelp", harmful: true },
        { name: "paralysis", harmful: true },
        { name: "clumsiness", desc: "Cure: eat kelp", harmful: true },
      ],
    });
    const [after] = t.translate("Char.Afflictions.Remove", ["asthma", { name: "clumsiness" }]);
    expect((after!.data as { name: string }[]).map((e) => e.name)).toEqual(["shield", "paralysis"]);
    const [noDef] = t.translate("Char.Defences.Remove", "shield");
    expect((noDef!.data as { name: string }[]).map((e) => e.name)).toEqual(["paralysis"]);
  });

  it("an affliction added twice replaces the first", () => {
    const t = ire();
    t.translate("Char.Afflictions.Add", { name: "asthma" });
    const [msg] = t.translate("Char.Afflictions.Add", { name: "asthma", desc: "worse" });
    expect(msg!.data).toEqual([{ name: "asthma", desc: "worse", harmful: true }]);
  });

  it("builds room info and drops unknown packages", () => {
    const t = ire();
    expect(
      t.translate("Room.Info", { num: "12", name: "Hall", area: "Town", environment: "urban", exits: { n: 13, s: "x", e: "14" } }),
    ).toEqual([{ package: "Room.Info", data: { num: 12, name: "Hall", area: "Town", environment: "urban", exits: { n: 13, e: 14 } } }]);
    expect(t.translate("IRE.Rift.List", [])).toEqual([]);
  });
});

describe("Aardwolf", () => {
  it("keeps remort across status parts and reads zone and terrain", () => {
    const t = new GmcpTranslator();
    expect(t.translate("char.base", { name: "Bob", remorts: 3, class: "Mage" })[0]!.data).toEqual({ name: "Bob", remort: 3, class: "Mage" });
    expect(t.translate("char.status", { level: "20", pos: "Standing" })[0]!.data).toEqual({
      name: "Bob",
      remort: 3,
      class: "Mage",
      level: 20,
      pos: "Standing",
    });
    expect(t.translate("char.worth", { gold: "1000" })[0]!.data).toMatchObject({ remort: 3, gold: 1000 });
    expect(t.translate("char.maxstats", { maxhp: 500, maxmana: "200", str: 9 })).toEqual([
      { package: "Char.Vitals", data: { maxhp: 500, maxmana: 200 } },
    ]);
    expect(t.translate("char.stats", { str: "18", hr: 5, note: "x" })).toEqual([
      { package: "Char.Stats", data: { str: 18, hr: 5, note: "x" } },
    ]);
    expect(t.translate("room.info", { num: 5, name: "Road", zone: "aylor", terrain: "city", exits: { n: 6 } })).toEqual([
      { package: "Room.Info", data: { num: 5, name: "Road", area: "aylor", environment: "city", exits: { n: 6 } } },
    ]);
    expect(t.translate("CHAR.VITALS", { hp: 1 })).toEqual([{ package: "Char.Vitals", data: { hp: 1 } }]);
    expect(t.translate("comm.quest", {})).toEqual([]);
  });
});
