// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultAlias, defaultTimer, defaultTrigger, type TriggerSet } from "../controller/triggers/triggerSet";
import { defaultSettings, type World } from "../settings/settings";
import { chooseListExport, chooseListImport } from "./chooseDialogs";
import type { FileAccess } from "./fileAccess";
import { runListExport, runListImport, type TransferDeps } from "./transfer";
import { decodeListBytes, readTriggerList, writeTriggerList } from "./triggerList";

const world = (id: string, name: string): World => ({ ...defaultSettings(false).worlds[0], id, name, host: `${id}.example` });
const WORLDS = [world("w1", "First World"), world("w2", "Zé Mud")];
const dialog = () => document.querySelector("dialog.file-modal") as HTMLDialogElement;
const button = (text: string) => [...dialog().querySelectorAll("button")].find((b) => b.textContent === text)!;
const text = () => dialog().textContent ?? "";

function set(): TriggerSet {
  return {
    version: 2,
    disabledGroups: [],
    items: [
      { ...defaultTrigger(), id: "ta", match: "a", world: "w2" },
      { ...defaultAlias(), id: "tb", match: "b" },
      { ...defaultTimer(), id: "tc", world: "w2" },
    ],
  };
}

afterEach(() => document.body.replaceChildren());

describe("the list export dialog", () => {
  it("preselects the first world an item is limited to and sums up the selection", async () => {
    const result = chooseListExport(set(), WORLDS, { world: null, character: null });
    const select = dialog().querySelector("select")!;
    expect(select.value).toBe("w2");
    expect(text()).toContain("Exports 1 trigger, 1 alias and 1 timer.");
    const boxes = [...dialog().querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
    select.value = "";
    select.dispatchEvent(new Event("change"));
    expect(boxes[0].closest("div")!.hidden).toBe(true);
    expect(text()).toContain("Exports 1 alias.");
    boxes[2].checked = false;
    boxes[2].dispatchEvent(new Event("change"));
    expect(text()).toContain("Nothing to export with these choices.");
    expect(button("Export…").disabled).toBe(true);
    button("Cancel").click();
    await expect(result).resolves.toBeNull();
  });
});

describe("the list import dialog", () => {
  it("names the file's contents, preselects by the file name's slug and lists what was switched off", async () => {
    const read = readTriggerList(
      '<triggers><trigger match="x" enabled="y" send_to="12"><send>s</send></trigger><trigger match="y"/></triggers>',
    );
    const result = chooseListImport(read, "veldrane.ze-mud.triggers", WORLDS, { world: "w1", character: null });
    expect(dialog().querySelector("h2")!.textContent).toBe('"veldrane.ze-mud.triggers" has 2 triggers.');
    expect(dialog().querySelector("label")!.textContent).toBe("Apply to");
    expect(dialog().querySelector("select")!.value).toBe("w2");
    expect(text()).toContain("Brought in switched off, as this client can't run them as written (1):x: sends to a script");
    button("Import").click();
    await expect(result).resolves.toBe("w2");
  });
});

describe("the list runners", () => {
  function deps(files: Partial<FileAccess>) {
    const toasts: [string, string][] = [];
    const d: TransferDeps = {
      invoke: vi.fn(async () => null),
      version: "1",
      preview: () => {},
      scope: () => ({ world: "w2", character: null }),
      toast: (t, k) => toasts.push([t, k]),
      files: files as FileAccess,
      now: () => new Date(0),
    };
    return { d, toasts };
  }
  const settings = () => ({ ...defaultSettings(false), worlds: WORLDS });

  it("exports the chosen items under the world's slug", async () => {
    const saved: [Uint8Array, string][] = [];
    const t = deps({ listExport: async (bytes, name) => (saved.push([bytes, name]), `/tmp/${name}`) });
    const running = runListExport(t.d, set(), WORLDS, settings);
    button("Export…").click();
    await running;
    expect(saved[0][1]).toBe("veldrane.ze-mud.triggers");
    expect(readTriggerList(decodeListBytes(saved[0][0])).items.map((i) => i.id)).toEqual(["ta", "tb", "tc"]);
    expect(t.toasts).toEqual([["Exported to /tmp/veldrane.ze-mud.triggers", "info"]]);
  });

  it.each([
    ["not XML", "{}", "This file has no triggers, aliases or timers."],
    ["an empty container", "<aliases></aliases>", '"x.mct" has no triggers, aliases or timers.'],
  ])("refuses %s with a toast", async (_, content, message) => {
    const t = deps({ listImport: async () => ["x.mct", new TextEncoder().encode(content)] });
    await expect(runListImport(t.d, set(), WORLDS, settings)).resolves.toBeNull();
    expect(t.toasts).toEqual([[message, "error"]]);
  });

  it("merges an import and says how many were replaced", async () => {
    const bytes = writeTriggerList(set().items, new Date(0));
    const t = deps({ listImport: async () => ["veldrane.ze-mud.triggers", bytes] });
    const running = runListImport(t.d, set(), WORLDS, settings);
    await vi.waitFor(() => expect(dialog()).not.toBeNull());
    expect(dialog().querySelector("label")!.textContent).toBe("Its world's items go to");
    button("Import").click();
    const merged = await running;
    expect(merged!.items.map((i) => i.id)).toEqual(["ta", "tb", "tc"]);
    expect(t.toasts).toEqual([["Imported 1 trigger, 1 alias and 1 timer (3 replaced). Save to keep them.", "info"]]);
  });
});
