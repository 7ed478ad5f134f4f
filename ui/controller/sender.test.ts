import { describe, expect, it } from "vitest";
import { LineSender } from "./sender";

/** A fake core whose `send_lines` calls stay open until the test settles them. */
function fakeCore() {
  const calls: { id: number; lines: string[]; settle: (err?: string) => void }[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const invoke = (cmd: string, args?: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => {
      expect(cmd).toBe("send_lines");
      inFlight++;
      maxInFlight = Math.max(maxInFlight, inFlight);
      calls.push({
        id: args!.id as number,
        lines: [...(args!.lines as string[])],
        settle: (err) => {
          inFlight--;
          if (err) reject(err);
          else resolve(null);
        },
      });
    });
  return { invoke, calls, maxInFlight: () => maxInFlight };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("LineSender", () => {
  it("sends the lines of one pass of the event loop in one call, in order", async () => {
    const core = fakeCore();
    const sender = new LineSender(core.invoke);
    sender.send(1, "a");
    sender.send(1, "b");
    sender.send(1, "");
    await tick();
    expect(core.calls.map((c) => [c.id, c.lines])).toEqual([[1, ["a", "b", ""]]]);
  });

  it("collects lines behind an open call into one further call", async () => {
    const core = fakeCore();
    const sender = new LineSender(core.invoke);
    const first = sender.send(1, "one");
    await tick();
    const later = [sender.send(1, "two")];
    await tick();
    later.push(sender.send(1, "three"));
    await tick();
    later.push(sender.send(1, "four"));
    await tick();
    expect(core.calls).toHaveLength(1);
    core.calls[0].settle();
    await first;
    await tick();
    expect(core.calls.map((c) => c.lines)).toEqual([["one"], ["two", "three", "four"]]);
    core.calls[1].settle();
    await Promise.all(later);
    expect(core.maxInFlight()).toBe(1);
  });

  it("keeps one batch per connection and the order of submission between them", async () => {
    const core = fakeCore();
    const sender = new LineSender(core.invoke);
    sender.send(1, "a");
    sender.send(2, "x");
    sender.send(1, "b");
    await tick();
    core.calls[0].settle();
    await tick();
    expect(core.calls.map((c) => [c.id, c.lines])).toEqual([
      [1, ["a", "b"]],
      [2, ["x"]],
    ]);
  });

  it("rejects the lines of a failed batch and still sends the next", async () => {
    const core = fakeCore();
    const sender = new LineSender(core.invoke);
    const failed = sender.send(1, "a");
    await tick();
    const next = sender.send(1, "b");
    core.calls[0].settle("not connected");
    await expect(failed).rejects.toBe("not connected");
    await tick();
    expect(core.calls[1].lines).toEqual(["b"]);
    core.calls[1].settle();
    await expect(next).resolves.toBeUndefined();
  });
});
