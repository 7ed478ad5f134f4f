import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  addKnownCharacter,
  connectionConfig,
  defaultSettings,
  localTlsWorld,
  localWorld,
  newMacroId,
  newWorldId,
  normaliseSettings,
  publicWorld,
  PUBLIC_WORLD_HOST,
  type Settings,
} from "./settings";
import { loadSettings, SettingsSaver, type Invoke } from "./store";

const norm = (raw: Record<string, unknown>, dev = false): Settings => {
  const s = normaliseSettings({ version: 1, ...raw }, dev);
  if (!s) throw new Error("record rejected");
  return s;
};

describe("normaliseSettings", () => {
  it("rejects what is not a version 1 record", () => {
    for (const raw of [null, undefined, 7, [], {}, { version: 2 }, { version: "1" }]) {
      expect(normaliseSettings(raw, false)).toBeNull();
    }
  });

  it("fills every default into a bare record", () => {
    expect(norm({})).toEqual(defaultSettings(false));
  });

  it.each([
    ["Veldrane Mono", 11, 10],
    ["Veldrane Mono", 13.5, 12],
    ["Veldrane Mono", 40, 15],
    ["Fixedsys Excelsior 3.01", 9, 12],
    ["Consolas", 20, 14],
    ["Consolas", 9, 9],
  ])("fixes the size of %s %s to %s", (family, sizePt, expected) => {
    const s = norm({ fixedFont: { family, sizePt }, proportionalFont: { family, sizePt } });
    expect(s.fixedFont).toEqual({ family, sizePt: expected });
    expect(s.proportionalFont.sizePt).toBe(expected);
  });

  it.each([
    ["flashTaskbar", true, "any"],
    ["flashTaskbar", false, "off"],
    ["flashTaskbar", "off", "off"],
    ["flashTaskbar", "sometimes", "messages"],
    ["antialias", "gray", "off"],
    ["antialias", "lcd", "lcd"],
    ["autoReconnect", 10, 10],
    ["autoReconnect", 30, 30],
    ["autoReconnect", 15, 0],
    ["effectsShown", 4.6, 5],
    ["effectsShown", 99, 10],
    ["effectsShown", -3, 0],
    ["effectsShown", "4", 3],
    ["stackChar", "  |x ", "|"],
    ["stackChar", "   ", ";"],
    ["stackChar", 5, ";"],
    ["characterPaneWidth", 100, 220],
    ["characterPaneWidth", 300.4, 300],
    ["characterPaneWidth", 9999, 720],
    ["characterPaneWidth", "wide", 290],
  ])("%s %j becomes %j", (key, value, expected) => {
    expect(norm({ [key]: value })[key]).toEqual(expected);
  });

  it("merges feature flags and switches the room header on once for old files", () => {
    const old = norm({ veldranal: { automap: false, roomHeader: false } });
    expect(old.veldranal.automap).toBe(false);
    expect(old.veldranal.roomHeader).toBe(true);
    expect(old.veldranal.vnums).toBe(true);
    expect(old.roomHeaderDefaulted).toBe(true);
    const later = norm({ roomHeaderDefaulted: true, veldranal: { roomHeader: false } });
    expect(later.veldranal.roomHeader).toBe(false);
  });

  it("fills the chat pane and derives poppedOut from docked", () => {
    const s = norm({ chatPane: { width: 500, collapsed: true, docked: true, poppedOut: true } });
    expect(s.chatPane.width).toBe(500);
    expect(s.chatPane.height).toBe(190);
    expect(s.chatPane.poppedOut).toBe(false);
    expect("collapsed" in s.chatPane).toBe(false);
  });

  it("keeps macros with a key and a command and gives ids to those without", () => {
    const s = norm({
      macros: [
        { id: "m00000001", key: "F9", command: "look" },
        { key: "F10", command: "score" },
        { key: 5, command: "x" },
        { key: "F11" },
        "junk",
      ],
    });
    expect(s.macros.map((m) => m.key)).toEqual(["F9", "F10"]);
    expect(s.macros[0].id).toBe("m00000001");
    expect(s.macros[1].id).toMatch(/^m[0-9a-z]{8}$/);
  });

  it("lays each stored world over the public world", () => {
    const s = norm({ worlds: [{ id: "w1", host: "mud.example.org", port: 5000 }], seededWorlds: ["veldrane3"] });
    expect(s.worlds).toEqual([{ ...publicWorld(), id: "w1", host: "mud.example.org", port: 5000 }]);
    expect(s.lastWorldId).toBe("veldrane3");
  });

  it("seeds the public world once, unless the same server is already listed", () => {
    const fresh = norm({ worlds: [{ id: "w1", host: "a.example", port: 23 }], seededWorlds: [], lastWorldId: "" });
    expect(fresh.worlds.map((w) => w.id)).toEqual(["w1", "veldrane3"]);
    expect(fresh.seededWorlds).toEqual(["veldrane3"]);
    expect(fresh.lastWorldId).toBe("w1");

    const sameHost = norm({ worlds: [{ id: "w2", host: PUBLIC_WORLD_HOST.toUpperCase(), port: 4000 }], seededWorlds: [] });
    expect(sameHost.worlds.map((w) => w.id)).toEqual(["w2"]);
    expect(sameHost.seededWorlds).toEqual(["veldrane3"]);

    const deleted = norm({ worlds: [], seededWorlds: ["veldrane3"] });
    expect(deleted.worlds).toEqual([]);
  });

  it("leaves the worlds of a file from before seeding as they are", () => {
    const raw = { worlds: [{ id: "acc", host: "a.example", port: 23 }, { id: "w2", host: "b.example", port: 23 }], lastWorldId: "w2" };
    for (const dev of [false, true]) {
      const s = norm(raw, dev);
      expect(s.worlds.map((w) => w.id)).toEqual(["acc", "w2"]);
      expect(s.seededWorlds).toEqual(["veldrane3"]);
      expect(s.lastWorldId).toBe("w2");
    }
    expect(norm({ worlds: [], seededWorlds: "junk" }).worlds).toEqual([]);
  });

  it.each([
    ["release defaults", () => defaultSettings(false).lastWorldId, "veldrane3"],
    ["development defaults", () => defaultSettings(true).lastWorldId, "veldrane3-local"],
    ["development file without a choice", () => norm({}, true).lastWorldId, "veldrane3-local"],
    ["development file with a choice", () => norm({ lastWorldId: "veldrane3" }, true).lastWorldId, "veldrane3"],
    ["development file without the local world", () => norm({ worlds: [publicWorld()] }, true).lastWorldId, "veldrane3"],
  ])("selects the world of the %s", (_name, selected, expected) => {
    expect(selected()).toBe(expected);
  });

  it("offers the local demo world in the defaults of development builds only", () => {
    expect(defaultSettings(true).worlds).toEqual([publicWorld(), localWorld(), localTlsWorld()]);
    expect(defaultSettings(false).worlds).toEqual([publicWorld()]);
    expect(localWorld()).toMatchObject({ id: "veldrane3-local", host: "127.0.0.1", port: 4000 });
    expect(norm({}, true).worlds.map((w) => w.id)).toEqual(["veldrane3", "veldrane3-local", "veldrane3-local-tls"]);
  });

  it("keeps only well-formed known characters", () => {
    const s = norm({ knownCharacters: [{ world: "w", name: "Ana" }, { world: "w", name: "" }, { name: "Bo" }, null] });
    expect(s.knownCharacters).toEqual([{ world: "w", name: "Ana" }]);
    expect(norm({ knownCharacters: "x" }).knownCharacters).toEqual([]);
  });

  it.each([
    [undefined, true],
    [false, false],
    ["no", true],
  ])("reads split scrollback %j as %j", (value, expected) => {
    expect(norm({ splitScrollback: value }).splitScrollback).toBe(expected);
  });

  it("keeps keys it does not know", () => {
    expect(norm({ futureOption: 3 }).futureOption).toBe(3);
  });
});

