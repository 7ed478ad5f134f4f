import { describe, expect, it } from "vitest";
import { compilePattern, sendLines, substituteSend, validateItem } from "./pattern";
import { alias, timer, trigger } from "./testItems";

describe("wildcard patterns", () => {
  const cases: [string, string, string, boolean][] = [
    ["fixed start, star, fixed end: whole line", "You see * here.", "You see a sword here.", true],
    ["not a prefix of a longer line", "You see * here.", "You see a sword here. Twice", false],
    ["not a suffix of a longer line", "You see * here.", "Now You see a sword here.", false],
    ["dots are literal", "a.b", "axb", false],
    ["dots match themselves", "a.b", "a.b", true],
    ["parentheses and brackets are literal", "(hp:*) [ok]", "(hp:12) [ok]", true],
    ["plus, question mark, dollar, caret, pipe", "^a+b?$|c*", "^a+b?$|c whatever", true],
    ["backslash is literal", "C:\\*", "C:\\games", true],
    ["case matters by default", "hello", "HELLO", false],
  ];
  it.each(cases)("%s", (_name, match, line, expected) => {
    expect(compilePattern(trigger({ match })).test(line)).toBe(expected);
  });

  it("ignoreCase makes the pattern case-insensitive", () => {
    expect(compilePattern(trigger({ match: "hello *", ignoreCase: true })).test("HeLLo there")).toBe(true);
  });

  it("the star is a lazy capture group", () => {
    const m = compilePattern(trigger({ match: "* says *" })).exec("Bob says hi says he");
    expect([m?.[1], m?.[2]]).toEqual(["Bob", "hi says he"]);
  });
});

describe("send substitution", () => {
  const match = (re: RegExp, line: string) => re.exec(line)!;
  const oneGroup = match(/(\w+) arrives/g, "Bob arrives now");
  const cases: [string, string, string][] = [
    ["%1 is the first group", "wave %1", "wave Bob"],
    ["%0 is the whole match", "[%0]", "[Bob arrives]"],
    ["%5 past the groups stays literal", "say %5", "say %5"],
    ["%% is one percent sign", "100%%", "100%"],
    ["only one digit is read", "%12", "Bob2"],
    ["other percent signs are kept", "50% off %x", "50% off %x"],
    ["a trailing percent sign is kept", "ends %", "ends %"],
    ["an unknown group name stays literal", "%<who>", "%<who>"],
  ];
  it.each(cases)("%s", (_name, send, expected) => {
    expect(substituteSend(send, oneGroup)).toBe(expected);
  });

  it("named groups, empty when they did not take part", () => {
    const m = match(/(?<who>\w+) (?:arrives|(?<how>leaves))/g, "Ann arrives");
    expect(substituteSend("%<who>/%<how>/", m)).toBe("Ann//");
  });

  it("a group that did not take part is empty", () => {
    const m = match(/(a)|(b)/g, "b");
    expect(substituteSend("<%1><%2>", m)).toBe("<><b>");
  });

  it("splits at line feeds, CR LF as one break, empty lines kept", () => {
    expect(sendLines("one\r\ntwo\n\nthree")).toEqual(["one", "two", "", "three"]);
  });
});

describe("editor validation", () => {
  const cases: [string, Parameters<typeof validateItem>[0], string | null][] = [
    ["empty trigger match", trigger({ match: "" }), "The match text is empty."],
    ["empty alias match", alias({ match: "" }), "The match text is empty."],
    ["good wildcard", trigger({ match: "a(b" }), null],
    ["interval below 1", timer({ interval: 0.5 }), "The interval must be at least 1 second."],
    ["interval 1", timer({ interval: 1 }), null],
    ["an at timer ignores the interval", timer({ when: "at", interval: 0 }), null],
  ];
  it.each(cases)("%s", (_name, item, expected) => {
    expect(validateItem(item)).toBe(expected);
  });

  it("a regular expression that does not compile reports the compiler's message", () => {
    const message = validateItem(trigger({ match: "a(b", regexp: true }));
    let expected = "";
    try {
      new RegExp("a(b", "g");
    } catch (e) {
      expected = (e as Error).message;
    }
    expect(message).toBe(expected);
    expect(message).toMatch(/Unterminated group/);
  });
});
