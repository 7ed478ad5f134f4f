// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GameState } from "../controller/GameState";
import { defaultSettings } from "../settings/settings";
import { mountAutomap } from "./automap";

function setup(stored: Record<string, unknown> = {}) {
  document.body.replaceChildren();
  const parent = document.createElement("div");
  document.body.appendChild(parent);
  const files = new Map(Object.entries(stored));
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    const key = `${args?.world}/${args?.character}`;
    if (cmd === "load_map") return files.get(key) ?? null;
    if (cmd === "save_map") files.set(key, JSON.parse(JSON.stringify(args!.map)));
    if (cmd === "delete_map") files.delete(key);
    return null;
  });
  const settings = defaultSettings(false);
  const host = {
    invoke,
    parent,
    gameState: new GameState(),
    settings: () => settings,
    saveSettings: vi.fn(),
    renderPanes: vi.fn(),
    focusInput: vi.fn(),
    confirm: vi.fn(async () => true),
    log: vi.fn(),
  };
  const automap = mountAutomap(host);
  const room = (data: unknown) => {
    automap.maps.lastRoomInfo = data;
    host.gameState.emit("room", data as Record<string, unknown>);
  };
  return { automap, host, files, settings, room };
}

const roomNums = (file: unknown) => (file as { rooms: { num: number }[] }).rooms.map((r) => r.num);

describe("the automap's storage", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("gives a new character a map and writes it 3 s later", async () => {
    const t = setup();
    t.room({ num: 1, name: "A", exits: { e: 2 } });
    await t.automap.maps.loadMap("demo", "Tester");
    t.room({ num: 2, name: "B", exits: { w: 1 } });
    await vi.advanceTimersByTimeAsync(2999);
    expect(t.files.has("demo/tester")).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(roomNums(t.files.get("demo/tester"))).toEqual([1, 2]);
  });

  it("loads a stored map on login, puts the player on it, and shows it", async () => {
    const t = setup({ "demo/tester": { version: 1, rooms: [{ num: 1, name: "A", exits: { e: 2 }, section: 1, sheet: 1, x: 0, y: 0, z: 0 }] } });
    t.automap.view.setVisible(true);
    t.room({ num: 2, name: "B", exits: { w: 1 } });
    await t.automap.maps.loadMap("demo", "Tester");
    const map = t.automap.maps.map;
    expect(t.automap.view.store).toBe(map);
    expect(map.current).toBe(2);
    // Seeded without a previous room: the stored room 1 leads to 2 and places it.
    expect(map.rooms.get(2)).toMatchObject({ section: 1, x: 1 });
    expect(t.automap.view.box.hidden).toBe(false);
  });

  it("leaves a map file from a newer version alone", async () => {
    const newer = { version: 2, rooms: [], layers: [] };
    const t = setup({ "demo/tester": newer });
    await t.automap.maps.loadMap("demo", "Tester");
    t.room({ num: 1, name: "A" });
    await vi.advanceTimersByTimeAsync(5000);
    t.automap.maps.saveMap(true);
    expect(t.files.get("demo/tester")).toEqual(newer);
    expect(t.host.log).toHaveBeenCalled();
    expect(t.automap.maps.map.size).toBe(1);
  });

  it("resets to a fresh map at the current room and replaces the file", async () => {
    const t = setup();
    await t.automap.maps.loadMap("demo", "Tester");
    t.room({ num: 1, name: "A", exits: { e: 2 } });
    t.room({ num: 2, name: "B", exits: { w: 1 } });
    t.automap.maps.forgetMap();
    expect(t.files.has("demo/tester")).toBe(false);
    expect([...t.automap.view.store.rooms.keys()]).toEqual([2]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(roomNums(t.files.get("demo/tester"))).toEqual([2]);
  });
});

describe("Ctrl+M", () => {
  it.each([
    [{ ctrlKey: true }, true],
    [{ metaKey: true }, true],
    [{ ctrlKey: true, shiftKey: true }, false],
    [{ ctrlKey: true, altKey: true }, false],
    [{}, false],
  ])("with %o toggles the panel: %s", (mods, toggles) => {
    const t = setup();
    window.dispatchEvent(new KeyboardEvent("keydown", { code: "KeyM", key: "m", cancelable: true, ...mods }));
    expect(t.settings.automapOpen).toBe(!toggles);
    expect(t.host.renderPanes).toHaveBeenCalledTimes(toggles ? 1 : 0);
    expect(t.host.saveSettings).toHaveBeenCalledTimes(toggles ? 1 : 0);
  });
});
