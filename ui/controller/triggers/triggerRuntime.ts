// The controller's side of the trigger set: it keeps the set and the three engines built from
// it, carries out what they decide through a small host interface, and owns the one wake-up
// timer for the player's timers. The controller wires the host to its views and its sender.

import type { ActionResult, StyledRun } from "./actionResult";
import { AliasEngine } from "./aliasEngine";
import { TimerScheduler, timerResult } from "./timerScheduler";
import { TriggerEngine } from "./triggerEngine";
import {
  displayName,
  emptyTriggerSet,
  normaliseTriggerSet,
  type TriggerScope,
  type TriggerSet,
  type TriggerSetItem,
  type TimerItem,
} from "./triggerSet";

/** The longest the wake-up timer sleeps, so a changed wall clock is noticed within a minute. */
export const MAX_WAKE_MS = 60_000;

/** What the runtime needs from the window it runs in. */
export interface TriggerHost {
  /** The connection's world and the character, once known. */
  where(): TriggerScope;
  connected(): boolean;
  masked(): boolean;
  hasFocus(): boolean;
  /** Writes a note line into the main output. */
  note(text: string): void;
  /**
   * Writes a client notice: "**" in the template toggles strong text and "{key}" inserts a
   * value verbatim.
   */
  notice(template: string, values?: Record<string, string>): void;
  /** Sends one line through the window's sender. */
  sendGame(line: string): Promise<unknown>;
  /** Submits one typed line to the game the way the command line does (no aliases). */
  submit(line: string): void;
  /** Replaces the command line's content. */
  setCommandLine(text: string): void;
  beep(): void;
  playSound(file: string): void;
  /** Requests the user's attention, unless a request is already outstanding. */
  flash(): void;
  saveTriggers(set: TriggerSet): Promise<unknown>;
}

export interface TriggerClock {
  /** Wall-clock ms, for the timers. */
  wall(): number;
  /** Monotonic ms, for the send-rate guard. */
  monotonic(): number;
}

const systemClock: TriggerClock = {
  wall: () => Date.now(),
  monotonic: () => performance.now(),
};

export const SEND_FAILED = "**Send failed:** {error}";

