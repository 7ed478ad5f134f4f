// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultTrigger, type TriggerSet } from "../controller/triggers";
import { openDialog, openSettings, type OpenSettingsArgs, type SettingsResult } from "./openSettings";
import { defaultSettings, publicWorld, type Settings } from "./settings";

const families = [{ name: "Veldrane Mono", sizes: [10, 12, 15] }, { name: "Ubuntu Mono" }, { name: "Courier New" }];

function start(over: Partial<OpenSettingsArgs> = {}, stored: string[] = ["veldrane3"]) {
  const settings: Settings = {
    ...defaultSettings(false),
    worlds: [publicWorld(), { ...publicWorld(), id: "demo", name: "Demo", host: "127.0.0.1" }],
    macros: [{ id: "m1", key: "F9", command: "kill rato" }],
  };
  const triggers: TriggerSet = { version: 2, items: [{ ...defaultTrigger(), id: "t1", match: "oi" }], disabledGroups: [] };
  const preview = vi.fn();
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    if (cmd === "has_world_password") {
      if (args?.worldId === "demo" && stored.includes("broken")) throw new Error("store unavailable");
      return stored.includes(String(args?.worldId));
    }
    return null;
  });
  const done = openSettings({
    settings,
    triggers,
    families,
    preview,
    version: "0.1.12",
    timers: { dueAt: () => null, fire: vi.fn(), reset: vi.fn() },
    scope: { world: null, character: null },
    invoke,
    previewFonts: () => new Promise(() => undefined),
    ...over,
  });
  return { settings, triggers, preview, invoke, done };
}

async function opened() {
  await vi.waitFor(() => expect(openDialog?.root.isConnected).toBe(true));
  return openDialog!;
}

const button = (text: string, root: ParentNode = document) =>
  [...root.querySelectorAll("button")].find((b) => b.textContent === text)!;
const labelled = (text: string, root: ParentNode = document) => {
  const label = [...root.querySelectorAll("label")].find((l) => l.textContent === text);
  if (!label) return undefined as unknown as HTMLInputElement;
  return (label.htmlFor ? document.getElementById(label.htmlFor) : label.querySelector("input")) as HTMLInputElement;
};
const type = (input: HTMLInputElement | HTMLTextAreaElement, text: string) => {
  input.value = text;
  input.dispatchEvent(new Event("input", { bubbles: true }));
  input.dispatchEvent(new Event("change", { bubbles: true }));
};
const choose = (select: HTMLSelectElement, value: string) => {
  select.value = value;
  select.dispatchEvent(new Event("change", { bubbles: true }));
};
const key = (target: EventTarget, init: KeyboardEventInit) =>
  target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));

afterEach(() => {
  document.querySelectorAll("dialog").forEach((d) => d.remove());
});

