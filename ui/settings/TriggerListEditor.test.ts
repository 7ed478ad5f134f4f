// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultAlias, defaultTimer, defaultTrigger, type TriggerItem, type TriggerSet, type TriggerSetItem } from "../controller/triggers";
import { TriggerListEditor, type TimerHooks } from "./TriggerListEditor";

const hooks = (due: Record<string, number> = {}): TimerHooks => ({
  dueAt: (id) => due[id] ?? null,
  fire: vi.fn(),
  reset: vi.fn(),
});

function make(items: TriggerSetItem[], mode: "triggers" | "aliases" = "triggers", timers = hooks(), now = 0) {
  const set: TriggerSet = { version: 2, items, disabledGroups: [] };
  const host = document.createElement("section");
  document.body.replaceChildren(host);
  const editor = new TriggerListEditor(
    set,
    timers,
    { worlds: [{ id: "w1", name: "Veldrane3" }, { id: "w2", name: "Demo" }], characters: [], here: { world: "w1", character: null } },
    mode,
    { invoke: vi.fn(async () => null), now: () => now },
    host,
  );
  const changes = vi.fn();
  editor.onChange = changes;
  return { set, editor, changes };
}

const names = (e: TriggerListEditor) => [...e.list.querySelectorAll(".tle-name")].map((n) => n.textContent);
const fieldOf = (e: TriggerListEditor, key: string) => e.editor.querySelector<HTMLInputElement>(`[data-key="${key}"]`)!;
const type = (input: HTMLInputElement | HTMLTextAreaElement, text: string) => {
  input.value = text;
  input.dispatchEvent(new Event("input", { bubbles: true }));
};
const item = (id: string, fields: Partial<TriggerItem> = {}): TriggerItem => ({ ...defaultTrigger(), id, match: id, ...fields });

afterEach(() => document.body.replaceChildren());

describe("the list", () => {
  it("shows only its own kinds, in the set's order, and the empty hints", () => {
    const { editor } = make([item("a"), { ...defaultAlias(), id: "al", match: "oi" }, { ...defaultTimer(), id: "t", interval: 90 }]);
    expect(names(editor)).toEqual(["a", "Every 1m 30s"]);
    expect(make([], "aliases").editor.list.textContent).toBe("Nothing here yet. New adds an alias.");
    expect(make([], "triggers").editor.list.textContent).toBe("Nothing here yet. New adds a trigger or a timer.");
  });

  it("filters on the search box and on a world chip", () => {
    const { editor } = make([item("* DIZ *"), item("b", { world: "w2" }), item("c", { world: "w1" })]);
    editor.filter.value = "  diz ";
    editor.filter.dispatchEvent(new Event("input"));
    expect(names(editor)).toEqual(["* DIZ *"]);
    editor.filter.value = "";
    editor.filter.dispatchEvent(new Event("input"));
    const chips = [...editor.worldChips.querySelectorAll("button")];
    expect(chips.map((c) => c.textContent)).toEqual(["All", "Veldrane3", "Demo"]);
    chips[2].click();
    expect(names(editor)).toEqual(["b"]);
  });

  it("shows timer countdowns", () => {
    const { editor } = make([{ ...defaultTimer(), id: "t" } as TriggerSetItem], "triggers", hooks({ t: 61_200 }));
    expect(editor.list.querySelector(".tle-countdown")!.textContent).toBe("1:02");
  });

  it("moves the selected item with Alt+Arrow keys, keeping hidden kinds in place", () => {
    const { set, editor, changes } = make([item("a"), { ...defaultAlias(), id: "al" }, item("b"), item("c")]);
    const pick = () => editor.list.querySelector<HTMLButtonElement>(".tle-row.selected .tle-pick")!;
    pick().dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", altKey: true, bubbles: true }));
    expect(set.items.map((i) => i.id)).toEqual(["al", "b", "a", "c"]);
    pick().dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", altKey: true, bubbles: true }));
    expect(set.items.map((i) => i.id)).toEqual(["al", "b", "c", "a"]);
    expect(changes).toHaveBeenCalled();
    pick().dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true }));
    expect(editor.selected?.id).toBe("c");
  });

  it("drops a dragged row before or after the row it lands on, by which half it lands on", () => {
    const { set, editor, changes } = make([item("a"), item("b"), item("c")]);
    const row = (id: string) => editor.list.querySelector<HTMLElement>(`[data-id="${id}"]`)!;
    const drag = (from: string, to: string, clientY: number) => {
      row(to).getBoundingClientRect = () => ({ top: 100, height: 20, bottom: 120, left: 0, right: 100, width: 100, x: 0, y: 100, toJSON: () => ({}) });
      row(from).dispatchEvent(new Event("dragstart", { bubbles: true }));
      const drop = new Event("drop", { bubbles: true, cancelable: true });
      Object.assign(drop, { clientY });
      row(to).dispatchEvent(drop);
    };
    drag("a", "c", 115);
    expect(set.items.map((i) => i.id)).toEqual(["b", "c", "a"]);
    drag("a", "b", 105);
    expect(set.items.map((i) => i.id)).toEqual(["a", "b", "c"]);
    expect(names(editor)).toEqual(["a", "b", "c"]);
    expect(changes).toHaveBeenCalledTimes(2);
  });

  it("deletes and selects what now holds the position, or the last one, or nothing", () => {
    const { editor } = make([item("a"), item("b"), item("c")]);
    editor.select(editor.set.items[2]);
    editor.remove.click();
    expect(editor.selected?.id).toBe("b");
    editor.select(editor.set.items[0]);
    editor.remove.click();
    expect(editor.selected?.id).toBe("b");
    editor.remove.click();
    expect(editor.selected).toBeNull();
    expect(editor.remove.disabled && editor.duplicate.disabled).toBe(true);
    expect(editor.list.textContent).toContain("Nothing here yet");
  });

  it("inserts new and duplicated items after the selected one", () => {
    const { set, editor } = make([item("a"), item("b")]);
    editor.duplicate.click();
    expect(set.items.map((i) => (i as TriggerItem).match)).toEqual(["a", "a", "b"]);
    expect(set.items[1].id).not.toBe("a");
    editor.insert({ ...defaultTimer(), id: "t" });
    expect(set.items.map((i) => i.id).indexOf("t")).toBe(2);
    expect(document.activeElement).toBe(fieldOf(editor, "name"));
  });

  it("empties the switched-off groups on collect and returns a copy", () => {
    const { set, editor } = make([item("a", { group: "g" })]);
    set.disabledGroups = ["g"];
    editor.refresh();
    expect(editor.list.querySelector(".tle-row.off")).not.toBeNull();
    const out = editor.collect();
    expect(out.disabledGroups).toEqual([]);
    (out.items[0] as TriggerItem).match = "changed";
    expect((set.items[0] as TriggerItem).match).toBe("a");
  });
});

