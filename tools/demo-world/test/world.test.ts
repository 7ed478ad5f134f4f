import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { DIRECTIONS, type Dir, direction } from "../src/directions.js";
import { ITEMS, MOBS, ROOMS, START_ROOM } from "../src/world-data.js";

const rooms = new Map(ROOMS.map((r) => [r.num, r]));
const OFFSETS: Partial<Record<Dir, [number, number, number]>> = {
  n: [0, -1, 0], e: [1, 0, 0], s: [0, 1, 0], w: [-1, 0, 0], u: [0, 0, 1], d: [0, 0, -1],
};

describe("the world's map", () => {
  it("leads every exit, item and mob to something that exists", () => {
    for (const room of ROOMS) {
      for (const to of Object.values(room.exits)) assert.ok(rooms.has(to!), `${room.num} leads to ${to}`);
      for (const vnum of room.items ?? []) assert.ok(ITEMS.some((i) => i.vnum === vnum), `item ${vnum}`);
      for (const vnum of room.mobs ?? []) assert.ok(MOBS.some((m) => m.vnum === vnum), `mob ${vnum}`);
      for (const dir of Object.keys(room.doors ?? {})) assert.ok(dir in room.exits, `${room.num} has a door without an exit`);
    }
    assert.ok(rooms.has(START_ROOM));
  });

  it("hangs each door on both sides of its passage", () => {
    for (const room of ROOMS) {
      for (const [dir, door] of Object.entries(room.doors ?? {})) {
        const other = rooms.get(room.exits[dir as Dir]!)!;
        const back = other.doors?.[direction(dir as Dir).opposite];
        assert.equal(back?.id, door!.id, `door ${door!.id} from ${room.num}`);
      }
    }
  });

  it("has the features an automapper must cope with", () => {
    const exitKeys = new Set(ROOMS.flatMap((r) => Object.keys(r.exits)));
    for (const d of DIRECTIONS) assert.ok(exitKeys.has(d.key) || ["nw", "se"].includes(d.key), `an exit ${d.key}`);
    const states = new Set(ROOMS.flatMap((r) => Object.values(r.doors ?? {}).map((d) => d!.state)));
    assert.deepEqual([...states].sort(), ["closed", "locked", "open"]);
    assert.ok(ROOMS.some((r) => r.dark));
    assert.ok(ROOMS.some((r) => r.deathtrap));
    const environments = new Set(ROOMS.map((r) => (["Dentro", "Cidade"].includes(r.environment) ? "indoor" : "outdoor")));
    assert.deepEqual([...environments].sort(), ["indoor", "outdoor"]);
    assert.ok(ROOMS.length >= 20);
  });

  it("makes the vortex a one-way teleport", () => {
    const vortex = ROOMS.find((r) => r.teleport !== undefined)!;
    const target = rooms.get(vortex.teleport!)!;
    const entrances = ROOMS.filter((r) => r.area !== target.area && Object.values(r.exits).includes(target.num));
    assert.deepEqual(entrances, [], "nothing outside its area walks into the target");
    assert.ok(!Object.values(target.exits).includes(vortex.num), "no way back");
  });

  it("loops the forest path back onto village cells", () => {
    // Place rooms by walking the six mapped directions from the start, first come first served.
    const at = new Map<number, string>([[START_ROOM, "0:0:0"]]);
    const queue = [START_ROOM];
    const claims = new Map<string, number[]>([["0:0:0", [START_ROOM]]]);
    while (queue.length > 0) {
      const num = queue.shift()!;
      const [x, y, z] = at.get(num)!.split(":").map(Number);
      for (const [dir, to] of Object.entries(rooms.get(num)!.exits)) {
        const o = OFFSETS[dir as Dir];
        if (!o || at.has(to!)) continue;
        const cell = `${x + o[0]}:${y + o[1]}:${z + o[2]}`;
        at.set(to!, cell);
        claims.set(cell, [...(claims.get(cell) ?? []), to!]);
        queue.push(to!);
      }
    }
    const shared = [...claims.values()].filter((list) => list.length > 1);
    assert.ok(shared.length >= 2, `rooms sharing cells: ${JSON.stringify(shared)}`);
    const areas = shared.map((list) => new Set(list.map((n) => rooms.get(n)!.area)).size);
    assert.ok(areas.every((n) => n === 2), "the overlap is between the two areas");
  });
});
