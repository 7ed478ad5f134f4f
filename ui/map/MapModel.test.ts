import { describe, expect, it } from "vitest";
import { MapModel, type MapRoom } from "./MapModel";

/** A lit Room.Info. */
const lit = (num: number, exits: Record<string, unknown> = {}, extra: Record<string, unknown> = {}) => ({
  num,
  name: `Room ${num}`,
  area: "Test",
  exits,
  ...extra,
});

function walk(model: MapModel, ...messages: unknown[]): MapModel {
  for (const m of messages) model.update(m);
  return model;
}

const where = (r: MapRoom | undefined) => r && [r.section, r.sheet, r.x, r.y, r.z];

describe("MapModel placement", () => {
  it("places the first room at the origin and the next one by the exit walked", () => {
    const m = walk(new MapModel(), lit(100, { e: 101 }), lit(101, { w: 100 }));
    expect(where(m.rooms.get(100))).toEqual([1, 1, 0, 0, 0]);
    expect(where(m.rooms.get(101))).toEqual([1, 1, 1, 0, 0]);
    expect(m.at(1, 1, 0, 0)?.num).toBe(101);
    expect([m.sections, m.sheets, m.tick, m.visitedAt(101)]).toEqual([1, 1, 2, 2]);
  });

  it("closes a loop that fits on the same sheet", () => {
    // A 2×2 square walked all the way round ends where it started.
    const m = walk(
      new MapModel(),
      lit(1, { e: 2, s: 3 }),
      lit(2, { w: 1, s: 4 }),
      lit(4, { n: 2, w: 3 }),
      lit(3, { e: 4, n: 1 }),
      lit(1, { e: 2, s: 3 }),
    );
    expect([1, 2, 3, 4].map((n) => where(m.rooms.get(n)))).toEqual([
      [1, 1, 0, 0, 0],
      [1, 1, 1, 0, 0],
      [1, 1, 0, 1, 0],
      [1, 1, 1, 1, 0],
    ]);
    expect([m.sections, m.sheets]).toEqual([1, 1]);
  });

  it("puts a loop that does not fit on a new sheet, and carries on there", () => {
    // 10 → n 11 → e 12: 12 lands on 1's cell (0, -1), taken on sheet 1.
    const m = walk(
      new MapModel(),
      lit(2, { n: 1, w: 10 }),
      lit(1, { s: 2 }),
      lit(2, { n: 1, w: 10 }),
      lit(10, { e: 2, n: 11 }),
      lit(11, { s: 10, e: 12 }),
      lit(12, { w: 11, s: 13 }),
      lit(13, { n: 12 }),
    );
    expect(where(m.rooms.get(12))).toEqual([1, 2, 0, -1, 0]);
    // 13 follows 12 onto sheet 2, over room 2's cell.
    expect(where(m.rooms.get(13))).toEqual([1, 2, 0, 0, 0]);
    expect(m.cells.get("1:0:-1:0")!.map((r) => r.num)).toEqual([1, 12]);
    expect(m.sheets).toBe(2);
  });

  it("starts a new section for a teleport and for a dark death trap, not for a harmless dark room", () => {
    const m = walk(new MapModel(), lit(100, { e: 101 }), lit(500, { n: 501 }));
    expect(where(m.rooms.get(500))).toEqual([2, 2, 0, 0, 0]);
    expect(m.sections).toBe(2);

    m.update({ num: 900, dark: true });
    expect(m.rooms.has(900)).toBe(false);
    expect(m.current).toBe(900);
    expect(m.dark).toBe(true);

    m.update({ num: 901, dark: true, deathtrap: true });
    expect(m.rooms.get(901)).toMatchObject({ section: 3, unseen: true, deathtrap: true, name: "", env: "indoor" });
  });

  it("places a dark room that a known room leads to, and forgets `unseen` once it is seen lit", () => {
    const m = walk(new MapModel(), lit(1, { d: 2 }), { num: 2, dark: true });
    expect(m.rooms.get(2)).toMatchObject({ z: -1, unseen: true, exits: {} });
    expect(m.rooms.get(2)).not.toHaveProperty("deathtrap");
    walk(m, lit(2, { u: 1 }, { environment: "Floresta" }));
    expect(m.rooms.get(2)).not.toHaveProperty("unseen");
    expect(m.rooms.get(2)).toMatchObject({ env: "outdoor", name: "Room 2", exits: { u: 1 } });
  });

  it("places only by exits of known rooms, whichever way they run", () => {
    // 3 leads back to 1, but nothing known leads to 3: a section of its own.
    const m = walk(new MapModel(), lit(1, { e: 2 }), lit(3, { w: 1 }));
    expect(m.rooms.get(3)!.section).toBe(2);
    // A one-way exit places the room it leads to; leaving it by no exit moves nothing.
    const one = walk(new MapModel(), lit(1, { e: 2 }), lit(2, {}), lit(1, { e: 2 }));
    expect([where(one.rooms.get(1)), where(one.rooms.get(2))]).toEqual([
      [1, 1, 0, 0, 0],
      [1, 1, 1, 0, 0],
    ]);
  });

  it("moves a whole section next to the room walked from when the two turn out to connect", () => {
    const m = walk(
      new MapModel(),
      lit(100, { e: 101 }),
      lit(500, { n: 501 }),
      lit(501, { s: 500 }),
      lit(100, { e: 500 }),
      lit(500, { n: 501, w: 100 }),
    );
    expect(where(m.rooms.get(500))).toEqual([1, 2, 1, 0, 0]);
    expect(where(m.rooms.get(501))).toEqual([1, 2, 1, -1, 0]);
    expect(m.sections).toBe(2);
    expect(m.sectionRooms(2).size).toBe(0);
    expect(m.sectionRooms(1).size).toBe(3);
  });

  it("keeps a room where it is when the game moves its exits, and layers a renumbered room", () => {
    const m = walk(new MapModel(), lit(1, { e: 2 }), lit(2, { w: 1 }), lit(1, { e: 2 }));
    // The room east of 1 is now numbered 7: it takes the same cell on a new sheet.
    walk(m, lit(1, { e: 7 }), lit(7, { w: 1 }));
    expect(where(m.rooms.get(7))).toEqual([1, 2, 1, 0, 0]);
    expect(m.at(1, 1, 0, 0)?.num).toBe(7);
    // Room 2 now reports an exit north instead of west: only its exits change.
    walk(m, lit(2, { n: 1 }));
    expect(where(m.rooms.get(2))).toEqual([1, 1, 1, 0, 0]);
    expect(m.rooms.get(2)!.exits).toEqual({ n: 1 });
  });

  it("mirrors doors onto the way back and removes them when the door goes", () => {
    const m = walk(new MapModel(), lit(101, { w: 100 }, { doors: { w: "open" } }), lit(100, { e: 101 }, { doors: { e: "locked" } }));
    expect(m.rooms.get(101)!.doors).toEqual({ w: "locked" });
    walk(m, lit(100, { e: 101 }));
    expect(m.rooms.get(101)!.doors).toEqual({});
  });

  it("reads environments, ignores unknown directions and values, and rejects messages without a number", () => {
    const m = new MapModel();
    expect(m.update(null)).toBe(false);
    expect(m.update({ num: "x" })).toBe(false);
    expect(m.update({ name: "no number" })).toBe(false);
    expect(m.current).toBeNull();
    m.update(lit(1, { n: 2, ne: 3, in: 4, s: "5", e: null }, { environment: "Floresta", doors: { n: "ajar", ne: "open", s: "closed" } }));
    expect(m.rooms.get(1)).toMatchObject({ env: "outdoor", exits: { n: 2 }, doors: { s: "closed" } });
    m.update(lit(2, { s: 1 }, { environment: "Cidade" }));
    m.update(lit(3, {}, { environment: undefined }));
    expect([m.rooms.get(2)!.env, m.rooms.get(3)!.env]).toEqual(["indoor", "indoor"]);
  });

  it("keeps a death-trap mark once known, and the old name when a message lacks one", () => {
    const m = walk(new MapModel(), lit(1, {}, { deathtrap: true }), { num: 1, exits: {} });
    expect(m.rooms.get(1)).toMatchObject({ deathtrap: true, name: "Room 1" });
  });
});

