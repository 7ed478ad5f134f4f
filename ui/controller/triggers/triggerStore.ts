// The trigger set's storage in the core: "triggers.json" in the data directory.

import { loadTriggerSet } from "./triggerRuntime";
import type { TriggerSet } from "./triggerSet";

export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export const KEEPING_UNREADABLE_FILE =
  "the triggers file could not be read or set aside, so it is not replaced";

// The pages (by their invoke function) whose stored file could be neither used nor set aside:
// a save from them would destroy the only copy of the player's triggers.
const mustNotSave = new WeakSet<Invoke>();

/** Loads and normalises the stored set; an unusable file is set aside, an empty set returned. */
export async function loadStoredTriggers(invoke: Invoke): Promise<TriggerSet> {
  const loaded = await loadTriggerSet(
    () => invoke("load_triggers"),
    () => invoke("set_aside_triggers"),
  );
  if (loaded.canSave) mustNotSave.delete(invoke);
  else mustNotSave.add(invoke);
  return loaded.set;
}

/** Saves the whole set, unless that would replace a file that could not be read. */
export function saveStoredTriggers(invoke: Invoke, set: TriggerSet): Promise<unknown> {
  if (mustNotSave.has(invoke)) return Promise.reject(new Error(KEEPING_UNREADABLE_FILE));
  return invoke("save_triggers", { triggers: set });
}
