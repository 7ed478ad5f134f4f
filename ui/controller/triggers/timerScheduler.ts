// Schedules the player's timers on the wall clock. It only answers what is due; the controller
// keeps the one wake-up timer and fires what `due` returns.

import { emptyResult, type ActionResult } from "./actionResult";
import { sendLines } from "./pattern";
import { itemActive, type TimerItem, type TriggerScope, type TriggerSet } from "./triggerSet";

interface Scheduled {
  timer: TimerItem;
  /** Identifies the timing; while it stays the same an edited timer keeps its rhythm. */
  key: string;
  start: number;
  due: number;
}

function timingKey(t: TimerItem): string {
  return [t.when, t.interval, t.offset, t.at].join("|");
}

function schedulable(t: TimerItem): boolean {
  return t.when === "at" || t.interval >= 1;
}

/**
 * The first due time not before `now` for a timer that started at `start` (wall-clock ms).
 * `at` timers are placed in local time, so a daylight-saving change moves them with the clock.
 */
export function firstDue(t: TimerItem, start: number, now: number): number {
  if (t.when === "at") {
    const day = new Date(now);
    const at = Math.floor(t.at);
    const on = (offsetDays: number) =>
      new Date(
        day.getFullYear(),
        day.getMonth(),
        day.getDate() + offsetDays,
        Math.floor(at / 3600),
        Math.floor((at % 3600) / 60),
        at % 60,
      ).getTime();
    const today = on(0);
    return today >= now ? today : on(1);
  }
  const period = t.interval * 1000;
  const phase = (((t.offset * 1000) % period) + period) % period;
  const first = start + (phase === 0 ? period : phase);
  if (first >= now) return first;
  return first + Math.ceil((now - first) / period) * period;
}

/** What a timer does when it fires: its send lines as written, its sound, its flash. */
export function timerResult(t: TimerItem): ActionResult {
  const result = emptyResult();
  result.fired.push(t);
  if (t.send) {
    for (const text of sendLines(t.send)) result.sends.push({ to: t.sendTo, text, item: t });
  }
  if (t.sound !== "none") {
    result.sounds.push({ sound: t.sound, file: t.soundFile, inactiveOnly: t.soundInactiveOnly });
  }
  result.flash = t.flash;
  return result;
}

export class TimerScheduler {
  private scheduled = new Map<string, Scheduled>();

  /** Recomputes the schedule after a rebuild; unchanged timings keep their start and due time. */
  update(set: TriggerSet, now: number, scope: TriggerScope): void {
    const next = new Map<string, Scheduled>();
    for (const item of set.items) {
      if (item.kind !== "timer" || !itemActive(item, set, scope) || !schedulable(item)) continue;
      const key = timingKey(item);
      const old = this.scheduled.get(item.id);
      if (old && old.key === key) next.set(item.id, { ...old, timer: item });
      else next.set(item.id, { timer: item, key, start: now, due: firstDue(item, now, now) });
    }
    this.scheduled = next;
  }

  /** Restarts from `now` every `every` timer (on connect), or the one timer with `id`. */
  reset(now: number, id?: string): void {
    for (const entry of this.scheduled.values()) {
      if (id === undefined ? entry.timer.when !== "every" : entry.timer.id !== id) continue;
      entry.start = now;
      entry.due = firstDue(entry.timer, now, now);
    }
  }

  /** The next due time of a timer, or null when it is not scheduled. */
  dueAt(id: string): number | null {
    return this.scheduled.get(id)?.due ?? null;
  }

  /** The earliest due time; while not connected only timers that run disconnected count. */
  nextDue(connected: boolean): number | null {
    let earliest: number | null = null;
    for (const entry of this.scheduled.values()) {
      if (!connected && !entry.timer.whileDisconnected) continue;
      if (earliest === null || entry.due < earliest) earliest = entry.due;
    }
    return earliest;
  }

  /**
   * The timers to fire now. Every timer that is due moves on to its next time strictly in the
   * future, so periods missed while the computer slept are skipped, not caught up.
   */
  due(now: number, connected: boolean): TimerItem[] {
    const fire: TimerItem[] = [];
    for (const entry of this.scheduled.values()) {
      if (entry.due > now) continue;
      entry.due = firstDue(entry.timer, entry.start, now + 1);
      if (connected || entry.timer.whileDisconnected) fire.push(entry.timer);
    }
    return fire;
  }
}
