import { describe, expect, it, vi } from "vitest";
import { defaultSettings, publicWorld, type Settings } from "../settings/settings";
import type { SettingsResult } from "../settings/openSettings";
import { isSettingsShortcut, mergeKnownCharacters, SettingsPlace, type SettingsHost } from "./settingsPlace";
import type { TriggerRuntime } from "./triggers";

function host(state: "idle" | "connected" = "idle") {
  const log: string[] = [];
  let settings: Settings = { ...defaultSettings(false), knownCharacters: [{ world: "veldrane3", name: "Joao" }] };
  const h: SettingsHost = {
    settings: () => settings,
    adoptSettings: (s) => {
      log.push("adopt");
      settings = s;
    },
    triggers: { triggerSet: { version: 2, items: [], disabledGroups: [] } } as unknown as TriggerRuntime,
    version: () => "0.1.12",
    mac: false,
    where: () => ({ world: null, character: null }),
    applyDisplay: () => log.push("display"),
    notice: (template, values) => log.push(`notice ${template} ${JSON.stringify(values)}`),
    saveSettings: () => log.push("save settings"),
    fillWorlds: () => log.push("fill worlds"),
    reconfigureConnection: () => log.push("reconfigure"),
    setTriggers: () => log.push("set triggers"),
    saveTriggers: async () => log.push("save triggers"),
    reloadMap: async () => void log.push("reload map"),
    connectionState: () => state,
    connect: async () => void log.push("connect"),
    disconnectThenReconnect: () => log.push("disconnect, then reconnect"),
    focusInput: () => log.push("focus"),
  };
  return { h, log, current: () => settings };
}

describe("adopting a saved dialog", () => {
  const demo = { ...publicWorld(), id: "demo", host: "127.0.0.1" };
  const result = (over: Partial<SettingsResult> = {}): SettingsResult => ({
    settings: { ...defaultSettings(false), worlds: [publicWorld(), demo], knownCharacters: [{ world: "veldrane3", name: "JOAO" }, { world: "demo", name: "Tester" }] },
    passwords: { demo: "tester", veldrane3: null },
    ...over,
  });

  it("stores passwords first, then triggers, settings, and connects to the chosen world last", async () => {
    const { h, log, current } = host();
    const calls: unknown[] = [];
    const place = new SettingsPlace(h, async (cmd, args) => {
      calls.push([cmd, args]);
      log.push(cmd);
      return null;
    });
    await place.adopt(result({ connectTo: "demo", triggers: { version: 2, items: [], disabledGroups: [] } }));
    expect(calls).toEqual([
      ["set_world_password", { worldId: "demo", password: "tester" }],
      ["set_world_password", { worldId: "veldrane3", password: null }],
    ]);
    expect(log).toEqual([
      "set_world_password",
      "set_world_password",
      "set triggers",
      "save triggers",
      "display",
      "adopt",
      "save settings",
      "fill worlds",
      "reconfigure",
      "connect",
    ]);
    expect(current().lastWorldId).toBe("demo");
    expect(current().knownCharacters).toEqual([{ world: "veldrane3", name: "Joao" }, { world: "demo", name: "Tester" }]);
  });

  it("reports a password the store refused and still saves the rest", async () => {
    const { h, log } = host("connected");
    const place = new SettingsPlace(h, async (cmd) => {
      if (cmd === "set_world_password") throw "Platform secure storage failure: locked";
      return null;
    });
    await place.adopt(result({ connectTo: "demo" }));
    expect(log[0]).toBe('notice **Could not store password:** {error} {"error":"Platform secure storage failure: locked"}');
    expect(log).toContain("save settings");
    expect(log.at(-1)).toBe("disconnect, then reconnect");
  });

  it("ignores a connect request for a world that is gone", async () => {
    const { h, log } = host();
    await new SettingsPlace(h, async () => null).adopt(result({ connectTo: "nowhere", passwords: {} }));
    expect(log).not.toContain("connect");
  });

  it("opens one dialog at a time and refocuses the command line after it", async () => {
    const { h, log } = host();
    let close: (r: null) => void = () => undefined;
    const open = vi.fn(() => new Promise<null>((resolve) => (close = resolve)));
    const place = new SettingsPlace(h, async () => [], open);
    const first = place.edit("Worlds");
    await vi.waitFor(() => expect(open).toHaveBeenCalledTimes(1));
    await place.edit();
    expect(open).toHaveBeenCalledTimes(1);
    expect(open.mock.calls[0]).toEqual([expect.objectContaining({ tab: "Worlds", families: [] })]);
    close(null);
    await first;
    expect(log).toEqual(["focus"]);
  });
});

describe("small rules", () => {
  it("merges known characters without repeating a name in another case", () => {
    expect(mergeKnownCharacters([{ world: "a", name: "Joao" }], [{ world: "a", name: "JOAO" }, { world: "b", name: "Joao" }])).toEqual([
      { world: "a", name: "Joao" },
      { world: "b", name: "Joao" },
    ]);
  });

  it.each([
    [{ ctrlKey: true, code: "Comma", key: "," }, false, true],
    [{ ctrlKey: true, shiftKey: true, code: "Comma", key: "<" }, false, false],
    [{ metaKey: true, code: "Comma", key: "," }, true, true],
    [{ metaKey: true, code: "Comma", key: "," }, false, false],
  ])("shortcut %j (mac %s) opens settings: %s", (init, mac, opens) => {
    expect(isSettingsShortcut({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...init } as KeyboardEvent, mac)).toBe(opens);
  });
});
