// Loading and saving the settings record through the core's storage commands.

import { defaultSettings, normaliseSettings, type Settings } from "./settings";

/** Calls one named command of the core; rejects with the command's error text. */
export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

/** Settings are written this long after the last change, so a burst of edits is one write. */
export const SETTINGS_SAVE_DELAY_MS = 200;

export interface LoadedSettings {
  settings: Settings;
  dev: boolean;
  /**
   * Why the stored file was not used (it could not be read, or it has another version), or
   * null. Such a file must be set aside before the first save replaces it.
   */
  unusable: string | null;
}

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export async function loadSettings(invoke: Invoke): Promise<LoadedSettings> {
  const dev = (await invoke("is_dev_build").catch(() => false)) === true;
  let raw: unknown = null;
  let unusable: string | null = null;
  try {
    raw = await invoke("load_settings");
  } catch (err) {
    unusable = errorText(err);
  }
  if (raw === null || raw === undefined) return { settings: defaultSettings(dev), dev, unusable };
  const settings = normaliseSettings(raw, dev);
  if (settings) return { settings, dev, unusable: null };
  const version = typeof raw === "object" && raw !== null && !Array.isArray(raw) ? (raw as { version?: unknown }).version : undefined;
  return {
    settings: defaultSettings(dev),
    dev,
    unusable: version === undefined ? "it holds no settings record" : `it has version ${JSON.stringify(version)}`,
  };
}

/** What the saver tells the player about; everything else is only logged. */
export interface SaverHooks {
  /** The unusable file was renamed to `name` (a file name in the data folder). */
  setAside(reason: string, name: string | null): void;
  /** The unusable file could not be set aside; nothing will be saved in this run. */
  setAsideFailed(reason: string, error: string): void;
  log(message: string, err?: unknown): void;
}

/**
 * The debounced writer of the settings record. A file that was not usable at load time is
 * renamed out of the way (never overwritten) before the first write; when that rename fails the
 * saver stops writing, because writing would destroy the player's only copy.
 */
export class SettingsSaver {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pending: Settings | null = null;
  private blocked = false;
  private chain: Promise<void> = Promise.resolve();

  constructor(
    private readonly invoke: Invoke,
    private unusable: string | null,
    private readonly hooks: SaverHooks,
  ) {}

  /** Saves `record` once no further call has come for 200 ms. */
  saveSettingsSoon(record: Settings): void {
    this.pending = record;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.flush();
    }, SETTINGS_SAVE_DELAY_MS);
  }

  /** Writes the pending record now; resolves when the write is done (or failed). */
  flush(): Promise<void> {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    const record = this.pending;
    this.pending = null;
    if (record === null) return this.chain;
    this.chain = this.chain.then(() => this.write(record));
    return this.chain;
  }

  private async write(record: Settings): Promise<void> {
    if (this.blocked) return;
    if (this.unusable !== null) {
      const reason = this.unusable;
      try {
        const name = await this.invoke("set_aside_settings");
        this.unusable = null;
        this.hooks.setAside(reason, typeof name === "string" ? name : null);
      } catch (err) {
        this.blocked = true;
        this.hooks.setAsideFailed(reason, errorText(err));
        return;
      }
    }
    try {
      await this.invoke("save_settings", { settings: record });
    } catch (err) {
      this.hooks.log("saving settings failed", err);
    }
  }
}
