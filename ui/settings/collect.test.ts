import { describe, expect, it } from "vitest";
import { clampEffectsShown, collectSettings, portOf, type DialogValues, type WorldCardValues } from "./collect";
import { defaultSettings, FEATURE_FLAGS, publicWorld, type Settings, type World } from "./settings";

function valuesOf(s: Settings, over: Partial<DialogValues> = {}): DialogValues {
  return {
    veldranalMode: s.mode === "veldranal",
    features: { ...s.veldranal },
    effectsShown: String(s.effectsShown),
    fontFamily: s.fixedFont.family,
    fontSize: s.fixedFont.sizePt,
    antialias: s.antialias,
    background: s.background,
    localEcho: s.localEcho,
    flashTaskbar: s.flashTaskbar,
    commandStacking: s.commandStacking,
    stackChar: s.stackChar,
    bell: s.bell,
    modernUi: s.modernUi,
    walkKeys: s.walkKeys,
    autoReconnect: s.autoReconnect,
    worlds: s.worlds.map((w) => card(w)),
    macros: s.macros.map((m) => ({ ...m })),
    ...over,
  };
}

function card(source: World, typed: Partial<Omit<WorldCardValues, "source">> = {}): WorldCardValues {
  return {
    source,
    name: source.name,
    host: source.host,
    port: String(source.port),
    charset: source.charset,
    username: source.username,
    ...typed,
  };
}

describe("collecting the dialog into a settings record", () => {
  const base = defaultSettings(false);

  it("gives back the record it was opened with when nothing was touched", () => {
    expect(collectSettings(base, valuesOf(base))).toEqual(base);
  });

  const PIN = Array(32).fill("AB").join(":");
  it.each([
    ["name trimmed", { name: "  Casa  " }, { name: "Casa" }],
    ["empty name becomes the trimmed host", { name: "  ", host: " mud.example.org " }, { name: "mud.example.org", host: "mud.example.org" }],
    ["port as a number", { port: " 4001 " }, { port: 4001 }],
    ["empty port is 4000", { port: "" }, { port: 4000 }],
    ["zero port is 4000", { port: "0" }, { port: 4000 }],
    ["an out-of-range port is kept as typed", { port: "70000" }, { port: 70000 }],
    ["user name trimmed", { username: "  Tester " }, { username: "Tester" }],
    ["encoding from its chooser", { charset: "utf8" as const }, { charset: "utf8" }],
    ["TLS from its switch", { tls: true }, { tls: true }],
    ["a trusted certificate kept", {}, { tlsPin: PIN }],
    ["a trusted certificate forgotten", { tlsPin: null }, { tlsPin: null }],
  ])("world card: %s", (_name, typed, expected) => {
    const pinned = { ...publicWorld(), tls: true, tlsPin: PIN };
    const out = collectSettings(base, valuesOf(base, { worlds: [card(pinned, typed)] }));
    expect(out.worlds[0]).toMatchObject(expected);
  });

  it("carries the prompt and protocol switches over from the world the card was made from", () => {
    const odd = { ...publicWorld(), passwordPrompt: "(?i)pass:", allowMccp: false, allowGmcp: false, tls: true };
    const bare = { id: "w1", name: "", host: "h", port: 1, charset: "auto", username: "" } as unknown as World;
    const out = collectSettings(base, valuesOf(base, { worlds: [card(odd), card(bare)] }));
    expect(out.worlds[0]).toMatchObject({ passwordPrompt: "(?i)pass:", allowMccp: false, allowGmcp: false, tls: true });
    expect(out.worlds[1]).toMatchObject({ passwordPrompt: null, allowMccp: true, allowGmcp: true });
  });

  it("drops a card with an empty host, and moves lastWorldId to the first remaining world", () => {
    const other = { ...publicWorld(), id: "other", name: "Other", host: "other.example.org" };
    const s = { ...base, worlds: [publicWorld(), other], lastWorldId: "veldrane3" };
    const out = collectSettings(s, valuesOf(s, { worlds: [card(s.worlds[0], { host: "  " }), card(other)] }));
    expect(out.worlds.map((w) => w.id)).toEqual(["other"]);
    expect(out.lastWorldId).toBe("other");
    expect(collectSettings(s, valuesOf(s, { worlds: [] })).lastWorldId).toBeNull();
  });

  it("keeps macros with a key and a command, the command trimmed", () => {
    const out = collectSettings(
      base,
      valuesOf(base, {
        macros: [
          { id: "m1", key: "F9", command: "  kill rato\n" },
          { id: "m2", key: "F10", command: "   " },
          { id: "m3", key: "", command: "look" },
        ],
      }),
    );
    expect(out.macros).toEqual([{ id: "m1", key: "F9", command: "kill rato" }]);
  });

  it.each([
    ["", ";"],
    ["  ", ";"],
    [" |", "|"],
    ["ab", "a"],
  ])("stacking separator %j is stored as %j", (typed, stored) => {
    expect(collectSettings(base, valuesOf(base, { stackChar: typed })).stackChar).toBe(stored);
  });

  it.each([
    ["7", 7],
    ["4.6", 5],
    ["-3", 0],
    ["99", 10],
    ["", 3],
    ["x", 3],
  ])("buffs shown %j is stored as %d", (typed, stored) => {
    expect(clampEffectsShown(typed)).toBe(stored);
  });

  it("takes the mode, the feature flags and the display controls", () => {
    const features = Object.fromEntries(FEATURE_FLAGS.map((f) => [f, f !== "automap"])) as Settings["veldranal"];
    const out = collectSettings(
      base,
      valuesOf(base, {
        veldranalMode: false,
        features,
        fontFamily: "Ubuntu Mono",
        fontSize: 13,
        antialias: "lcd",
        walkKeys: "ctrl-wasd",
        autoReconnect: 30,
      }),
    );
    expect(out.mode).toBe("simple");
    expect(out.veldranal.automap).toBe(false);
    expect(out.veldranal.chatPane).toBe(true);
    expect(out.fixedFont).toEqual({ family: "Ubuntu Mono", sizePt: 13 });
    expect(out).toMatchObject({ antialias: "lcd", walkKeys: "ctrl-wasd", autoReconnect: 30 });
  });

  it("returns a copy that shares nothing with the record it came from", () => {
    const out = collectSettings(base, valuesOf(base));
    out.worlds[0].name = "changed";
    out.chatPane.width = 1;
    expect(base.worlds[0].name).toBe("Veldrane3");
    expect(base.chatPane.width).toBe(440);
  });

  it("reads ports the way the card field gives them", () => {
    expect([portOf("23"), portOf(" "), portOf("abc")]).toEqual([23, 4000, 4000]);
  });
});