describe("settings helpers", () => {
  it("makes ids of eight base-36 characters", () => {
    expect(newWorldId()).toMatch(/^w[0-9a-z]{8}$/);
    expect(newMacroId()).toMatch(/^m[0-9a-z]{8}$/);
  });

  it("adds a known character once per world, whatever the case", () => {
    const list = [{ world: "w", name: "Ana" }];
    expect(addKnownCharacter(list, "w", "ANA")).toBeNull();
    expect(addKnownCharacter(list, "w", "")).toBeNull();
    expect(addKnownCharacter(list, "v", "Ana")).toEqual([...list, { world: "v", name: "Ana" }]);
    expect(list).toHaveLength(1);
  });

  it("builds the session configuration from the world and the settings", () => {
    const s = defaultSettings(false);
    const w = publicWorld();
    expect(connectionConfig(w, s)).toEqual({
      charset: "cp1252",
      allowMccp: true,
      allowGmcp: true,
      passwordPrompt: w.passwordPrompt,
      localEcho: true,
      commInMain: true,
    });
    s.chatPane.alsoInMain = false;
    expect(connectionConfig(w, s).commInMain).toBe(false);
    s.veldranal.chatPane = false;
    expect(connectionConfig(w, s).commInMain).toBe(true);
    s.mode = "simple";
    expect(connectionConfig(w, s).allowGmcp).toBe(false);
  });
});

