import { describe, expect, it, vi } from "vitest";
import { FrameScheduler } from "./frames";

describe("FrameScheduler", () => {
  function make() {
    const pending: (() => void)[] = [];
    const s = new FrameScheduler((run) => pending.push(run));
    return { s, pending, frame: () => pending.splice(0).forEach((f) => f()) };
  }

  it("runs each job once per frame, the latest function of a key", () => {
    const { s, pending, frame } = make();
    const key = {};
    const a = vi.fn();
    const b = vi.fn();
    s.request(key, a);
    s.request(key, b);
    s.request({}, a);
    expect(pending).toHaveLength(1);
    frame();
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(1);
    frame();
    expect(b).toHaveBeenCalledTimes(1);
  });

  it("runs jobs asked for during the frame in the same frame, and survives a failing job", () => {
    const { s, pending, frame } = make();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const render = vi.fn();
    s.request({}, () => {
      throw new Error("broken panel");
    });
    s.request({}, () => s.request({}, render));
    frame();
    expect(render).toHaveBeenCalledTimes(1);
    expect(pending).toHaveLength(0);
  });

  it("leaves a job that keeps asking for itself to the next frame", () => {
    const { s, pending, frame } = make();
    const key = {};
    let runs = 0;
    const job = () => {
      runs++;
      s.request(key, job);
    };
    s.request(key, job);
    frame();
    expect(runs).toBe(4);
    expect(pending).toHaveLength(1);
    s.cancel(key);
    frame();
    expect(runs).toBe(4);
  });
});
