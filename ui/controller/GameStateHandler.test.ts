import { beforeEach, describe, expect, it, vi } from "vitest";
import { FrameScheduler } from "../panels/frames";
import { GameState, type PartName } from "./GameState";
import { GameStateHandler, type GameHost } from "./GameStateHandler";
import { GmcpLog } from "./gmcpLog";

beforeEach(() => {
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
});

function setup(now = 1_000_000) {
  const frames: (() => void)[] = [];
  const scheduler = new FrameScheduler((run) => frames.push(run));
  const state = new GameState(scheduler);
  let veldrane = true;
  const host = {
    flashTaskbar: vi.fn(() => "messages"),
    charName: vi.fn(() => "Tester"),
    attention: vi.fn(),
    character: vi.fn(),
    roomInfo: vi.fn(),
    expectGlow: vi.fn(),
    bonusesChanged: vi.fn(),
    leaveNative: vi.fn(() => {
      veldrane = false;
    }),
    immortalChanged: vi.fn(),
    veldrane: () => veldrane,
  } satisfies GameHost;
  const handler = new GameStateHandler(state, host, () => now, new GmcpLog(undefined, scheduler));
  const runFrame = () => frames.splice(0).forEach((f) => f());
  return { state, host, handler, frames, runFrame };
}

describe("GameState notices", () => {
  it("coalesces many changes into one call per frame, with the changed parts", () => {
    const { state, handler, frames, runFrame } = setup();
    const seen: PartName[][] = [];
    state.subscribe(["vitals", "status"], (_s, changed) => seen.push([...changed].sort()));
    for (let i = 0; i < 100; i++) handler.receive("Char.Vitals", { hp: i, maxhp: 100 });
    handler.receive("Char.Status", { level: 5 });
    handler.receive("Room.Info", { num: 1, exits: {} });
    expect(frames).toHaveLength(1);
    expect(seen).toEqual([]);
    runFrame();
    expect(seen).toEqual([["status", "vitals"]]);
    expect(state.get("vitals")).toEqual({ hp: 99, maxhp: 100 });
    runFrame();
    expect(seen).toHaveLength(1);
  });

  it("delivers each room as an event even when the frame coalesces them", () => {
    const { state, handler } = setup();
    const rooms: unknown[] = [];
    state.on("room", (r) => rooms.push(r.num));
    for (const num of [1, 2, 3]) handler.receive("Room.Info", { num, exits: { n: num + 1 } });
    expect(rooms).toEqual([1, 2, 3]);
    expect(state.get("exits")).toEqual(["n"]);
  });
});

