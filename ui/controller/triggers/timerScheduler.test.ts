import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setOf, timer } from "./testItems";
import { TimerScheduler, firstDue, timerResult } from "./timerScheduler";
import type { TimerItem } from "./triggerSet";

const scope = { world: "w", character: null };
const S = 1000;
const T0 = new Date(2026, 5, 15, 12, 0, 0).getTime(); // local noon, a day without a clock change

function scheduled(...items: TimerItem[]): TimerScheduler {
  const s = new TimerScheduler();
  s.update(setOf(...items), T0, scope);
  return s;
}

describe("first due time", () => {
  it("interval 60 with offset 90 first fires 30 s after the start, then every 60 s", () => {
    const t = timer({ id: "a", interval: 60, offset: 90 });
    const s = scheduled(t);
    expect(s.dueAt("a")).toBe(T0 + 30 * S);
    expect(s.due(T0 + 30 * S, true)).toEqual([t]);
    expect(s.dueAt("a")).toBe(T0 + 90 * S);
  });

  it("without offset the first firing is one interval after the start", () => {
    expect(firstDue(timer({ interval: 60 }), T0, T0)).toBe(T0 + 60 * S);
  });

  it("an at time that has passed today is due tomorrow at that time", () => {
    const t = timer({ when: "at", at: 11 * 3600 + 30 * 60 });
    expect(firstDue(t, T0, T0)).toBe(new Date(2026, 5, 16, 11, 30, 0).getTime());
  });

  it("an at time later today is due today", () => {
    const t = timer({ when: "at", at: 13 * 3600 });
    expect(firstDue(t, T0, T0)).toBe(new Date(2026, 5, 15, 13, 0, 0).getTime());
  });
});

describe("TimerScheduler", () => {
  it("after an hour asleep a 60 s timer fires once and moves to the next future period", () => {
    const t = timer({ id: "a", interval: 60 });
    const s = scheduled(t);
    const wake = T0 + 3600 * S + 5 * S;
    expect(s.due(wake, true)).toEqual([t]);
    expect(s.due(wake, true)).toEqual([]);
    expect(s.dueAt("a")).toBe(T0 + 61 * 60 * S);
  });

  it("interval 0 is never scheduled; at timers and disabled groups as expected", () => {
    const set = {
      ...setOf(
        timer({ id: "zero", interval: 0 }),
        timer({ id: "at", when: "at", interval: 0 }),
        timer({ id: "grouped", group: "off" }),
      ),
      disabledGroups: ["off"],
    };
    const s = new TimerScheduler();
    s.update(set, T0, scope);
    expect([s.dueAt("zero"), s.dueAt("grouped")]).toEqual([null, null]);
    expect(s.dueAt("at")).not.toBeNull();
  });

  it("while disconnected only whileDisconnected timers count and fire; the others skip silently", () => {
    const quiet = timer({ id: "q", interval: 10 });
    const loud = timer({ id: "l", interval: 20, whileDisconnected: true });
    const s = scheduled(quiet, loud);
    expect(s.nextDue(true)).toBe(T0 + 10 * S);
    expect(s.nextDue(false)).toBe(T0 + 20 * S);
    expect(s.due(T0 + 20 * S, false)).toEqual([loud]);
    expect(s.dueAt("q")).toBe(T0 + 30 * S);
  });

  it("an edit that keeps the timing keeps the rhythm; a changed interval restarts", () => {
    const t = timer({ id: "a", interval: 60, send: "old" });
    const s = scheduled(t);
    s.update(setOf({ ...t, send: "new" }), T0 + 45 * S, scope);
    expect(s.dueAt("a")).toBe(T0 + 60 * S);
    s.update(setOf({ ...t, interval: 30 }), T0 + 45 * S, scope);
    expect(s.dueAt("a")).toBe(T0 + 75 * S);
  });

  it("reset restarts every timer or one timer from now; at timers keep their time", () => {
    const a = timer({ id: "a", interval: 60 });
    const b = timer({ id: "b", interval: 60 });
    const at = timer({ id: "at", when: "at", at: 13 * 3600 });
    const s = scheduled(a, b, at);
    s.reset(T0 + 10 * S, "b");
    expect([s.dueAt("a"), s.dueAt("b")]).toEqual([T0 + 60 * S, T0 + 70 * S]);
    s.reset(T0 + 20 * S);
    expect([s.dueAt("a"), s.dueAt("b"), s.dueAt("at")]).toEqual([T0 + 80 * S, T0 + 80 * S, T0 + 3600 * S]);
  });
});

describe("a timer's action result", () => {
  it("sends its lines as written, its sound and flash, never a gag", () => {
    const t = timer({ send: "a %1 %%\nb", sendTo: "command", sound: "beep", flash: true });
    expect(timerResult(t)).toEqual({
      omit: false,
      runs: null,
      sends: [
        { to: "command", text: "a %1 %%", item: t },
        { to: "command", text: "b", item: t },
      ],
      sounds: [{ sound: "beep", file: "", inactiveOnly: false }],
      flash: true,
      fired: [t],
    });
  });
});

describe("at timers follow the local wall clock", () => {
  let savedTz: string | undefined;
  beforeEach(() => {
    savedTz = process.env.TZ;
    process.env.TZ = "Europe/Lisbon";
  });
  afterEach(() => {
    if (savedTz === undefined) delete process.env.TZ;
    else process.env.TZ = savedTz;
  });

  it("across the spring clock change tomorrow's 11:00 is 22 hours after today's noon", () => {
    const now = new Date(2026, 2, 28, 12, 0, 0).getTime(); // the day before clocks go forward
    const due = firstDue(timer({ when: "at", at: 11 * 3600 }), now, now);
    expect(new Date(due).getHours()).toBe(11);
    expect((due - now) / 3_600_000).toBe(22);
  });
});