describe("loading and saving", () => {
  const invoker = (answers: Record<string, () => unknown>) => {
    const calls: [string, unknown][] = [];
    const invoke: Invoke = async (cmd, args) => {
      calls.push([cmd, args]);
      const answer = answers[cmd];
      if (!answer) throw new Error(`unexpected ${cmd}`);
      return answer();
    };
    return { invoke, calls };
  };

  it.each([
    ["no file", () => null, null],
    ["a broken file", () => { throw "expected value at line 1 column 1"; }, "expected value at line 1 column 1"],
    ["another version", () => ({ version: 2 }), "it has version 2"],
  ])("falls back to the defaults for %s", async (_name, load, unusable) => {
    const { invoke } = invoker({ is_dev_build: () => true, load_settings: load });
    const loaded = await loadSettings(invoke);
    expect(loaded.settings).toEqual(defaultSettings(true));
    expect(loaded.unusable).toBe(unusable);
  });

  it("treats a failing is_dev_build as a release build", async () => {
    const { invoke } = invoker({ load_settings: () => ({ version: 1 }) });
    const loaded = await loadSettings(invoke);
    expect(loaded.dev).toBe(false);
    expect(loaded.settings.worlds).toHaveLength(1);
  });

  describe("the debounced saver", () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());
    const hooks = () => ({ setAside: vi.fn(), setAsideFailed: vi.fn(), log: vi.fn() });

    it("writes once, 200 ms after the last change", async () => {
      const { invoke, calls } = invoker({ save_settings: () => null });
      const saver = new SettingsSaver(invoke, null, hooks());
      const a = defaultSettings(false);
      const b = { ...a, bell: false };
      saver.saveSettingsSoon(a);
      await vi.advanceTimersByTimeAsync(150);
      saver.saveSettingsSoon(b);
      await vi.advanceTimersByTimeAsync(199);
      expect(calls).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(calls).toEqual([["save_settings", { settings: b }]]);
    });

    it("logs a failed save and keeps going", async () => {
      const { invoke } = invoker({ save_settings: () => { throw "disk full"; } });
      const h = hooks();
      const saver = new SettingsSaver(invoke, null, h);
      saver.saveSettingsSoon(defaultSettings(false));
      await saver.flush();
      expect(h.log).toHaveBeenCalledWith("saving settings failed", "disk full");
    });

    it("sets an unusable file aside once, before the first write", async () => {
      const { invoke, calls } = invoker({ set_aside_settings: () => "settings.set-aside.json", save_settings: () => null });
      const h = hooks();
      const saver = new SettingsSaver(invoke, "it has version 2", h);
      saver.saveSettingsSoon(defaultSettings(false));
      await saver.flush();
      saver.saveSettingsSoon(defaultSettings(false));
      await saver.flush();
      expect(calls.map(([cmd]) => cmd)).toEqual(["set_aside_settings", "save_settings", "save_settings"]);
      expect(h.setAside).toHaveBeenCalledOnce();
      expect(h.setAside).toHaveBeenCalledWith("it has version 2", "settings.set-aside.json");
    });

    it("never overwrites a file it could not set aside", async () => {
      const { invoke, calls } = invoker({ set_aside_settings: () => { throw "permission denied"; }, save_settings: () => null });
      const h = hooks();
      const saver = new SettingsSaver(invoke, "broken", h);
      saver.saveSettingsSoon(defaultSettings(false));
      await saver.flush();
      saver.saveSettingsSoon(defaultSettings(false));
      await saver.flush();
      expect(calls.map(([cmd]) => cmd)).toEqual(["set_aside_settings"]);
      expect(h.setAsideFailed).toHaveBeenCalledOnce();
    });
  });
});