describe("the settings runner", () => {
  it("resolves null on Cancel and on Escape, previewing the settings it was opened with", async () => {
    for (const close of [() => button("Cancel").click(), () => key(document.querySelector("dialog")!, { key: "Escape" })]) {
      const t = start();
      const dialog = await opened();
      choose(dialog.root.querySelector<HTMLSelectElement>('[aria-label="Font size"]')!, "15");
      expect(t.preview).toHaveBeenLastCalledWith(expect.objectContaining({ fixedFont: { family: "Veldrane Mono", sizePt: 15 } }));
      close();
      expect(await t.done).toBeNull();
      expect(t.preview).toHaveBeenLastCalledWith(t.settings);
      expect(document.querySelector("dialog")).toBeNull();
    }
  });

  it("saves the collected settings and the password changes, and the triggers only when changed", async () => {
    const t = start();
    const dialog = await opened();
    dialog.showTab("Worlds");
    const cards = document.querySelectorAll<HTMLElement>(".world-card");
    const password = (card: HTMLElement) => card.querySelector<HTMLInputElement>('input[type="password"]')!;
    expect(password(cards[0]).placeholder).toBe("Saved — type to replace");
    expect(password(cards[1]).placeholder).toBe("Not saved");
    expect(button("Forget the saved password", cards[1]).hidden).toBe(true);
    type(password(cards[1]), "tester");
    button("Forget the saved password", cards[0]).click();
    expect(password(cards[0]).placeholder).toBe("Will be forgotten");
    button("Save and close").click();
    const result = (await t.done) as SettingsResult;
    expect(result.passwords).toEqual({ demo: "tester", veldrane3: null });
    expect(result.triggers).toBeUndefined();
    expect(result.settings.worlds.map((w) => w.id)).toEqual(["veldrane3", "demo"]);
    expect(JSON.stringify(result.settings)).not.toContain("tester");
  });

  it("treats a failed password question as no password", async () => {
    const t = start({}, ["broken"]);
    await opened();
    expect(document.querySelectorAll<HTMLInputElement>('input[type="password"]')[1].placeholder).toBe("Not saved");
    button("Cancel").click();
    await t.done;
  });

  it("adds, removes and connects to worlds from their cards", async () => {
    const t = start();
    const dialog = await opened();
    dialog.showTab("Worlds");
    button("Add world").click();
    const added = document.querySelectorAll<HTMLElement>(".world-card")[2];
    expect(document.activeElement).toBe(labelled("Name", added));
    type(labelled("Host", added), " mud.example.org ");
    type(added.querySelector<HTMLInputElement>('input[type="password"]')!, "s3");
    labelled("Use TLS", added).click();
    button("Remove", document.querySelectorAll<HTMLElement>(".world-card")[0]).click();
    button("Connect", added).click();
    const result = (await t.done) as SettingsResult;
    const world = result.settings.worlds[1];
    expect(world).toMatchObject({ name: "mud.example.org", host: "mud.example.org", port: 4000, charset: "auto", tls: true });
    expect(result.settings.worlds[0].tls).toBe(false);
    expect(result.connectTo).toBe(world.id);
    expect(result.passwords).toEqual({ veldrane3: null, [world.id]: "s3" });
    expect(result.settings.lastWorldId).toBe("demo");
  });

  it.each([
    ["on", true],
    ["off", false],
    ["auto", null],
  ])("stores screen reader support %s as %s", async (choice, stored) => {
    const t = start();
    await opened();
    const select = labelled("Screen reader support") as unknown as HTMLSelectElement;
    select.value = choice;
    select.dispatchEvent(new Event("change"));
    button("Save and close").click();
    const result = (await t.done) as SettingsResult;
    expect(result.settings.screenReader).toBe(stored);
  });

  it("returns the trigger set when the editor changed it", async () => {
    const t = start();
    const dialog = await opened();
    dialog.showTab("Triggers");
    const match = dialog.root.querySelector<HTMLInputElement>('[data-key="match"]')!;
    type(match, "Bem-vindo, *!");
    button("Save and close").click();
    const result = (await t.done) as SettingsResult;
    expect(result.triggers?.items[0]).toMatchObject({ match: "Bem-vindo, *!" });
    expect(t.triggers.items[0]).toMatchObject({ match: "oi" });
  });
});

