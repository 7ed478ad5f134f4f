import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { alias, plain, setOf, timer, trigger } from "./testItems";
import { TriggerRuntime, type TriggerHost } from "./triggerRuntime";
import { KEEPING_UNREADABLE_FILE, loadStoredTriggers, saveStoredTriggers, type Invoke } from "./triggerStore";
import { emptyTriggerSet, type TriggerSet } from "./triggerSet";

const T0 = new Date(2026, 5, 15, 12, 0, 0).getTime();

class FakeHost implements TriggerHost {
  scope = { world: "w" as string | null, character: null as string | null };
  isConnected = true;
  focused = true;
  log: string[] = [];
  saved: TriggerSet[] = [];
  failSend: string | null = null;

  where = () => this.scope;
  connected = () => this.isConnected;
  masked = () => false;
  hasFocus = () => this.focused;
  note = (text: string) => void this.log.push(`note ${text}`);
  notice = (template: string, values: Record<string, string> = {}) =>
    void this.log.push(`notice ${template.replace(/\{(\w+)\}/g, (_, k: string) => values[k])}`);
  sendGame = (line: string) => {
    this.log.push(`game ${line}`);
    return this.failSend ? Promise.reject(new Error(this.failSend)) : Promise.resolve(null);
  };
  submit = (line: string) => void this.log.push(`submit ${line}`);
  setCommandLine = (text: string) => void this.log.push(`command ${JSON.stringify(text)}`);
  beep = () => void this.log.push("beep");
  playSound = (file: string) => void this.log.push(`play ${file}`);
  flash = () => void this.log.push("flash");
  saveTriggers = (set: TriggerSet) => {
    this.saved.push(structuredClone(set));
    return Promise.resolve(null);
  };
}

let host: FakeHost;
let runtime: TriggerRuntime;
const start = (...items: TriggerSet["items"]) => {
  runtime = new TriggerRuntime(host, { wall: () => Date.now(), monotonic: () => Date.now() });
  runtime.setTriggers(setOf(...items));
  return runtime;
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  host = new FakeHost();
});
afterEach(() => {
  runtime?.dispose();
  vi.useRealTimers();
});

describe("running trigger actions", () => {
  it("a trigger that sends 21 lines at once sends 20 and is switched off, saved, with the notice", () => {
    const send = Array.from({ length: 21 }, (_, i) => `l${i}`).join("\n");
    start(trigger({ id: "t1", match: "flood", send }));
    runtime.runTriggers(runtime.matchLine(plain("flood"))!);
    expect(host.log.filter((l) => l.startsWith("game")).length).toBe(20);
    expect(host.log.at(-1)).toBe('notice **Trigger switched off:** "flood" sent more than 20 commands in a second.');
    expect(runtime.triggerEngine.size).toBe(0);
    expect(host.saved.at(-1)?.items[0].enabled).toBe(false);
  });

  it("many firings count together; a second later the count starts over", () => {
    start(trigger({ match: "x", send: "a" }));
    for (let i = 0; i < 20; i++) runtime.runTriggers(runtime.matchLine(plain("x"))!);
    vi.advanceTimersByTime(1000);
    runtime.runTriggers(runtime.matchLine(plain("x"))!);
    expect(host.saved).toEqual([]);
    expect(host.log.length).toBe(21);
  });

  it("notes, command text, sounds and flash follow the focus rules", () => {
    start(
      trigger({
        match: "x",
        send: "to the box\nagain",
        sendTo: "command",
        sound: "file",
        soundFile: "/s.wav",
        soundInactiveOnly: true,
        flash: true,
        keepEvaluating: true,
      }),
      trigger({ match: "x", send: "a note", sendTo: "note", sound: "beep" }),
    );
    const result = runtime.matchLine(plain("x"))!;
    runtime.runTriggers(result);
    expect(host.log).toEqual(["note a note", 'command "to the box\\nagain"', "beep"]);
    host.log = [];
    host.focused = false;
    runtime.runTriggers(result);
    expect(host.log).toEqual(["note a note", 'command "to the box\\nagain"', "play /s.wav", "beep", "flash"]);
  });

  it("a failed send becomes a notice; nothing is sent while disconnected", async () => {
    start(trigger({ match: "x", send: "a" }));
    host.failSend = "connection closed";
    runtime.runTriggers(runtime.matchLine(plain("x"))!);
    await vi.runAllTicks();
    await Promise.resolve();
    expect(host.log).toEqual(["game a", "notice **Send failed:** connection closed"]);
    host.log = [];
    host.isConnected = false;
    runtime.runTriggers(runtime.matchLine(plain("x"))!);
    expect(host.log).toEqual([]);
  });
});

