import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mapCharacterName, MapOwnership, type MapAdapter } from "./mapOwner";

interface FakeMap {
  rooms: number[];
}

function setup(stored: Record<string, unknown> = {}, failLoad = false) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    if (cmd === "load_map") {
      if (failLoad) throw "expected value at line 1 column 1";
      return stored[`${args!.world}/${args!.character}`] ?? null;
    }
    return null;
  });
  const adapter: MapAdapter<FakeMap> = {
    empty: () => ({ rooms: [] }),
    fromStored: (data) => ({ rooms: [...(data as FakeMap).rooms] }),
    seed: (map, info) => map.rooms.push((info as { num: number }).num),
    serialise: (map) => ({ rooms: map.rooms }),
    install: vi.fn(),
  };
  const log = vi.fn();
  const owner = new MapOwnership(invoke, adapter, log);
  const saves = () => calls.filter(([c]) => c === "save_map");
  return { owner, calls, saves, log };
}

describe("map ownership", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("names the file after the character, with unsafe characters replaced", () => {
    expect(mapCharacterName("Zé da Silva")).toBe("z__da_silva");
    expect(mapCharacterName("Ana-2_x")).toBe("ana-2_x");
  });

  it("debounces saves by 3 s after the last change", async () => {
    const t = setup({ "w/ana": { rooms: [1] } });
    await t.owner.loadMap("w", "Ana");
    expect(t.owner.map).toEqual({ rooms: [1] });
    t.owner.changed();
    await vi.advanceTimersByTimeAsync(2000);
    t.owner.changed();
    await vi.advanceTimersByTimeAsync(2999);
    expect(t.saves()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.saves()).toEqual([["save_map", { world: "w", character: "ana", map: { rooms: [1] } }]]);
  });

  it("writes the old map at once when the owner changes, and a new character's empty map later", async () => {
    const t = setup({ "w/ana": { rooms: [1] } });
    await t.owner.loadMap("w", "Ana");
    t.owner.changed();
    await t.owner.loadMap("w", "ANA");
    expect(t.calls.filter(([c]) => c === "load_map")).toHaveLength(1);
    await t.owner.loadMap("w", "Bo");
    expect(t.saves()).toEqual([["save_map", { world: "w", character: "ana", map: { rooms: [1] } }]]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.saves()[1]).toEqual(["save_map", { world: "w", character: "bo", map: { rooms: [1] } }]);
  });

  it("drops a load answer that arrives after another owner became current", async () => {
    const t = setup({ "w/ana": { rooms: [1] }, "w/bo": { rooms: [2] } });
    const first = t.owner.loadMap("w", "Ana");
    const second = t.owner.loadMap("w", "Bo");
    await Promise.all([first, second]);
    expect(t.owner.map).toEqual({ rooms: [2] });
    expect(t.owner.mapOwner).toEqual({ world: "w", character: "bo" });
  });

  it("never overwrites a map file that failed to load", async () => {
    const t = setup({}, true);
    await t.owner.loadMap("w", "Ana");
    expect(t.log).toHaveBeenCalledWith("loading the map failed", "expected value at line 1 column 1");
    t.owner.changed();
    t.owner.saveMap(true);
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.saves()).toHaveLength(0);
  });

  it("forgetting deletes the file and starts a map at the current room", async () => {
    const t = setup({ "w/ana": { rooms: [1, 2] } });
    await t.owner.loadMap("w", "Ana");
    t.owner.lastRoomInfo = { num: 7 };
    t.owner.forgetMap();
    expect(t.calls[t.calls.length - 1]).toEqual(["delete_map", { world: "w", character: "ana" }]);
    expect(t.owner.map).toEqual({ rooms: [7] });
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.saves()).toEqual([["save_map", { world: "w", character: "ana", map: { rooms: [7] } }]]);
  });

  it("a new connection flushes the map and leaves it without owner", async () => {
    const t = setup({ "w/ana": { rooms: [1] } });
    await t.owner.loadMap("w", "Ana");
    t.owner.changed();
    t.owner.reset();
    expect(t.saves()).toHaveLength(1);
    expect(t.owner.mapOwner).toBeNull();
    expect(t.owner.map).toEqual({ rooms: [] });
    t.owner.changed();
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.saves()).toHaveLength(1);
  });
});
