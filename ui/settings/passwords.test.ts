import { describe, expect, it } from "vitest";
import { PasswordChanges } from "./passwords";

describe("the password change map", () => {
  const cases: [string, (p: PasswordChanges) => void, Record<string, string | null>][] = [
    ["untouched: nothing to do", () => undefined, {}],
    ["set", (p) => p.typed("a", "s3cret"), { a: "s3cret" }],
    ["changed twice: the last text wins", (p) => (p.typed("a", "one"), p.typed("a", "two")), { a: "two" }],
    ["typed then cleared: untouched", (p) => (p.typed("a", "one"), p.typed("a", "")), {}],
    ["forgotten", (p) => p.forget("a"), { a: null }],
    ["forgotten, typed, cleared: still forgotten", (p) => (p.forget("a"), p.typed("a", "x"), p.typed("a", "")), { a: null }],
    ["forgotten then a new one typed", (p) => (p.forget("a"), p.typed("a", "new")), { a: "new" }],
    ["world removed", (p) => (p.typed("a", "x"), p.removed("a")), { a: null }],
  ];
  it.each(cases)("%s", (_name, act, expected) => {
    const p = new PasswordChanges();
    act(p);
    expect(p.result(["a"], [])).toEqual(expected);
  });

  it("stores no password for a world that did not survive the save, and forgets a stored one", () => {
    const p = new PasswordChanges();
    p.typed("new-world-without-host", "x");
    expect(p.result(["a"], ["dropped"])).toEqual({ "new-world-without-host": null, dropped: null });
  });
});