describe("the dialog's controls", () => {
  it("switches tabs with the arrow keys and keeps Tab inside the dialog", async () => {
    const t = start();
    const dialog = await opened();
    const tabs = [...document.querySelectorAll<HTMLElement>('[role="tab"]')];
    expect(tabs.map((x) => x.textContent)).toEqual(["General", "Veldranal Mode", "Worlds", "Triggers", "Aliases", "Macros"]);
    key(tabs[0], { key: "ArrowLeft" });
    expect(dialog.selectedTab()).toBe("Macros");
    expect(document.activeElement).toBe(tabs[5]);
    button("Save and close").focus();
    key(button("Save and close"), { key: "Tab" });
    expect(document.activeElement).toBe(tabs[5]);
    key(tabs[5], { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(button("Save and close"));
    button("Cancel").click();
    await t.done;
  });

  it("labels every control", async () => {
    const t = start();
    const dialog = await opened();
    for (const tab of ["General", "Veldranal Mode", "Worlds", "Triggers", "Aliases", "Macros"]) {
      dialog.showTab(tab);
      const panel = document.querySelector<HTMLElement>('[role="tabpanel"]:not([hidden])')!;
      for (const control of panel.querySelectorAll<HTMLElement>("input, select, textarea, button")) {
        if (control.closest("[hidden]")) continue;
        const name =
          control.getAttribute("aria-label") ||
          (control.id && document.querySelector(`label[for="${control.id}"]`)?.textContent) ||
          control.closest("label")?.textContent ||
          control.textContent ||
          control.title;
        expect(name?.trim(), `${tab}: ${control.outerHTML.slice(0, 80)}`).toBeTruthy();
      }
    }
    button("Cancel").click();
    await t.done;
  });

  it("disables the features with the mode off, timestamps without the chat pane, buffs without effects", async () => {
    const t = start();
    const dialog = await opened();
    const box = (text: string) => labelled(text);
    box("Show chat messages in a floating pane").click();
    expect(box("Show timestamp before each chat line").disabled).toBe(true);
    box("Show spell effects and bonus timers as icons").click();
    expect(labelled("Buffs shown").disabled).toBe(true);
    box("Veldranal Mode").click();
    expect([...dialog.features.values()].every((b) => b.disabled)).toBe(true);
    const buffs = labelled("Buffs shown");
    type(buffs, "42");
    expect(buffs.value).toBe("10");
    button("Save and close").click();
    const result = (await t.done) as SettingsResult;
    expect(result.settings).toMatchObject({ mode: "simple", effectsShown: 10 });
    expect(result.settings.veldranal).toMatchObject({ chatPane: false, effectsOverlay: false });
  });

  it("sets the rendering for the chosen family and offers its sizes", async () => {
    const t = start();
    const dialog = await opened();
    const family = labelled("Font") as unknown as HTMLSelectElement;
    const size = dialog.root.querySelector<HTMLSelectElement>('[aria-label="Font size"]')!;
    const aa = labelled("Anti-aliasing") as unknown as HTMLSelectElement;
    expect([...size.options].map((o) => o.textContent)).toEqual(["10 pt", "12 pt", "15 pt"]);
    expect(aa.disabled).toBe(true);
    choose(size, "15");
    choose(family, "Ubuntu Mono");
    expect(size.value).toBe("14");
    expect(aa.value).toBe("lcd");
    expect(aa.disabled).toBe(false);
    choose(family, "Courier New");
    expect(aa.value).toBe("off");
    button("Cancel").click();
    await t.done;
  });

  it("captures macro keys, refusing reserved, unusable and taken ones", async () => {
    const t = start();
    const dialog = await opened();
    dialog.showTab("Macros");
    button("Add macro").click();
    const rows = document.querySelectorAll<HTMLElement>(".macro-row");
    const row = rows[1];
    const keyButton = row.querySelector<HTMLButtonElement>("button.key")!;
    const error = () => row.querySelector(".error")!.textContent;
    expect(keyButton.textContent).toBe("Press a key…");
    key(keyButton, { code: "KeyA", key: "a" });
    expect(error()).toBe("A is taken: it types text.");
    key(keyButton, { code: "ControlLeft", key: "Control", ctrlKey: true });
    expect(error()).toBe("A is taken: it types text.");
    key(keyButton, { code: "F9", key: "F9" });
    expect(error()).toBe("F9 already runs another macro.");
    key(keyButton, { code: "KeyK", key: "k", ctrlKey: true, shiftKey: true });
    expect(keyButton.textContent).toBe("Ctrl+Shift+K");
    expect(document.activeElement).toBe(row.querySelector("textarea"));
    keyButton.click();
    key(keyButton, { code: "Escape", key: "Escape" });
    expect(keyButton.textContent).toBe("Ctrl+Shift+K");
    expect(openDialog).not.toBeNull();
    type(row.querySelector("textarea")!, "  cast 'armor'\n");

    dialog.showTab("General");
    const walking = labelled("Walking keys") as unknown as HTMLSelectElement;
    choose(walking, "off");
    dialog.showTab("Macros");
    button("Add macro").click();
    const bare = document.querySelectorAll<HTMLElement>(".macro-row")[2];
    key(bare.querySelector("button.key")!, { code: "Numpad8", key: "8" });
    expect(bare.querySelector("button.key")!.textContent).toBe("Num 8");
    choose(walking, "numpad");
    expect(bare.querySelector(".error")!.textContent).toBe("Num 8 is taken: it walks with Num Lock off (Walking keys in General). Pick another key.");

    button("Save and close").click();
    const result = (await t.done) as SettingsResult;
    expect(result.settings.macros).toEqual([
      { id: "m1", key: "F9", command: "kill rato" },
      { id: expect.stringMatching(/^m[0-9a-z]{8}$/), key: "Ctrl+Shift+KeyK", command: "cast 'armor'" },
    ]);
    expect(result.settings.walkKeys).toBe("numpad");
  });

  it("switches the split scrollback", async () => {
    const t = start({ settings: { ...defaultSettings(false), splitScrollback: false } });
    await opened();
    labelled("Keep the newest lines in view while scrolled back").click();
    expect(t.preview).toHaveBeenLastCalledWith(expect.objectContaining({ splitScrollback: true }));
    button("Save and close").click();
    expect(((await t.done) as SettingsResult).settings.splitScrollback).toBe(true);
  });

  it("keeps Import / Export out of sight until its actions exist", async () => {
    const t = start();
    await opened();
    expect(button("Import / Export").hidden).toBe(true);
    button("Cancel").click();
    await t.done;
  });
});
