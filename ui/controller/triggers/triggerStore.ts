// The trigger set's storage in the core: "triggers.json" in the data directory.

import { loadTriggerSet } from "./triggerRuntime";
import type { TriggerSet } from "./triggerSet";

export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

/** Loads and normalises the stored set; an unusable file is set aside, an empty set returned. */
export function loadStoredTriggers(invoke: Invoke): Promise<TriggerSet> {
  return loadTriggerSet(
    () => invoke("load_triggers"),
    () => invoke("set_aside_triggers"),
  );
}

export function saveStoredTriggers(invoke: Invoke, set: TriggerSet): Promise<unknown> {
  return invoke("save_triggers", { triggers: set });
}