describe("the form", () => {
  it("validates the match as the player types", () => {
    const { editor } = make([item("a")]);
    const match = fieldOf(editor, "match");
    const error = match.parentElement!.querySelector(".error")!;
    type(match, "");
    expect(error.textContent).toBe("");
    expect(editor.list.querySelector(".tle-name")!.classList.contains("invalid")).toBe(true);
    const regexp = [...editor.editor.querySelectorAll("label")].find((l) => l.textContent === "Regular expression")!.querySelector("input")!;
    regexp.click();
    type(match, "(");
    expect(error.textContent).toMatch(/regular expression|unterminated|group/i);
    type(match, "(ok)");
    expect(error.textContent).toBe("");
    expect(editor.list.querySelector(".tle-name")!.textContent).toBe("(ok)");
  });

  it("marks a timer with interval 0 and says why", () => {
    const { editor } = make([{ ...defaultTimer(), id: "t" } as TriggerSetItem]);
    const [h, m, s] = [...editor.editor.querySelectorAll<HTMLInputElement>('.duration input')].slice(0, 3);
    type(h, "0");
    type(m, "0");
    type(s, "-4");
    expect(editor.editor.textContent).toContain("The interval must be at least 1 second.");
    expect(editor.list.querySelector(".tle-name.invalid")).not.toBeNull();
    type(s, "5");
    expect(editor.editor.textContent).not.toContain("The interval must be");
    expect(editor.set.items[0]).toMatchObject({ interval: 5 });
  });

  it("tries a pasted line and shows the captures", () => {
    const { editor } = make([item("t", { match: "* diz a você '*'" })]);
    type(fieldOf(editor, "try"), "Joao diz a você 'oi'");
    expect([...editor.editor.querySelectorAll(".tle-try > div")].map((d) => d.textContent)).toEqual(["Matches.", "%1 = Joao", "%2 = oi"]);
    type(fieldOf(editor, "send"), "responder %1");
    expect(editor.editor.querySelector(".tle-try")!.textContent).toContain("Sends: responder Joao");
  });

  it("stores the group trimmed and clears the character when the world changes", () => {
    const { set, editor } = make([item("a", { world: "w1", character: "Joao" })]);
    type(fieldOf(editor, "group"), "  Combate ");
    expect(set.items[0].group).toBe("Combate");
    const world = editor.editor.querySelector<HTMLSelectElement>('[data-key="world"]')!;
    world.value = "w2";
    world.dispatchEvent(new Event("change"));
    expect(set.items[0]).toMatchObject({ world: "w2", character: "" });
    world.value = "";
    world.dispatchEvent(new Event("change"));
    expect(editor.editor.querySelector<HTMLSelectElement>('[data-key="character"]')!.disabled).toBe(true);
  });

  it("explains when a timer will run", () => {
    const timers = hooks();
    const t = { ...defaultTimer(), id: "t", world: "w2" } as TriggerSetItem;
    const { editor } = make([t], "triggers", timers);
    const status = () => editor.editor.querySelector(".tle-status")!.textContent;
    expect(status()).toBe("Runs only on Demo.");
    t.world = "w1";
    editor.refresh();
    expect(status()).toBe("Starts when you save.");
    t.enabled = false;
    editor.refresh();
    expect(status()).toBe("Switched off.");
    const fire = [...editor.editor.querySelectorAll("button")].find((b) => b.textContent === "Fire now")!;
    fire.click();
    expect(timers.fire).toHaveBeenCalledWith(expect.objectContaining({ id: "t" }));
  });

  it("picks a sound file through pick_sound and keeps the old one on cancel", async () => {
    const { set, editor } = make([item("a", { sound: "file" })]);
    const invoke = vi.fn().mockResolvedValueOnce("/home/p/sons/alerta.ogg").mockResolvedValueOnce(null);
    (editor as unknown as { services: { invoke: typeof invoke } }).services.invoke = invoke;
    const choose = () => [...editor.editor.querySelectorAll("button")].find((b) => b.textContent === "Choose…")!;
    choose().click();
    await vi.waitFor(() => expect(editor.editor.querySelector(".file-name")!.textContent).toBe("alerta.ogg"));
    choose().click();
    await Promise.resolve();
    expect(set.items[0]).toMatchObject({ soundFile: "/home/p/sons/alerta.ogg" });
    expect(invoke).toHaveBeenCalledWith("pick_sound");
  });
});
