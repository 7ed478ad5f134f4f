// Throughput of the trigger engine: 200 compiled triggers, half wildcard patterns and half
// regular expressions, over 100,000 styled lines. Runs unchanged in Node and in a browser page.

import type { StyledRun } from "../controller/triggers/actionResult";
import { TriggerEngine } from "../controller/triggers/triggerEngine";
import { defaultTrigger, type TriggerSet } from "../controller/triggers/triggerSet";

export const TRIGGERS = 200;
export const LINES = 100_000;

const MOBS = ["orc", "goblin", "troll", "rat", "guard", "bandit", "wolf", "spider"];
const WORDS = "the a sword shield gold room north south east west you are hit by with and of".split(" ");

/** A fixed pseudo-random sequence, so every run measures the same lines. */
function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32;
}

export function benchSet(): TriggerSet {
  const items = [];
  for (let i = 0; i < TRIGGERS / 2; i++) {
    const mob = MOBS[i % MOBS.length];
    items.push({
      ...defaultTrigger(),
      match: i % 2 ? `The ${mob}${i} hits you *.` : `* tells you 'code${i} *'`,
      send: i % 2 ? "flee" : "reply %2",
    });
  }
  for (let i = 0; i < TRIGGERS / 2; i++) {
    items.push({
      ...defaultTrigger(),
      match: i % 2 ? `\\b(\\d+) ${WORDS[i % WORDS.length]}${i} coins?\\b` : `^(\\w+) arrives from the (north|south)${i}`,
      regexp: true,
      ignoreCase: i % 3 === 0,
      fg: i % 4 === 0 ? 0xff0000 : null,
      keepEvaluating: true,
    });
  }
  return { version: 2, items, disabledGroups: [] };
}

export function benchLines(): StyledRun[][] {
  const rand = lcg(42);
  const lines: StyledRun[][] = [];
  for (let n = 0; n < LINES; n++) {
    const words: string[] = [];
    const count = 4 + Math.floor(rand() * 12);
    for (let w = 0; w < count; w++) words.push(WORDS[Math.floor(rand() * WORDS.length)]);
    // About one line in fifty is one that some trigger answers.
    if (rand() < 0.02) words.push(`${Math.floor(rand() * 500)} gold${Math.floor(rand() * 100)} coins`);
    let text = words.join(" ");
    if (rand() < 0.01) text = `Bob tells you 'code${2 * Math.floor(rand() * 50)} ${text}'`;
    const cut = Math.floor(text.length / 3);
    lines.push([
      { text: text.slice(0, cut), style: { fg: 0x00c000 } },
      { text: text.slice(cut), style: {} },
    ]);
  }
  return lines;
}

export interface BenchFigures {
  triggers: number;
  lines: number;
  fired: number;
  ms: number;
  linesPerSecond: number;
}

export function runTriggerBench(now: () => number): BenchFigures {
  const lines = benchLines();
  const engine = new TriggerEngine(benchSet(), { world: null, character: null });
  // One warm-up pass so the figure is the steady state, not the regexp compiler's first tier.
  for (let i = 0; i < 5000; i++) engine.process(lines[i]);
  let fired = 0;
  const t0 = now();
  for (const line of lines) if (engine.process(line)) fired++;
  const ms = now() - t0;
  return { triggers: engine.size, lines: lines.length, fired, ms, linesPerSecond: Math.round((lines.length / ms) * 1000) };
}
