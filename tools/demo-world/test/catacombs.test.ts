import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { CATACOMB_ROOMS, CATACOMBS_ENTRY } from "../src/catacombs.js";
import type { Dir } from "../src/directions.js";
import { ROOMS } from "../src/world-data.js";

const BACK: Partial<Record<Dir, Dir>> = { n: "s", e: "w", s: "n", w: "e", u: "d", d: "u" };
const rooms = new Map(CATACOMB_ROOMS.map((r) => [r.num, r]));

describe("the catacombs", () => {
  it("are a separate area of over 2,000 rooms whose exits all lead somewhere", () => {
    assert.ok(CATACOMB_ROOMS.length >= 2000);
    assert.equal(rooms.size, CATACOMB_ROOMS.length, "numbers are unique");
    assert.ok(rooms.has(CATACOMBS_ENTRY));
    assert.ok(!ROOMS.some((r) => rooms.has(r.num)), "no number is shared with the village");
    for (const room of CATACOMB_ROOMS) {
      for (const to of Object.values(room.exits)) assert.ok(rooms.has(to!), `${room.num} leads to ${to}`);
      for (const [dir, door] of Object.entries(room.doors ?? {})) {
        const other = rooms.get(room.exits[dir as Dir]!)!;
        assert.equal(other.doors?.[BACK[dir as Dir]!]?.id, door!.id, `door ${door!.id}`);
      }
    }
  });

  it("can all be walked to from the entrance, with loops, stairs, dark rooms and a death trap", () => {
    const seen = new Set([CATACOMBS_ENTRY]);
    const queue = [CATACOMBS_ENTRY];
    let passages = 0;
    while (queue.length > 0) {
      const room = rooms.get(queue.shift()!)!;
      for (const to of Object.values(room.exits)) {
        passages++;
        if (!seen.has(to!)) {
          seen.add(to!);
          queue.push(to!);
        }
      }
    }
    assert.ok(seen.size > 0.95 * rooms.size, `reached ${seen.size} of ${rooms.size}`);
    // A tree of n rooms has n - 1 passages, each counted from both ends.
    assert.ok(passages / 2 > rooms.size * 1.05, "loops close");
    assert.ok(CATACOMB_ROOMS.some((r) => r.exits.u !== undefined));
    assert.ok(CATACOMB_ROOMS.some((r) => r.dark));
    assert.ok(CATACOMB_ROOMS.some((r) => r.deathtrap));
    const states = new Set(CATACOMB_ROOMS.flatMap((r) => Object.values(r.doors ?? {}).map((d) => d!.state)));
    assert.deepEqual([...states].sort(), ["closed", "locked", "open"]);
  });

  it("has a few exits that do not lead back the way they came", () => {
    const odd = CATACOMB_ROOMS.flatMap((r) =>
      (Object.entries(r.exits) as [Dir, number][]).filter(([d, to]) => rooms.get(to)!.exits[BACK[d]!] !== r.num),
    );
    assert.ok(odd.length >= 4 && odd.length <= 40, `${odd.length} inconsistent exits`);
  });
});
