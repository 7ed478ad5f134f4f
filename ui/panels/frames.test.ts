import { describe, expect, it, vi } from "vitest";
import { FrameScheduler, pacedFrames } from "./frames";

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

  it("paces its frames: a lone change shows in the next frame, a stream of them once per interval", () => {
    let now = 1_000;
    const frames: (() => void)[] = [];
    const timers: { at: number; run: () => void }[] = [];
    const schedule = pacedFrames(
      40,
      (run) => frames.push(run),
      () => now,
      (run, ms) => timers.push({ at: now + ms, run }),
    );
    const s = new FrameScheduler(schedule);
    const render = vi.fn();
    const advance = (to: number) => {
      now = to;
      for (const t of timers.splice(0)) if (t.at <= now) t.run();
      else timers.push(t);
      frames.splice(0).forEach((f) => f());
    };
    s.request({}, render);
    advance(1_016);
    expect(render).toHaveBeenCalledTimes(1);
    // Asked again 16 ms after that pass: it waits until 40 ms after it.
    s.request({}, render);
    advance(1_032);
    expect(render).toHaveBeenCalledTimes(1);
    advance(1_056);
    expect(render).toHaveBeenCalledTimes(2);
    // After a quiet spell the next change goes straight to the next frame.
    s.request({}, render);
    advance(2_000);
    expect(render).toHaveBeenCalledTimes(3);
  });
});