function switchedOffNotice(item: TriggerSetItem): [string, Record<string, string>] {
  const what = item.kind === "timer" ? "Timer" : "Trigger";
  return [`**${what} switched off:** "{name}" sent more than 20 commands in a second.`, { name: displayName(item) }];
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface LoadedTriggers {
  set: TriggerSet;
  /** False when an unusable file could not be set aside: saving would destroy it. */
  canSave: boolean;
}

/**
 * Reads the stored set. A file that cannot be read, or holds a set this version does not
 * understand, is set aside first so that saving the empty set in its place loses nothing.
 */
export async function loadTriggerSet(
  load: () => Promise<unknown>,
  setAside: () => Promise<unknown>,
): Promise<LoadedTriggers> {
  let stored: unknown;
  try {
    stored = await load();
  } catch (error) {
    console.error("loading triggers failed", error);
    return { set: emptyTriggerSet(), canSave: await setAsideOrLog(setAside) };
  }
  if (stored === null || stored === undefined) return { set: emptyTriggerSet(), canSave: true };
  const set = normaliseTriggerSet(stored);
  if (set) return { set, canSave: true };
  console.error("the triggers file holds no usable trigger set");
  return { set: emptyTriggerSet(), canSave: await setAsideOrLog(setAside) };
}

async function setAsideOrLog(setAside: () => Promise<unknown>): Promise<boolean> {
  try {
    await setAside();
    return true;
  } catch (error) {
    console.error("setting the triggers file aside failed", error);
    return false;
  }
}

export class TriggerRuntime {
  private set: TriggerSet = emptyTriggerSet();
  private triggers: TriggerEngine;
  private aliases: AliasEngine;
  private readonly timers = new TimerScheduler();
  private wakeHandle: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly host: TriggerHost,
    private readonly clock: TriggerClock = systemClock,
  ) {
    const scope = host.where();
    this.triggers = new TriggerEngine(this.set, scope);
    this.aliases = new AliasEngine(this.set, scope);
  }

  get triggerSet(): TriggerSet {
    return this.set;
  }
  get triggerEngine(): TriggerEngine {
    return this.triggers;
  }
  get aliasEngine(): AliasEngine {
    return this.aliases;
  }
  get timerEngine(): TimerScheduler {
    return this.timers;
  }

  /** Replaces the set and rebuilds the engines for the current scope. */
  setTriggers(set: TriggerSet): void {
    this.set = set;
    this.rebuild();
  }

  /** Rebuilds all three engines from the set and the host's current scope. */
  rebuild(): void {
    const scope = this.host.where();
    this.triggers = new TriggerEngine(this.set, scope);
    this.aliases = new AliasEngine(this.set, scope);
    this.timers.update(this.set, this.clock.wall(), scope);
    this.arm();
  }

  /** A connection was made: every `every` timer starts again from now. */
  connected(): void {
    this.timers.reset(this.clock.wall());
    this.arm();
  }

  disconnected(): void {
    this.arm();
  }

  /** Runs the triggers over a finished line; null when none is compiled or none fired. */
  matchLine(runs: readonly StyledRun[]): ActionResult | null {
    return this.triggers.size ? this.triggers.process(runs) : null;
  }

  /** The same for a line given as its text; `runsOf` is called only if a trigger needs runs. */
  matchText(text: string, runsOf: () => readonly StyledRun[]): ActionResult | null {
    return this.triggers.size ? this.triggers.processText(text, runsOf) : null;
  }

  /**
   * Carries out a typed line's aliases. False when no alias applies and the caller submits
   * the line itself.
   */
  typedLine(line: string): boolean {
    if (!this.host.connected() || this.host.masked() || this.aliases.size === 0) return false;
    const result = this.aliases.process(line);
    if (!result) return false;
    const commands: string[] = [];
    for (const send of result.sends) {
      if (send.to === "note") this.host.note(send.text);
      else if (send.to === "command") commands.push(send.text);
      else this.host.submit(send.text);
    }
    if (commands.length) this.host.setCommandLine(commands.join("\n"));
    return true;
  }

  /** Carries out the actions of a trigger match, a timer firing or a test firing. */
  runTriggers(result: ActionResult): void {
    const now = this.clock.monotonic();
    const switchedOff: TriggerSetItem[] = [];
    const commands: string[] = [];
    for (const send of result.sends) {
      if (switchedOff.includes(send.item)) continue;
      if (send.to === "note") this.host.note(send.text);
      else if (send.to === "command") commands.push(send.text);
      else if (send.item.kind !== "alias" && this.triggers.countSends(send.item, 1, now)) {
        switchedOff.push(send.item);
      } else if (this.host.connected()) {
        this.host.sendGame(send.text).catch((error) => this.host.notice(SEND_FAILED, { error: errorText(error) }));
      }
    }
    if (commands.length) this.host.setCommandLine(commands.join("\n"));
    const focused = this.host.hasFocus();
    for (const s of result.sounds) {
      if (s.inactiveOnly && focused) continue;
      if (s.sound === "beep") this.host.beep();
      else if (s.file) this.host.playSound(s.file);
    }
    if (result.flash && !focused) this.host.flash();
    if (switchedOff.length) {
      for (const item of switchedOff) {
        this.disable(item);
        this.host.notice(...switchedOffNotice(item));
      }
      this.rebuild();
      this.save();
    }
  }

  /** Fires a timer's actions now (the editor's test button; the timer may be unsaved). */
  fireTimer(timer: TimerItem): void {
    this.runTriggers(timerResult(timer));
  }

  /** Restarts one timer from now (the editor's reset button). */
  resetTimer(id: string): void {
    this.timers.reset(this.clock.wall(), id);
    this.arm();
  }

  dueAt(id: string): number | null {
    return this.timers.dueAt(id);
  }

  /** Stops the wake-up timer, for a page that goes away. */
  dispose(): void {
    if (this.wakeHandle !== null) clearTimeout(this.wakeHandle);
    this.wakeHandle = null;
  }

  private disable(item: TriggerSetItem): void {
    item.enabled = false;
    const stored = this.set.items.find((i) => i.id === item.id);
    if (stored) stored.enabled = false;
  }

  private save(): void {
    this.host.saveTriggers(this.set).catch((error) => console.error("saving triggers failed", error));
  }

  /** (Re)arms the one wake-up timer for the earliest due timer, at most a minute ahead. */
  private arm(): void {
    this.dispose();
    const next = this.timers.nextDue(this.host.connected());
    if (next === null) return;
    const delay = Math.min(Math.max(0, next - this.clock.wall()), MAX_WAKE_MS);
    this.wakeHandle = setTimeout(() => this.wake(), delay);
  }

  private wake(): void {
    this.wakeHandle = null;
    const fired = this.timers.due(this.clock.wall(), this.host.connected());
    for (const timer of fired) this.runTriggers(timerResult(timer));
    let oneShots = 0;
    for (const timer of fired) {
      const stored = this.set.items.find((i) => i.id === timer.id);
      if (timer.oneShot && stored?.enabled) {
        this.disable(stored);
        oneShots++;
      }
    }
    if (oneShots) {
      this.rebuild();
      this.save();
    } else {
      this.arm();
    }
  }
}
