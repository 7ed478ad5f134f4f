// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultTrigger, emptyTriggerSet, type TriggerItem, type TriggerSet } from "../controller/triggers/triggerSet";
import { defaultSettings, type Settings, type World } from "../settings/settings";
import {
  buildExport,
  exportFileName,
  mergeImportedSettings,
  mergeImportedTriggers,
  NEWER_EXPORT,
  NOT_AN_EXPORT,
  prettyJson,
  readExport,
  writeImportedMaps,
} from "./exportFile";
import { chooseImportSections } from "./chooseDialogs";
import type { FileAccess } from "./fileAccess";
import { runExportAll, runImportAll, type TransferDeps } from "./transfer";

const NOW = new Date(Date.UTC(2026, 2, 5, 23, 59, 58, 7));
const world = (id: string, name = id): World => ({ ...defaultSettings(false).worlds[0], id, name, host: `${id}.example` });

function settingsWith(worlds: World[], extra: Partial<Settings> = {}): Settings {
  return { ...defaultSettings(false), worlds, lastWorldId: worlds[0]?.id ?? null, ...extra };
}

function triggerSet(...ids: string[]): TriggerSet {
  return { version: 2, items: ids.map((id) => ({ ...defaultTrigger(), id, match: id })), disabledGroups: [] };
}

describe("readExport", () => {
  const good = () => JSON.parse(prettyJson(buildExport(settingsWith([world("a")]), triggerSet("t1"), "1.2.3", NOW)));

  it("round-trips our own export", () => {
    const file = good();
    expect(file).toMatchObject({ format: "veldrane-client-export", version: 1, exportedAt: "2026-03-05T23:59:58.007Z", app: "1.2.3" });
    expect(exportFileName(NOW)).toBe("veldrane-client-2026-03-05.veldrane");
    const read = readExport(file, false);
    expect(read.unknown).toEqual([]);
    expect(read.settings).toEqual(settingsWith([world("a")]));
    expect(read.triggers).toEqual(triggerSet("t1"));
    expect(read.maps).toBeUndefined();
  });

  it.each([
    ["a list", [], NOT_AN_EXPORT],
    ["another format", { format: "x", version: 1, sections: {} }, NOT_AN_EXPORT],
    ["sections not an object", { format: "veldrane-client-export", version: 1, sections: [] }, NOT_AN_EXPORT],
    ["a newer version", { format: "veldrane-client-export", version: 2, sections: {} }, NEWER_EXPORT],
    ["no version", { format: "veldrane-client-export", sections: {} }, NEWER_EXPORT],
  ])("refuses %s", (_, file, text) => {
    expect(() => readExport(file, false)).toThrow(text);
  });

  it("keeps good map keys only, drops empty and unusable sections, lists unknown ones", () => {
    const read = readExport(
      {
        format: "veldrane-client-export",
        version: 1,
        sections: {
          zeta: 1,
          settings: { version: 7 },
          triggers: { version: 2, items: [] },
          maps: { "veldrane3/../x": {}, "../etc/passwd": {}, "w/Zé": {}, "veldrane3/Ana_2": { rooms: [] } },
          alpha: {},
        },
      },
      false,
    );
    expect(read).toEqual({ unknown: ["zeta", "alpha"], maps: { "veldrane3/Ana_2": { rooms: [] } } });
  });
});