describe("MapModel shared cells", () => {
  it("shows, over a whole overlapping region, the sheet visited last", () => {
    // Sheet 1: 1–2 along y = 0. A second walk from 3 puts 4–5 over the same two cells.
    const m = walk(
      new MapModel(),
      lit(1, { e: 2, n: 3 }),
      lit(2, { w: 1 }),
      lit(1, { e: 2, n: 3 }),
      lit(3, { s: 1, e: 6 }),
      lit(6, { w: 3, s: 5 }),
      lit(5, { n: 6, w: 4 }),
      lit(4, { e: 5 }),
    );
    expect(where(m.rooms.get(5))).toEqual([1, 2, 1, 0, 0]);
    expect(where(m.rooms.get(4))).toEqual([1, 2, 0, 0, 0]);
    expect([m.at(1, 0, 0, 0)?.num, m.at(1, 1, 0, 0)?.num]).toEqual([4, 5]);
    walk(m, lit(2, { w: 1 }));
    expect([m.at(1, 0, 0, 0)?.num, m.at(1, 1, 0, 0)?.num]).toEqual([1, 2]);
    expect([...m.topRooms().keys()].sort()).toEqual(["1:0:0:0", "1:1:0:0"]);
  });
});

describe("the map file", () => {
  it("writes an empty model as the bare version 1 file", () => {
    expect(JSON.stringify(new MapModel().toJSON())).toBe('{"rooms":[],"sections":0,"sheets":0,"tick":0,"version":1,"visits":[]}');
  });

  it("writes every object with its keys in ascending order, as the core stores them", () => {
    const sorted = (v: unknown): unknown =>
      Array.isArray(v)
        ? v.map(sorted)
        : typeof v === "object" && v !== null
          ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, sorted((v as Record<string, unknown>)[k])]))
          : v;
    const m = walk(new MapModel(), lit(1, { w: 2, e: 3, u: 4 }, { doors: { w: "open", e: "closed" } }), lit(3, { w: 1 }), { num: 5, dark: true, deathtrap: true });
    // A room from an older file may carry keys of its own, nested ones included.
    const old = MapModel.fromJSON({ version: 1, rooms: [{ num: 8, zone: { b: 1, a: 2 }, name: "Velha" }] });
    for (const model of [m, old]) {
      const text = JSON.stringify(model.toJSON());
      expect(text).toBe(JSON.stringify(sorted(JSON.parse(text))));
    }
    expect(JSON.stringify(old.toJSON().rooms[0])).toContain('"zone":{"a":2,"b":1}');
  });

  it("reads back what it wrote, placement, visits and counters alike", () => {
    const m = walk(new MapModel(), lit(1, { e: 2 }), lit(2, { w: 1 }, { doors: { w: "closed" } }), lit(9, {}), { num: 5, dark: true, deathtrap: true });
    const file = JSON.parse(JSON.stringify(m));
    const back = MapModel.fromJSON(file);
    expect(JSON.parse(JSON.stringify(back))).toEqual(file);
    expect(back.current).toBeNull();
    // The next new section takes a fresh id.
    back.update(lit(77));
    expect(back.rooms.get(77)!.section).toBe(m.sections + 1);
  });

  it.each([
    ["another version", { version: 2, rooms: [{ num: 1 }] }],
    ["no rooms array", { version: 1, rooms: {} }],
    ["not an object", "map"],
    ["null", null],
  ])("loads %s as an empty map", (_name, value) => {
    const m = MapModel.fromJSON(value);
    expect([m.rooms.size, m.sections, m.sheets, m.tick]).toEqual([0, 0, 0, 0]);
  });

  it("reads an older file without counters, visits or door and environment keys", () => {
    const m = MapModel.fromJSON({
      version: 1,
      rooms: [
        { num: 1, name: "A", exits: { e: 2 }, section: 1, sheet: 1, x: 0, y: 0, z: 0 },
        { num: 2, name: "B", exits: { w: 1 }, section: 3, sheet: 4, x: 1, y: 0, z: 0, note: "kept" },
      ],
    });
    expect(m.rooms.get(2)).toMatchObject({ area: "", env: "indoor", doors: {}, note: "kept" });
    // The counters cover the ids in use, so new pieces never merge into old ones.
    expect([m.sections, m.sheets, m.tick]).toEqual([3, 4, 0]);
    m.update(lit(50));
    expect(where(m.rooms.get(50))).toEqual([4, 5, 0, 0, 0]);
  });

  it("skips rooms without a number and fills missing positions in an odd file", () => {
    const m = MapModel.fromJSON({
      version: 1,
      rooms: [{ name: "no number" }, { num: "3" }, { num: 4, exits: { n: "x", s: 5 }, doors: { s: "jammed" }, deathtrap: false, x: "far" }, 7],
      visits: [[4, 9], ["x", 1], 3],
      tick: "lots",
    });
    expect([...m.rooms.keys()]).toEqual([4]);
    expect(m.rooms.get(4)).toEqual({ num: 4, name: "", area: "", env: "indoor", exits: { s: 5 }, doors: {}, section: 1, sheet: 1, x: 0, y: 0, z: 0 });
    expect([m.visitedAt(4), m.tick]).toEqual([9, 9]);
  });

  it("clears back to the empty state", () => {
    const m = walk(new MapModel(), lit(1, { e: 2 }), lit(2, { w: 1 }));
    m.clear();
    expect(m.toJSON()).toEqual(new MapModel().toJSON());
    expect([m.current, m.dark, m.cells.size]).toEqual([null, false, 0]);
    m.update(lit(3));
    expect(where(m.rooms.get(3))).toEqual([1, 1, 0, 0, 0]);
  });
});