describe("aliases in the typing path", () => {
  it("a matching alias replaces the typed line by its sends", () => {
    start(alias({ match: "gg *", send: "get %1\nmark %1\nlook", sendTo: "game" }), alias({ match: "n *", send: "%1", sendTo: "note" }));
    expect(runtime.typedLine("gg sword")).toBe(true);
    expect(runtime.typedLine("n hello")).toBe(true);
    expect(runtime.typedLine("look")).toBe(false);
    expect(host.log).toEqual(["submit get sword", "submit mark sword", "submit look", "note hello"]);
  });

  it("aliases do nothing while disconnected", () => {
    start(alias({ match: "gg *", send: "x" }));
    host.isConnected = false;
    expect(runtime.typedLine("gg sword")).toBe(false);
  });
});

describe("the timer wake-up", () => {
  it("an every timer fires while connected and stays quiet while disconnected", () => {
    start(timer({ interval: 10, send: "tick" }));
    vi.advanceTimersByTime(25_000);
    expect(host.log).toEqual(["game tick", "game tick"]);
    host.isConnected = false;
    runtime.disconnected();
    vi.advanceTimersByTime(60_000);
    expect(host.log.length).toBe(2);
    host.isConnected = true;
    runtime.connected();
    vi.advanceTimersByTime(10_000);
    expect(host.log.length).toBe(3);
  });

  it("a one-shot timer fires once and is stored switched off", () => {
    start(timer({ id: "once", interval: 5, oneShot: true, send: "now" }));
    vi.advanceTimersByTime(60_000);
    expect(host.log).toEqual(["game now"]);
    expect(host.saved.at(-1)?.items[0]).toMatchObject({ id: "once", enabled: false });
  });

  it("a timer every second with 21 lines is switched off at its first firing", () => {
    const send = Array.from({ length: 21 }, () => "x").join("\n");
    start(timer({ interval: 1, send }));
    vi.advanceTimersByTime(5_000);
    expect(host.log.filter((l) => l.startsWith("game")).length).toBe(20);
    expect(host.log.at(-1)).toBe('notice **Timer switched off:** "Every 1s" sent more than 20 commands in a second.');
  });

  it("a far timer is re-armed within a minute, and fires on time", () => {
    start(timer({ when: "at", at: 14 * 3600, send: "two o'clock" }));
    vi.advanceTimersByTime(2 * 3600 * 1000 - 1);
    expect(host.log).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(host.log).toEqual(["game two o'clock"]);
  });

  it("a character-scoped timer waits for the character", () => {
    start(timer({ interval: 10, send: "hi", character: "Zed" }));
    vi.advanceTimersByTime(20_000);
    expect(host.log).toEqual([]);
    host.scope = { world: "w", character: "ZED" };
    runtime.rebuild();
    vi.advanceTimersByTime(10_000);
    expect(host.log).toEqual(["game hi"]);
  });
});

describe("loading the stored set", () => {
  beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));

  /** A core with one stored value (or a read error) that logs the calls it gets. */
  function core(stored: unknown, { readFails = false, asideFails = false } = {}) {
    const calls: string[] = [];
    const invoke = (<T,>(cmd: string) => {
      calls.push(cmd);
      if (cmd === "load_triggers") return readFails ? Promise.reject("expected value at line 1 column 2") : Promise.resolve(stored);
      if (cmd === "set_aside_triggers") return asideFails ? Promise.reject("permission denied") : Promise.resolve("x");
      return Promise.resolve(null);
    }) as Invoke;
    return {
      calls,
      store: { load: () => loadStoredTriggers(invoke), save: (set: TriggerSet) => saveStoredTriggers(invoke, set) },
    };
  }

  it.each<[string, unknown, boolean, string[]]>([
    ["an absent file is an empty set", null, false, ["load_triggers"]],
    ["an unreadable file is set aside", undefined, true, ["load_triggers", "set_aside_triggers"]],
    ["an unknown version is set aside", { version: 9 }, false, ["load_triggers", "set_aside_triggers"]],
  ])("%s", async (_name, stored, readFails, expected) => {
    const { calls, store } = core(stored, { readFails });
    expect((await store.load()).items).toEqual([]);
    await store.save(emptyTriggerSet());
    expect(calls).toEqual([...expected, "save_triggers"]);
  });

  it("a version 1 file loads", async () => {
    const { store } = core({ version: 1, triggers: [{ match: "a" }] });
    expect((await store.load()).items[0]).toMatchObject({ kind: "trigger", match: "a" });
  });

  it("a file that could be neither read nor set aside is never replaced", async () => {
    const { calls, store } = core(undefined, { readFails: true, asideFails: true });
    await store.load();
    await expect(store.save(emptyTriggerSet())).rejects.toThrow(KEEPING_UNREADABLE_FILE);
    expect(calls).not.toContain("save_triggers");
  });
});
