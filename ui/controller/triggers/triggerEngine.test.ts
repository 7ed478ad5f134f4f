import { describe, expect, it } from "vitest";
import type { StyledRun } from "./actionResult";
import { anyScope, plain, setOf, trigger } from "./testItems";
import { MAX_LINE_UNITS, TriggerEngine } from "./triggerEngine";
import type { TriggerItem } from "./triggerSet";

const engine = (...items: TriggerItem[]) => new TriggerEngine(setOf(...items), anyScope);

describe("TriggerEngine matching", () => {
  it("a wildcard trigger fires on a whole line and %1 gives what the star covered", () => {
    const result = engine(trigger({ match: "Bob says *.", send: "say hi %1" })).process(plain("Bob says hello there."));
    expect(result?.sends.map((s) => [s.to, s.text])).toEqual([["game", "say hi hello there"]]);
    expect(result?.runs).toBeNull();
    expect(result?.omit).toBe(false);
  });

  it("does not fire on part of a line", () => {
    expect(engine(trigger({ match: "Bob says *.", send: "x" })).process(plain("Then Bob says hi."))).toBeNull();
  });

  it("a send of several lines becomes several sends; sendTo is kept", () => {
    const result = engine(trigger({ match: "go", send: "a\nb\r\n", sendTo: "note" })).process(plain("go"));
    expect(result?.sends.map((s) => [s.to, s.text])).toEqual([
      ["note", "a"],
      ["note", "b"],
      ["note", ""],
    ]);
  });

  it("skips triggers that do not compile, are empty, disabled or of another world", () => {
    const e = new TriggerEngine(
      setOf(
        trigger({ match: "(", regexp: true }),
        trigger({ match: "" }),
        trigger({ match: "x", enabled: false }),
        trigger({ match: "x", world: "elsewhere" }),
        trigger({ match: "x" }),
      ),
      { world: "here", character: null },
    );
    expect(e.size).toBe(1);
  });

  it("regular expressions find every match; a zero-length pattern ends", () => {
    const hits = engine(trigger({ match: "o", regexp: true, fg: 0xff0000 })).process(plain("foo boo"));
    expect(hits?.runs?.filter((r) => r.style.fg === 0xff0000).length).toBe(4);
    const empty = engine(trigger({ match: "x*", regexp: true, send: "[%0]" })).process(plain("abc"));
    expect(empty?.sends[0].text).toBe("[]");
  });

  it("lines longer than the bound are not matched", () => {
    const e = engine(trigger({ match: "*", send: "x" }));
    expect(e.process(plain("a".repeat(MAX_LINE_UNITS)))).not.toBeNull();
    expect(e.process(plain("a".repeat(MAX_LINE_UNITS + 1)))).toBeNull();
  });

  it("positions are UTF-16 units for surrogate pairs", () => {
    const runs: StyledRun[] = [
      { text: "😀a", style: {} },
      { text: "bc", style: { bold: true } },
    ];
    const result = engine(trigger({ match: "ab", regexp: true, fg: 1 })).process(runs);
    expect(result?.runs).toEqual([
      { text: "😀", style: {} },
      { text: "a", style: { fg: 1 } },
      { text: "b", style: { bold: true, fg: 1 } },
      { text: "c", style: { bold: true } },
    ]);
  });
});

describe("TriggerEngine evaluation order", () => {
  const first = (fields: Partial<TriggerItem> = {}) =>
    trigger({ match: "the * orc", send: "kill %1", fg: 0xff0000, ...fields });
  const second = trigger({ match: "orc", regexp: true, send: "flee", bold: true, bg: 0x0000ff });
  const line = plain("the big orc");

  it("without keepEvaluating only the first firing trigger acts", () => {
    const result = engine(first(), second).process(line);
    expect(result?.fired.length).toBe(1);
    expect(result?.sends.map((s) => s.text)).toEqual(["kill big"]);
  });

  it("with keepEvaluating both act, sends in list order, the second's restyle on top", () => {
    const result = engine(first({ keepEvaluating: true }), second).process(line);
    expect(result?.sends.map((s) => s.text)).toEqual(["kill big", "flee"]);
    expect(result?.runs).toEqual([
      { text: "the big ", style: { fg: 0xff0000 } },
      { text: "orc", style: { fg: 0xff0000, bold: true, bg: 0x0000ff } },
    ]);
  });

  it("a trigger that does not fire does not stop the evaluation", () => {
    const result = engine(trigger({ match: "nothing" }), second).process(line);
    expect(result?.sends.map((s) => s.text)).toEqual(["flee"]);
  });

  it("gag, sounds and flash are collected", () => {
    const result = engine(
      trigger({ match: "*", omit: true, sound: "file", soundFile: "/x.wav", soundInactiveOnly: true, keepEvaluating: true }),
      trigger({ match: "*", sound: "beep", flash: true }),
    ).process(line);
    expect(result?.omit).toBe(true);
    expect(result?.flash).toBe(true);
    expect(result?.sounds).toEqual([
      { sound: "file", file: "/x.wav", inactiveOnly: true },
      { sound: "beep", file: "", inactiveOnly: false },
    ]);
  });
});

