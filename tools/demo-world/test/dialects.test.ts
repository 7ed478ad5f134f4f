import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { DialectEncoder, parseDialect } from "../src/dialects.js";

describe("foreign GMCP dialects", () => {
  it("parses the option", () => {
    assert.equal(parseDialect("ire"), "ire");
    assert.equal(parseDialect("IRE"), null);
  });

  it("passes native messages through", () => {
    const data = { hp: 1 };
    assert.deepEqual(new DialectEncoder("native").encode("Char.Vitals", data), [["Char.Vitals", data]]);
  });

  it("speaks IRE: text numbers, the name first, item lists then changes, afflictions and defences", () => {
    const e = new DialectEncoder("ire");
    assert.deepEqual(e.encode("Char.Vitals", { hp: 10, maxhp: 20, mana: 5, maxmana: 9 }), [
      ["Char.Vitals", { hp: "10", maxhp: "20", mp: "5", maxmp: "9" }],
    ]);
    const status = e.encode("Char.Status", { name: "Visitante", fullname: "Visitante", level: 10, exp: 5, gold: 1, bank: 2 });
    assert.deepEqual(status.map(([p]) => p), ["Char.Name", "Char.Status"]);
    assert.equal((status[1][1] as { level: string }).level, "10");
    assert.deepEqual(e.encode("Char.Status", { name: "Visitante", level: 11 }).map(([p]) => p), ["Char.Status"]);

    const sword = { name: "uma espada", vnum: 1, wearable: true, slot: "wield" };
    assert.deepEqual(e.encode("Char.Items.List", { location: "inv", items: [sword] }), [
      ["Char.Items.List", { location: "inv", items: [{ id: "1:uma espada", name: "uma espada", attrib: "W", wearslot: "wield" }] }],
    ]);
    // Wielding takes the sword out of the inventory (sent first) and into the equipment.
    assert.deepEqual(e.encode("Char.Items.List", { location: "inv", items: [] }).map(([p]) => p), ["Char.Items.Remove"]);
    assert.deepEqual(e.encode("Char.Items.List", { location: "eq", items: [sword] }), [
      ["Char.Items.Add", { location: "inv", item: { id: "1:uma espada", name: "uma espada", attrib: "wW", wearslot: "wield" } }],
    ]);
    const rename = e.encode("Char.Items.List", { location: "eq", items: [{ ...sword, wearable: false }] });
    assert.deepEqual(rename.map(([p]) => p), ["Char.Items.Update"]);

    const first = e.encode("Char.Afflictions.List", [{ name: "poison", harmful: true }, { name: "fly", hours: 2 }]);
    assert.deepEqual(first.map(([p]) => p), ["Char.Afflictions.List", "Char.Defences.List"]);
    const next = e.encode("Char.Afflictions.List", [{ name: "fly", hours: 1 }, { name: "armor", hours: 4 }]);
    assert.deepEqual(next, [
      ["Char.Afflictions.Remove", ["poison"]],
      ["Char.Defences.Add", { name: "armor", desc: "" }],
    ]);
    assert.deepEqual(e.encode("Veldrane.Group", {}), []);
  });

  it("speaks Aardwolf: lower-case packages and the status in parts", () => {
    const e = new DialectEncoder("aardwolf");
    assert.deepEqual(e.encode("Char.Vitals", { hp: 1, maxhp: 2, mana: 3, maxmana: 4, moves: 5, maxmoves: 6 }), [
      ["char.vitals", { hp: 1, mana: 3, moves: 5 }],
      ["char.maxstats", { maxhp: 2, maxmana: 4, maxmoves: 6 }],
    ]);
    assert.deepEqual(e.encode("Char.Status", { name: "V", level: 10, remort: 2 }).map(([p]) => p), ["char.base", "char.status", "char.worth"]);
    assert.deepEqual(e.encode("Room.Info", { num: 1, name: "Sala", area: "Vila", environment: "Cidade", exits: { n: 2 } }), [
      ["room.info", { num: 1, name: "Sala", zone: "Vila", terrain: "Cidade", exits: { n: 2 } }],
    ]);
  });
});
