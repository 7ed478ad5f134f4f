import { describe, expect, it } from "vitest";
import { anyScope, setOf, timer, trigger } from "./testItems";
import {
  displayName,
  formatDuration,
  formatTimeOfDay,
  itemActive,
  newItemId,
  normaliseTriggerSet,
  type TriggerSetItem,
} from "./triggerSet";

describe("normalising a stored set", () => {
  it("a version 1 file with triggers loads as version 2 with the same items", () => {
    const stored = {
      version: 1,
      triggers: [
        { id: "t00000001", match: "a *", send: "b" },
        { id: "t00000002", kind: "timer", interval: 5 },
        { id: "t00000003", kind: "alias", match: "x" },
        { id: "t00000004", kind: "macro", match: "y" },
        "not an object",
        null,
        [1, 2],
      ],
    };
    const set = normaliseTriggerSet(stored)!;
    expect(set.version).toBe(2);
    expect(set.disabledGroups).toEqual([]);
    expect(set.items.map((i) => [i.id, i.kind])).toEqual([
      ["t00000001", "trigger"],
      ["t00000002", "timer"],
      ["t00000003", "alias"],
      ["t00000004", "trigger"],
    ]);
    expect(set.items[0]).toMatchObject({ match: "a *", send: "b", enabled: true, sendTo: "game", ignoreCase: false });
    expect(set.items[1]).toMatchObject({ when: "every", interval: 5, offset: 0, oneShot: false });
    expect(set.items[2]).toMatchObject({ ignoreCase: true, keepEvaluating: false });
  });

  it("keeps unknown fields and the stored groups", () => {
    const set = normaliseTriggerSet({
      version: 2,
      items: [{ kind: "trigger", match: "a", future: { x: 1 } }],
      disabledGroups: ["combat", 7, "travel"],
    })!;
    expect((set.items[0] as unknown as Record<string, unknown>).future).toEqual({ x: 1 });
    expect(set.disabledGroups).toEqual(["combat", "travel"]);
  });

  it("gives items without an id a fresh one", () => {
    const set = normaliseTriggerSet({ version: 2, items: [{ match: "a" }] })!;
    expect(set.items[0].id).toMatch(/^t[0-9a-z]{8}$/);
  });

  it("a field of the wrong type falls back to its default", () => {
    const set = normaliseTriggerSet({
      version: 2,
      items: [{ match: 42, sendTo: "elsewhere", fg: "red", matchFg: 0xff0000, enabled: "yes" }],
    })!;
    expect(set.items[0]).toMatchObject({ match: "", sendTo: "game", fg: null, matchFg: 0xff0000, enabled: true });
  });

  const unusable: [string, unknown][] = [
    ["null", null],
    ["a list", []],
    ["unknown version", { version: 3, items: [] }],
    ["no version", { items: [] }],
    ["items not a list", { version: 2, items: {} }],
    ["version 1 without triggers", { version: 1 }],
  ];
  it.each(unusable)("%s is unusable", (_name, value) => {
    expect(normaliseTriggerSet(value)).toBeNull();
  });

  it("an empty version 2 set without items is usable", () => {
    expect(normaliseTriggerSet({ version: 2 })).toEqual({ version: 2, items: [], disabledGroups: [] });
  });
});

describe("display names", () => {
  const cases: [string, TriggerSetItem, string][] = [
    ["the name wins", trigger({ name: "Heal", match: "x" }), "Heal"],
    ["else the match text", trigger({ match: "You are hungry." }), "You are hungry."],
    ["else new and the kind", trigger({}), "(new trigger)"],
    ["every timer", timer({ interval: 3725 }), "Every 1h 2m 5s"],
    ["every timer of whole minutes", timer({ interval: 120 }), "Every 2m"],
    ["at timer", timer({ when: "at", at: 3661 }), "At 01:01:01"],
  ];
  it.each(cases)("%s", (_name, item, expected) => expect(displayName(item)).toBe(expected));

  it("durations and times of day", () => {
    expect([formatDuration(0), formatDuration(59), formatDuration(3600), formatDuration(90.7)]).toEqual([
      "0s",
      "59s",
      "1h",
      "1m 30s",
    ]);
    expect([formatTimeOfDay(0), formatTimeOfDay(86399), formatTimeOfDay(90000)]).toEqual([
      "00:00:00",
      "23:59:59",
      "01:00:00",
    ]);
  });

  it("ids are t and eight base-36 characters, and differ", () => {
    const ids = new Set(Array.from({ length: 50 }, newItemId));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^t[0-9a-z]{8}$/);
  });
});

describe("active items", () => {
  const set = { ...setOf(), disabledGroups: ["off"] };
  const cases: [string, Partial<TriggerSetItem>, { world: string | null; character: string | null }, boolean][] = [
    ["plain item everywhere", {}, anyScope, true],
    ["disabled", { enabled: false }, anyScope, false],
    ["group disabled", { group: "off" }, anyScope, false],
    ["other group", { group: "on" }, anyScope, true],
    ["world scoped, other world", { world: "w1" }, { world: "w2", character: null }, false],
    ["world scoped, same world", { world: "w1" }, { world: "w1", character: null }, true],
    ["character scoped, character unknown", { character: "Zed" }, { world: "w1", character: null }, false],
    ["character scoped, any letter case", { character: "Zed" }, { world: "w1", character: "zED" }, true],
    ["character scoped, other character", { character: "Zed" }, { world: "w1", character: "Ann" }, false],
  ];
  it.each(cases)("%s", (_name, fields, scope, expected) => {
    expect(itemActive(trigger(fields as never), set, scope)).toBe(expected);
  });
});
