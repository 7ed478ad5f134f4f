import { describe, expect, it } from "vitest";
import { AliasEngine } from "./aliasEngine";
import { alias, setOf } from "./testItems";
import type { AliasItem } from "./triggerSet";

const engine = (...items: AliasItem[]) => new AliasEngine(setOf(...items), { world: "w", character: null });

describe("AliasEngine", () => {
  it("expands a wildcard alias, ignoring case by default", () => {
    const result = engine(alias({ match: "gg *", send: "get %1\nget all from %1" })).process("GG corpse");
    expect(result?.sends.map((s) => [s.to, s.text])).toEqual([
      ["game", "get corpse"],
      ["game", "get all from corpse"],
    ]);
  });

  it("only the first match in the line counts", () => {
    const result = engine(alias({ match: "(\\d+)", regexp: true, send: "n=%1" })).process("a 12 b 34");
    expect(result?.sends[0].text).toBe("n=12");
  });

  it("stops after the first matching alias unless it keeps evaluating", () => {
    const a = alias({ match: "k *", send: "kill %1" });
    const b = alias({ match: "k", regexp: true, send: "second", sendTo: "note" });
    expect(engine(a, b).process("k orc")?.sends.map((s) => s.text)).toEqual(["kill orc"]);
    const keep = { ...a, keepEvaluating: true };
    expect(engine(keep, b).process("k orc")?.sends.map((s) => s.text)).toEqual(["kill orc", "second"]);
  });

  it("an empty send swallows the line; no match gives null", () => {
    const e = engine(alias({ match: "quiet" }));
    expect(e.process("quiet")).toEqual({ sends: [], fired: [expect.objectContaining({ match: "quiet" })] });
    expect(e.process("loud")).toBeNull();
  });

  it("counts compiled aliases of this scope only", () => {
    expect(engine(alias({ match: "a" }), alias({ match: "b", world: "other" }), alias({ match: "" })).size).toBe(1);
  });
});