describe("TriggerEngine restyling", () => {
  const runs: StyledRun[] = [
    { text: "HP: ", style: { fg: 0x00c000 } },
    { text: "120", style: { fg: 0xffffff, bold: true } },
    { text: " ok", style: {} },
  ];
  it.each<[string, Partial<TriggerItem>, StyledRun[]]>([
    [
      "a match across runs cuts them, attributes are only added",
      { match: ": 12", regexp: true, italic: true },
      [
        { text: "HP", style: { fg: 0x00c000 } },
        { text: ": ", style: { fg: 0x00c000, italic: true } },
        { text: "12", style: { fg: 0xffffff, bold: true, italic: true } },
        { text: "0", style: { fg: 0xffffff, bold: true } },
        { text: " ok", style: {} },
      ],
    ],
    [
      "styleLine restyles every run",
      { match: "12", regexp: true, styleLine: true, bg: 0x0000c0 },
      [
        { text: "HP: ", style: { fg: 0x00c000, bg: 0x0000c0 } },
        { text: "120", style: { fg: 0xffffff, bold: true, bg: 0x0000c0 } },
        { text: " ok", style: { bg: 0x0000c0 } },
      ],
    ],
  ])("%s", (_name, fields, expected) => {
    const result = engine(trigger(fields)).process(runs);
    expect(result?.runs).toEqual(expected);
    expect(result?.runs?.map((r) => r.text).join("")).toBe("HP: 120 ok");
    expect(runs[1].style).toEqual({ fg: 0xffffff, bold: true });
  });
});

describe("TriggerEngine colour tests", () => {
  const red: StyledRun[] = [
    { text: "You are ", style: {} },
    { text: "burning", style: { fg: 0xff0000 } },
  ];
  const grey: StyledRun[] = [{ text: "You are burning", style: {} }];
  const onBlue: StyledRun[] = [{ text: "burning", style: { bg: 0x0000c0 } }];

  it.each<[string, Partial<TriggerItem>, StyledRun[], boolean]>([
    ["red text passes matchFg red", { matchFg: 0xff0000 }, red, true],
    ["the same text in grey does not", { matchFg: 0xff0000 }, grey, false],
    ["a run without foreground counts as 0xC0C0C0", { matchFg: 0xc0c0c0 }, grey, true],
    ["a run without background counts as black", { matchBg: 0x000000 }, red, true],
    ["background must match too", { matchBg: 0x000000 }, onBlue, false],
    ["both colours", { matchFg: 0xc0c0c0, matchBg: 0x0000c0 }, onBlue, true],
  ])("%s", (_name, fields, runs, fires) => {
    const result = engine(trigger({ match: "burning", regexp: true, send: "x", ...fields })).process(runs);
    expect(result !== null).toBe(fires);
  });

  it("only matches that pass are restyled and the first passing match fills the send", () => {
    const runs: StyledRun[] = [
      { text: "orc ", style: {} },
      { text: "orc", style: { fg: 0xff0000 } },
    ];
    const result = engine(trigger({ match: "orc", regexp: true, matchFg: 0xff0000, underline: true, send: "%0@" })).process(runs);
    expect(result?.runs).toEqual([
      { text: "orc ", style: {} },
      { text: "orc", style: { fg: 0xff0000, underline: true } },
    ]);
    expect(result?.sends[0].text).toBe("orc@");
  });

  it("looks at the line as received, not at earlier restyling", () => {
    const result = engine(
      trigger({ match: "burning", regexp: true, fg: 0xff0000, keepEvaluating: true }),
      trigger({ match: "burning", regexp: true, matchFg: 0xff0000, send: "second" }),
    ).process(grey);
    expect(result?.fired.length).toBe(1);
  });
});

describe("send-rate guard", () => {
  it("the 21st send within a second is too many, counted across firings", () => {
    const e = engine(trigger({ match: "x" }));
    const item = trigger({});
    const answers = Array.from({ length: 21 }, (_, i) => e.countSends(item, 1, 1000 + i * 10));
    expect(answers.indexOf(true)).toBe(20);
  });

  it("sends 1000 ms old no longer count; items are counted apart", () => {
    const e = engine();
    const a = trigger({});
    const b = trigger({});
    expect(e.countSends(a, 20, 0)).toBe(false);
    expect(e.countSends(b, 20, 500)).toBe(false);
    expect(e.countSends(a, 20, 1000)).toBe(false);
    expect(e.countSends(a, 1, 1999)).toBe(true);
  });

  it("one firing of 21 lines is too many", () => {
    expect(engine().countSends(trigger({}), 21, 0)).toBe(true);
  });
});

describe("TriggerEngine over a line's text", () => {
  const runs: StyledRun[] = [
    { text: "the big ", style: { fg: 0x00c000 } },
    { text: "orc", style: { fg: 0xff0000 } },
  ];
  it.each<[string, Partial<TriggerItem>, number]>([
    ["a plain trigger never asks for the runs", { match: "the * orc", send: "kill %1" }, 0],
    ["a trigger that matches nothing does not either", { match: "troll", fg: 1 }, 0],
    ["a colour test asks once", { match: "orc", regexp: true, matchFg: 0xff0000, send: "x" }, 1],
    ["a restyle asks once", { match: "orc", regexp: true, bold: true }, 1],
  ])("%s, and fires as over the runs", (_name, fields, asked) => {
    let calls = 0;
    const e = engine(trigger(fields));
    const result = e.processText("the big orc", () => (calls++, runs));
    expect(calls).toBe(asked);
    expect(result).toEqual(e.process(runs));
  });
});
