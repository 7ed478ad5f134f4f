import { describe, expect, it } from "vitest";
import { defaultAlias, defaultTimer, defaultTrigger, type TriggerSet } from "../controller/triggers";
import { formatCountdown, moveItem, passesFilter, scopeLabel, tryLine } from "./triggerEditorRules";

const worlds = [{ id: "w1", name: "Veldrane3" }];

describe("countdowns", () => {
  it.each([
    [61_200, "1:02"],
    [3_600_000, "1:00:00"],
    [3_599_001, "1:00:00"],
    [59_000, "0:59"],
    [0, "0:00"],
    [-5_000, "0:00"],
    [36_061_000, "10:01:01"],
  ])("%d ms reads %s", (ms, text) => expect(formatCountdown(ms)).toBe(text));
});

describe("the filter and the scope", () => {
  it("finds a trigger whose match contains the filter in any case, and looks at every field", () => {
    const t = { ...defaultTrigger(), match: "* DIZ a você *" };
    expect(passesFilter(t, "diz", worlds)).toBe(true);
    expect(passesFilter({ ...defaultTrigger(), group: "Combate" }, "comb", worlds)).toBe(true);
    expect(passesFilter({ ...defaultTrigger(), world: "w1" }, "veldrane", worlds)).toBe(true);
    expect(passesFilter({ ...defaultTimer(), interval: 90 }, "every 1m 30s", worlds)).toBe(true);
    expect(passesFilter(t, "grita", worlds)).toBe(false);
  });

  it.each([
    [{}, "everywhere"],
    [{ world: "w1" }, "on Veldrane3"],
    [{ world: "w1", character: "Joao" }, "as Joao on Veldrane3"],
    [{ world: "gone" }, "on gone"],
  ])("scope of %j is %s", (fields, label) => expect(scopeLabel({ ...defaultAlias(), ...fields }, worlds)).toBe(label));
});

describe("reordering", () => {
  const set = (): TriggerSet => ({
    version: 2,
    items: ["a", "b", "c", "d"].map((id) => ({ ...defaultTrigger(), id })),
    disabledGroups: [],
  });
  const order = (s: TriggerSet) => s.items.map((i) => i.id).join("");
  it.each([
    ["a", "c", false, "bacd"],
    ["a", "c", true, "bcad"],
    ["d", "a", false, "dabc"],
    ["d", "b", true, "abdc"],
    ["b", "b", true, "abcd"],
    ["x", "b", true, "abcd"],
  ])("moving %s %s %s gives %s", (moving, target, after, expected) => {
    const s = set();
    moveItem(s, moving, target, after as boolean);
    expect(order(s)).toBe(expected);
  });
});

describe("trying a line", () => {
  const trigger = (fields: Partial<ReturnType<typeof defaultTrigger>>) => ({ ...defaultTrigger(), ...fields });

  it("shows the captures, the send and the hiding of a wildcard match", () => {
    const t = trigger({ match: "* diz a você '*'", send: "responder %1 Já volto.\nsorrir", omit: true });
    expect(tryLine(t, "Joao diz a você 'oi'").text).toEqual([
      "Matches.",
      "%1 = Joao",
      "%2 = oi",
      "Sends: responder Joao Já volto. ⏎ sorrir",
      "Hides the line.",
    ]);
  });

  it("names the named groups and shows how a restyled line looks", () => {
    const t = trigger({ match: "(?<quem>\\w+) chega", regexp: true, fg: 0xff0000 });
    const out = tryLine(t, "Maria chega do norte.");
    expect(out.text).toEqual(["Matches.", "%1 = Maria", "%<quem> = Maria"]);
    expect(out.look).toEqual([
      { text: "Maria chega", style: { fg: 0xff0000 } },
      { text: " do norte.", style: {} },
    ]);
  });

  it.each([
    ["empty line", trigger({ match: "x" }), "", []],
    ["broken pattern", trigger({ match: "(", regexp: true }), "(", ["Fix the match first."]],
    ["empty match", trigger({ match: "" }), "x", ["Fix the match first."]],
    ["no match", trigger({ match: "abc" }), "xyz", ["No match."]],
    [
      "colour condition",
      trigger({ match: "abc", matchFg: 0xff0000 }),
      "abc",
      ["No match. (The test line has no colors: only-in-color triggers need the real line.)"],
    ],
  ])("%s", (_name, t, line, text) => expect(tryLine(t, line).text).toEqual(text));

  it("tries switched-off and scoped triggers as if they applied", () => {
    const t = trigger({ match: "oi", enabled: false, world: "w1", character: "Joao", group: "g" });
    expect(tryLine(t, "oi").text).toEqual(["Matches."]);
  });
});