describe("merging an import", () => {
  it("takes the imported settings but merges worlds and known characters", () => {
    const current = settingsWith([world("a", "Mine A"), world("b")], {
      lastWorldId: "b",
      bell: false,
      knownCharacters: [{ world: "a", name: "Ana" }],
    });
    const imported = settingsWith([world("a", "Theirs A"), world("c")], {
      lastWorldId: "zzz",
      bell: true,
      knownCharacters: [{ world: "a", name: "ANA" }, { world: "c", name: "Bo" }],
    });
    const merged = mergeImportedSettings(current, imported);
    expect(merged.worlds.map((w) => [w.id, w.name])).toEqual([["a", "Theirs A"], ["c", "c"], ["b", "b"]]);
    expect(merged.bell).toBe(true);
    expect(merged.lastWorldId).toBe("b");
    expect(merged.knownCharacters).toEqual([{ world: "a", name: "Ana" }, { world: "c", name: "Bo" }]);
    expect(mergeImportedSettings(current, { ...imported, lastWorldId: "c" }).lastWorldId).toBe("c");
  });

  it("puts imported items first and keeps the player's others", () => {
    const current = { ...triggerSet("t1", "t2"), disabledGroups: ["x", "y"] };
    const imported = { ...triggerSet("t2", "t3"), disabledGroups: ["y", "z"] };
    (imported.items[0] as TriggerItem).match = "theirs";
    const merged = mergeImportedTriggers(current, imported);
    expect(merged.items.map((i) => [i.id, (i as TriggerItem).match])).toEqual([["t2", "theirs"], ["t3", "t3"], ["t1", "t1"]]);
    expect(merged.disabledGroups).toEqual(["x", "y", "z"]);
  });

  it("writes maps under world and character and stops at the first failure", async () => {
    const calls: unknown[] = [];
    const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
      calls.push(args);
      if (args?.character === "bad") throw new Error("disk full");
      return null;
    });
    await expect(writeImportedMaps(invoke, { "w1/Ana": { a: 1 }, "w1/bad": {}, "w2/Bo": {} })).rejects.toThrow("disk full");
    expect(calls).toEqual([{ world: "w1", character: "Ana", map: { a: 1 } }, { world: "w1", character: "bad", map: {} }]);
  });
});

