// Matches finished lines of server output against the compiled triggers and decides what
// happens: sends, gagging, restyling, sounds, flashing. It only decides; the controller acts.

import { emptyResult, type ActionResult, type RunStyle, type StyledRun } from "./actionResult";
import { sendLines, substituteSend, tryCompilePattern } from "./pattern";
import { hasOverride, restyleRange, type StyleOverride } from "./restyle";
import { SendRateGuard } from "./sendRateGuard";
import {
  itemActive,
  type TriggerItem,
  type TriggerScope,
  type TriggerSet,
  type TriggerSetItem,
} from "./triggerSet";

/**
 * Longest line, in UTF-16 units, that the triggers look at. A server can send a "line" of
 * megabytes without a break; a player's regular expression over it could stall the page.
 */
export const MAX_LINE_UNITS = 65_536;

/** Colours a run without an explicit colour is taken to have for the colour tests. */
const DEFAULT_FG = 0xc0c0c0;
const DEFAULT_BG = 0x000000;

interface CompiledTrigger {
  item: TriggerItem;
  re: RegExp;
  override: StyleOverride;
  restyles: boolean;
  /** Every match is needed only when each one is restyled; otherwise the first kept one does. */
  wantsAll: boolean;
  colourTest: boolean;
}

/** Start offsets of the runs of one line, built only when a colour test needs them. */
class RunIndex {
  private readonly starts: number[] = [];
  private readonly styles: RunStyle[] = [];
  private readonly fallback: RunStyle | null;

  constructor(runs: readonly StyledRun[]) {
    let pos = 0;
    for (const run of runs) {
      // Empty runs hold no position; leaving them out keeps the search simple.
      if (run.text.length === 0) continue;
      this.starts.push(pos);
      this.styles.push(run.style);
      pos += run.text.length;
    }
    this.fallback = runs.length ? runs[runs.length - 1].style : null;
  }

  /** The style of the run holding `pos`; past the end the last run's; no runs, no style. */
  styleAt(pos: number): RunStyle | null {
    if (this.starts.length === 0) return this.fallback;
    let lo = 0;
    let hi = this.starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= pos) lo = mid;
      else hi = mid - 1;
    }
    return this.styles[lo];
  }
}

function compileTrigger(item: TriggerItem): CompiledTrigger | null {
  const re = tryCompilePattern(item);
  if (!re) return null;
  const override: StyleOverride = {
    fg: item.fg,
    bg: item.bg,
    bold: item.bold,
    italic: item.italic,
    underline: item.underline,
  };
  const restyles = hasOverride(override);
  return {
    item,
    re,
    override,
    restyles,
    wantsAll: restyles && !item.styleLine,
    colourTest: item.matchFg !== null || item.matchBg !== null,
  };
}

function passesColourTest(t: CompiledTrigger, style: RunStyle | null): boolean {
  // A line without runs has no colour at all, so no colour requirement can hold.
  if (style === null) return false;
  const fg = style.fg ?? DEFAULT_FG;
  const bg = style.bg ?? DEFAULT_BG;
  if (t.item.matchFg !== null && fg !== t.item.matchFg) return false;
  if (t.item.matchBg !== null && bg !== t.item.matchBg) return false;
  return true;
}

export class TriggerEngine {
  private readonly triggers: CompiledTrigger[] = [];
  private readonly guard = new SendRateGuard();

  constructor(set: TriggerSet, scope: TriggerScope) {
    for (const item of set.items) {
      if (item.kind !== "trigger" || !itemActive(item, set, scope)) continue;
      const compiled = compileTrigger(item);
      if (compiled) this.triggers.push(compiled);
    }
  }

  /** Number of compiled triggers. */
  get size(): number {
    return this.triggers.length;
  }

  /** Runs the triggers over one line as received; null when none fired. */
  process(runs: readonly StyledRun[]): ActionResult | null {
    if (this.triggers.length === 0) return null;
    const text = runs.length === 1 ? runs[0].text : runs.map((r) => r.text).join("");
    return this.processText(text, () => runs);
  }

  /**
   * The same over a line given as its text, with its runs asked for only when a trigger tests
   * colours or restyles: most lines match nothing, and building their runs for nothing was a
   * share of every line of a flood.
   */
  processText(text: string, runsOf: () => readonly StyledRun[]): ActionResult | null {
    if (this.triggers.length === 0) return null;
    if (text.length > MAX_LINE_UNITS) return null;
    let lineRuns: readonly StyledRun[] | null = null;
    const runs = (): readonly StyledRun[] => (lineRuns ??= runsOf());
    let index: RunIndex | null = null;
    let result: ActionResult | null = null;
    let restyled: StyledRun[] | null = null;

    for (const t of this.triggers) {
      if (t.colourTest) index ??= new RunIndex(runs());
      const matches = this.findMatches(t, text, index);
      if (matches.length === 0) continue;

      result ??= emptyResult();
      const item = t.item;
      result.fired.push(item);
      if (item.send) {
        for (const line of sendLines(substituteSend(item.send, matches[0]))) {
          result.sends.push({ to: item.sendTo, text: line, item });
        }
      }
      if (item.omit) result.omit = true;
      if (t.restyles) {
        restyled ??= runs().slice();
        if (item.styleLine) restyled = restyleRange(restyled, 0, text.length, t.override);
        else {
          for (const m of matches) {
            restyled = restyleRange(restyled, m.index, m.index + m[0].length, t.override);
          }
        }
      }
      if (item.sound !== "none") {
        result.sounds.push({ sound: item.sound, file: item.soundFile, inactiveOnly: item.soundInactiveOnly });
      }
      if (item.flash) result.flash = true;
      if (!item.keepEvaluating) break;
    }
    if (result) result.runs = restyled;
    return result;
  }

  /**
   * Counts `count` game sends of the item at `now` (a monotonic time in ms); true when the item
   * made more than 20 within the last second and must be switched off.
   */
  countSends(item: TriggerSetItem, count: number, now: number): boolean {
    return this.guard.count(item.id, count, now);
  }

  /** The matches of one trigger that pass its colour test, in line order. */
  private findMatches(t: CompiledTrigger, text: string, index: RunIndex | null): RegExpExecArray[] {
    const kept: RegExpExecArray[] = [];
    const re = t.re;
    re.lastIndex = 0;
    for (;;) {
      const m = re.exec(text);
      if (!m) break;
      // A zero-length match would find itself forever; step over one unit.
      if (m[0].length === 0) re.lastIndex = m.index + 1;
      if (!t.colourTest || passesColourTest(t, index!.styleAt(m.index))) {
        kept.push(m);
        if (!t.wantsAll) break;
      }
      if (re.lastIndex > text.length) break;
    }
    re.lastIndex = 0;
    return kept;
  }
}
