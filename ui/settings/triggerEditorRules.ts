// The rules behind the trigger list editor that need no page: which items a filter keeps, how
// items are moved, how countdowns read, and what trying a line against a trigger shows.

import {
  compilePattern,
  displayName,
  TriggerEngine,
  validateItem,
  type TriggerItem,
  type TriggerSet,
  type TriggerSetItem,
} from "../controller/triggers";
import type { StyledRun } from "../terminal/types";

export type EditorMode = "triggers" | "aliases";

export interface WorldRef {
  id: string;
  name: string;
}

/** Does the item belong in an editor of this mode? */
export function fitsMode(item: TriggerSetItem, mode: EditorMode): boolean {
  return mode === "aliases" ? item.kind === "alias" : item.kind !== "alias";
}

function worldNameOf(id: string, worlds: readonly WorldRef[]): string {
  return worlds.find((w) => w.id === id)?.name ?? id;
}

/** "everywhere", "on {world}" or "as {character} on {world}". */
export function scopeLabel(item: TriggerSetItem, worlds: readonly WorldRef[]): string {
  if (!item.world) return "everywhere";
  const world = worldNameOf(item.world, worlds);
  return item.character ? `as ${item.character} on ${world}` : `on ${world}`;
}

/** Whether the item passes the filter text (already trimmed and lower-cased). */
export function passesFilter(item: TriggerSetItem, filter: string, worlds: readonly WorldRef[]): boolean {
  if (filter === "") return true;
  const texts = [
    item.name,
    item.kind === "timer" ? displayName(item) : item.match,
    item.send,
    item.group,
    item.world ? worldNameOf(item.world, worlds) : "",
    item.character,
  ];
  return texts.some((t) => typeof t === "string" && t.toLowerCase().includes(filter));
}

/**
 * Moves the item with id `moving` right before (or after) the item with id `target` in the
 * set's order, which is the evaluation order. False when either is missing or they are one.
 */
export function moveItem(set: TriggerSet, moving: string, target: string, after: boolean): boolean {
  if (moving === target) return false;
  const from = set.items.findIndex((i) => i.id === moving);
  if (from < 0 || !set.items.some((i) => i.id === target)) return false;
  const [item] = set.items.splice(from, 1);
  const to = set.items.findIndex((i) => i.id === target);
  set.items.splice(after ? to + 1 : to, 0, item);
  return true;
}

/** Time left until a due time: whole seconds rounded up, "H:MM:SS" from an hour, else "M:SS". */
export function formatCountdown(ms: number): string {
  const total = Math.max(0, Math.ceil(ms / 1000));
  const two = (n: number) => String(n).padStart(2, "0");
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** Joins the lines of a multi-line send for one line of text. */
export const SEND_JOIN = " ⏎ ";

export interface TryResult {
  /** The result as lines of text; empty for an empty test line. */
  text: string[];
  /** How the line would look once restyled, or null when the trigger does not restyle it. */
  look: StyledRun[] | null;
}

/** What trying `line` against a trigger shows. */
export function tryLine(item: TriggerItem, line: string): TryResult {
  if (line === "") return { text: [], look: null };
  if (validateItem(item)) return { text: ["Fix the match first."], look: null };
  const lone: TriggerItem = { ...structuredClone(item), enabled: true, group: "", world: "", character: "", keepEvaluating: false };
  const engine = new TriggerEngine({ version: 2, items: [lone], disabledGroups: [] }, { world: null, character: null });
  const result = engine.process([{ text: line, style: {} }]);
  if (!result) {
    const colours = item.matchFg !== null || item.matchBg !== null;
    return {
      text: [colours ? "No match. (The test line has no colors: only-in-color triggers need the real line.)" : "No match."],
      look: null,
    };
  }
  const m = compilePattern(lone).exec(line);
  const text = ["Matches."];
  if (m) {
    for (let n = 1; n < m.length; n++) text.push(`%${n} = ${m[n] ?? ""}`);
    for (const [name, value] of Object.entries(m.groups ?? {})) text.push(`%<${name}> = ${value ?? ""}`);
  }
  if (item.send) text.push(`Sends: ${result.sends.map((s) => s.text).join(SEND_JOIN)}`);
  if (item.omit) text.push("Hides the line.");
  return { text, look: item.omit ? null : result.runs };
}