describe("the import dialog", () => {
  afterEach(() => document.body.replaceChildren());
  const dialog = () => document.querySelector("dialog.file-modal") as HTMLDialogElement;
  const button = (text: string) => [...dialog().querySelectorAll("button")].find((b) => b.textContent === text)!;

  it("offers each present section, all checked, and Import only while one is", async () => {
    const read = readExport(
      {
        format: "veldrane-client-export",
        version: 1,
        sections: { settings: settingsWith([]), triggers: triggerSet("t1", "t2"), maps: { "w/Ana": {} }, notes: {} },
      },
      false,
    );
    const result = chooseImportSections(read);
    expect(dialog().querySelector("h2")!.textContent).toBe("Import from this file:");
    expect(dialog().getAttribute("aria-labelledby")).toBe(dialog().querySelector("h2")!.id);
    expect([...dialog().querySelectorAll("label")].map((l) => l.textContent)).toEqual([
      "Settings and worlds",
      "Triggers, timers and aliases (2)",
      "Maps (1 character)",
    ]);
    expect(dialog().textContent).toContain("Skipped, needs a newer client: notes.");
    const boxes = [...dialog().querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
    for (const box of boxes) {
      box.checked = false;
      box.dispatchEvent(new Event("change"));
    }
    expect(button("Import").disabled).toBe(true);
    boxes[2].checked = true;
    boxes[2].dispatchEvent(new Event("change"));
    button("Import").click();
    await expect(result).resolves.toEqual({ settings: false, triggers: false, maps: true });
  });

  it("says when nothing can be imported, and Escape cancels", async () => {
    const result = chooseImportSections({ unknown: [], exportedAt: "2026-03-05T10:00:00.000Z" });
    expect(dialog().querySelector("h2")!.textContent).toMatch(/^Import from this file \(exported .+\):$/);
    expect(dialog().textContent).toContain("Nothing in this file can be imported by this version.");
    expect(button("Import").disabled).toBe(true);
    dialog().dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    await expect(result).resolves.toBeNull();
  });
});

describe("the runners", () => {
  afterEach(() => document.body.replaceChildren());

  function deps(access: Partial<FileAccess>, invoke = vi.fn(async () => null as unknown)) {
    const toasts: [string, string][] = [];
    const previews: Settings[] = [];
    const d: TransferDeps = {
      invoke,
      version: "9.9.9",
      preview: (s) => previews.push(s),
      scope: () => ({ world: null, character: null }),
      toast: (text, kind) => toasts.push([text, kind]),
      files: access as FileAccess,
      now: () => NOW,
    };
    return { d, toasts, previews };
  }

  it("exports with the proposed name and says where, or why not", async () => {
    const written: [unknown, string][] = [];
    const ok = deps({ exportAll: async (file, name) => (written.push([file, name]), "/home/p/x.veldrane") });
    await runExportAll(ok.d, settingsWith([]), emptyTriggerSet());
    expect(written[0][1]).toBe("veldrane-client-2026-03-05.veldrane");
    expect(ok.toasts).toEqual([["Settings exported to /home/p/x.veldrane", "info"]]);
    const cancelled = deps({ exportAll: async () => null });
    await runExportAll(cancelled.d, settingsWith([]), emptyTriggerSet());
    expect(cancelled.toasts).toEqual([]);
    const failed = deps({ exportAll: async () => Promise.reject(new Error("read-only")) });
    await runExportAll(failed.d, settingsWith([]), emptyTriggerSet());
    expect(failed.toasts).toEqual([["Export failed: read-only", "error"]]);
  });

  it.each([
    ["a parse error", () => Promise.reject(new Error("not an Veldrane Client export: bad at line 1, column 2")), "not an Veldrane Client export: bad at line 1, column 2"],
    ["a file that is not an export", async () => ({ hello: 1 }), NOT_AN_EXPORT],
    ["a newer export", async () => ({ format: "veldrane-client-export", version: 3, sections: {} }), NEWER_EXPORT],
  ])("an import of %s shows a toast and changes nothing", async (_, importPick, text) => {
    const t = deps({ importPick });
    await expect(runImportAll(t.d, settingsWith([]), emptyTriggerSet(), false)).resolves.toBeNull();
    expect(t.toasts).toEqual([[text, "error"]]);
    expect(t.previews).toEqual([]);
  });

  it("imports the chosen sections, previews, and names them", async () => {
    const file = buildExport(settingsWith([world("x")]), triggerSet("t9"), "1", NOW);
    file.sections.maps = { "x/Ana": { rooms: [] } };
    const invoke = vi.fn(async () => null as unknown);
    const t = deps({ importPick: async () => JSON.parse(prettyJson(file)) }, invoke);
    const current = settingsWith([world("a")]);
    const running = runImportAll(t.d, current, triggerSet("t1"), false);
    await vi.waitFor(() => expect(document.querySelector("dialog.file-modal")).not.toBeNull());
    [...document.querySelectorAll("button")].find((b) => b.textContent === "Import")!.click();
    const result = (await running)!;
    expect(result.settings.worlds.map((w) => w.id)).toEqual(["x", "a"]);
    expect(result.triggers!.items.map((i) => i.id)).toEqual(["t9", "t1"]);
    expect(result.mapsImported).toBe(true);
    expect(invoke).toHaveBeenCalledWith("save_map", { world: "x", character: "Ana", map: { rooms: [] } });
    expect(t.previews).toEqual([result.settings]);
    expect(t.toasts).toEqual([["Settings, triggers and maps imported", "info"]]);
  });

  it("uses the core's file dialogs in the desktop window", async () => {
    (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { veldrane: { postMessage() {} } } };
    try {
      const invoke = vi.fn(async () => "/home/p/out.veldrane" as unknown);
      const t = deps({}, invoke);
      delete t.d.files;
      await runExportAll(t.d, settingsWith([]), triggerSet("t1"));
      expect(invoke).toHaveBeenCalledWith("export_all", {
        export: buildExport(settingsWith([]), triggerSet("t1"), "9.9.9", NOW),
        fileName: "veldrane-client-2026-03-05.veldrane",
      });
      expect(t.toasts).toEqual([["Settings exported to /home/p/out.veldrane", "info"]]);
    } finally {
      delete (window as unknown as { webkit?: unknown }).webkit;
    }
  });

  it("stops with a toast when a map cannot be written", async () => {
    const file = buildExport(settingsWith([]), emptyTriggerSet(), "1", NOW);
    file.sections.maps = { "x/Ana": {} };
    const invoke = vi.fn(async (cmd: string) => {
      if (cmd === "save_map") throw new Error("invalid map name: x/Ana");
      return null;
    });
    const t = deps({ importPick: async () => file }, invoke as never);
    const running = runImportAll(t.d, settingsWith([]), triggerSet("a"), false);
    await vi.waitFor(() => expect(document.querySelector("dialog.file-modal")).not.toBeNull());
    [...document.querySelectorAll("button")].find((b) => b.textContent === "Import")!.click();
    await expect(running).resolves.toBeNull();
    expect(t.toasts).toEqual([["Import failed: invalid map name: x/Ana", "error"]]);
    expect(t.previews).toEqual([]);
  });
});
