import { describe, expect, it } from "vitest";
import type { OutputEvent } from "./events";
import { SinkRegistry, type OutputSink } from "./sinks";

const sink = () => {
  const got: OutputEvent[] = [];
  const s: OutputSink = { apply: (e) => got.push(e), relayout: () => undefined, setFonts: () => undefined };
  return { s, got };
};

describe("SinkRegistry", () => {
  it("sends unknown and absent sink names to main, and never forgets main", () => {
    const reg = new SinkRegistry();
    const main = sink();
    const other = sink();
    reg.register("main", main.s);
    reg.register("side", other.s);
    const ev = { sink: "x", t: "break" };
    reg.dispatch("nowhere", ev);
    reg.dispatch(undefined, ev);
    reg.dispatch("side", ev);
    reg.unregister("main");
    reg.unregister("side");
    reg.dispatch("side", ev);
    expect(main.got).toHaveLength(3);
    expect(other.got).toHaveLength(1);
    expect(reg.all()).toEqual([main.s]);
  });
});