describe("game-state handler", () => {
  it("merges vitals and keeps the last maximum", () => {
    const { state, handler } = setup();
    handler.receive("Char.Vitals", { hp: 50, maxhp: 80, string: "x" });
    handler.receive("Char.Vitals", { hp: 40 });
    handler.receive("Char.Vitals", "junk");
    expect(state.get("vitals")).toEqual({ hp: 40, maxhp: 80 });
  });

  it.each([
    [{ level: 101 }, true],
    [{ level: 100 }, false],
    [{ level: "120" }, false],
  ])("status %j makes immortal %s", (status, immortal) => {
    const { state, handler, host } = setup();
    handler.receive("Char.Status", { name: "Tester", ...status });
    expect(handler.immortal).toBe(immortal);
    expect(state.get("presentation").immortal).toBe(immortal);
    expect(host.immortalChanged).toHaveBeenCalledTimes(immortal ? 1 : 0);
    expect(host.character).toHaveBeenCalledWith("Tester");
  });

  it("keeps room lists for completion, items by location", () => {
    const { state, handler } = setup();
    handler.receive("Room.Chars", [{ name: "a rat", keywords: "rat", at: 2 }, { name: "Bob" }, 7]);
    handler.receive("Char.Items.List", { location: "room", items: "nope" });
    handler.receive("Char.Items.List", { location: "inv", items: [{ name: "sword" }] });
    expect(state.get("roomChars")).toEqual([
      { name: "a rat", keywords: "rat", at: [2] },
      { name: "Bob", keywords: undefined, at: [] },
      { name: undefined, keywords: undefined, at: [] },
    ]);
    expect(state.get("items").room!.items).toEqual([]);
    expect(state.get("items").inv!.items).toEqual([{ name: "sword" }]);
  });

  it("turns combat messages into events with their defaults", () => {
    const { state, handler } = setup();
    const events: unknown[] = [];
    state.on("damage", (e) => events.push(["damage", e]));
    state.on("heal", (e) => events.push(["heal", e]));
    handler.receive("Veldrane.Combat.Damage", { amount: 12, hits: 0, to: "self" });
    handler.receive("Veldrane.Combat.Damage", { amount: "x", hits: 3, to: "target" });
    handler.receive("Veldrane.Combat.Heal", { amount: 5, regen: true });
    expect(events).toEqual([
      ["damage", { amount: 12, hits: 1, to: "self" }],
      ["damage", { amount: 0, hits: 3, to: "target" }],
      ["heal", { amount: 5, regen: true }],
    ]);
  });

  it("keeps bonuses with their defaults and refreshes the glow", () => {
    const { state, handler, host } = setup(5000);
    handler.receive("Veldrane.Bonus.Start", { type: "exp", multiplier: 2, duration: 60 });
    handler.receive("Veldrane.Bonus.Start", { type: "gold" });
    expect(state.get("bonuses")).toEqual([
      { type: "exp", multiplier: 2, endsAt: 65_000 },
      { type: "gold", multiplier: 1, endsAt: 5000 },
    ]);
    expect(handler.bonusActive()).toBe(true);
    handler.receive("Veldrane.Bonus.End", { type: "exp" });
    handler.receive("Veldrane.Bonus.End", { type: "gold" });
    expect(handler.bonusActive()).toBe(false);
    expect(host.bonusesChanged).toHaveBeenCalledTimes(4);
  });

  it("asks the main view to glow highlighted lines", () => {
    const { handler, host } = setup();
    handler.receive("Veldrane.Highlight", { kind: "level", text: "Você subiu de nível!" });
    handler.receive("Veldrane.Highlight", { text: "sem tipo" });
    handler.receive("Veldrane.Highlight", { kind: "x" });
    expect(host.expectGlow.mock.calls).toEqual([
      ["level", "Você subiu de nível!"],
      ["", "sem tipo"],
    ]);
  });

  it.each([
    ["another player", { talker: "Bob" }, "messages", 1],
    ["the own character", { talker: "tester" }, "messages", 0],
    ["a mob", { player: "Guard", npc: true }, "messages", 0],
    ["with attention off", { talker: "Bob" }, "off", 0],
  ])("channel text from %s (attention setting %2$s)", (_name, data, setting, times) => {
    const { handler, host } = setup();
    host.flashTaskbar.mockReturnValue(setting);
    handler.receive("Comm.Channel.Text", data);
    expect(host.attention).toHaveBeenCalledTimes(times);
  });

  it("leaves the native presentation when the dialect changes, and is back after reset", () => {
    const { state, handler, host } = setup();
    handler.receive("char.vitals", { hp: 5, maxhp: 10 });
    expect(host.leaveNative).toHaveBeenCalledTimes(1);
    expect(state.get("presentation")).toMatchObject({ veldrane: false, dialect: "aardwolf" });
    expect(state.get("vitals")).toEqual({ hp: 5, maxhp: 10 });
    handler.reset();
    expect(state.get("presentation")).toEqual({ veldrane: true, immortal: false, dialect: "veldrane" });
    expect(state.get("vitals")).toEqual({});
  });

  it("logs every message before translation, one console entry per frame", () => {
    const { handler, runFrame } = setup();
    handler.receive("char.vitals", { hp: "1" });
    handler.receive("Char.Vitals", { hp: 2 });
    expect(console.debug).not.toHaveBeenCalled();
    runFrame();
    expect(console.debug).toHaveBeenCalledTimes(1);
    expect(console.debug).toHaveBeenCalledWith('GMCP char.vitals {"hp":"1"}\nGMCP Char.Vitals {"hp":2}');
  });
});
