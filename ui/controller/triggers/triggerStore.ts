// The trigger set's storage in the core: "triggers.json" in the data directory.

import { loadTriggerSet } from "./triggerRuntime";
import type { TriggerSet } from "./triggerSet";

export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export const KEEPING_UNREADABLE_FILE =
  "the triggers file could not be read or set aside, so it is not replaced";

export class TriggerStore {
  private canSave = true;

  constructor(private readonly invoke: Invoke) {}

  /** Loads and normalises the stored set; an unusable file is set aside, an empty set returned. */
  async load(): Promise<TriggerSet> {
    const loaded = await loadTriggerSet(
      () => this.invoke("load_triggers"),
      () => this.invoke("set_aside_triggers"),
    );
    this.canSave = loaded.canSave;
    return loaded.set;
  }

  /** Saves the whole set, unless that would replace a file that could not be read. */
  save(set: TriggerSet): Promise<unknown> {
    if (!this.canSave) return Promise.reject(new Error(KEEPING_UNREADABLE_FILE));
    return this.invoke("save_triggers", { triggers: set });
  }
}
