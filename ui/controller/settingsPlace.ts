// The controller's door to the settings dialog: it gathers what the dialog needs from the
// window, opens it, and adopts a saved result in the order that keeps the running connection,
// the stored passwords and the trigger engines consistent.

import { invoke } from "../shell";
import { settingsTransfer } from "../files/settingsTransfer";
import type { FontFamily } from "../settings/fonts";
import { openSettings, type OpenSettingsArgs, type SettingsResult } from "../settings/openSettings";
import { findWorld, type KnownCharacter, type Settings } from "../settings/settings";
import type { TriggerRuntime, TriggerSet } from "./triggers";

/** What the settings place uses of the controller. */
export interface SettingsHost {
  settings(): Settings;
  /** Makes `settings` the window's settings record. */
  adoptSettings(settings: Settings): void;
  readonly triggers: TriggerRuntime;
  version(): string;
  readonly mac: boolean;
  where(): { world: string | null; character: string | null };
  applyDisplay(settings: Settings): void;
  notice(template: string, values?: Record<string, string | number>): void;
  saveSettings(): void;
  fillWorlds(): void;
  reconfigureConnection(): void;
  setTriggers(set: TriggerSet): void;
  saveTriggers(set: TriggerSet): Promise<unknown>;
  reloadMap(): Promise<void>;
  connectionState(): "idle" | "connecting" | "connected";
  connect(): Promise<void>;
  disconnectThenReconnect(): void;
  focusInput(): void;
}

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

interface KeyboardWithLayout {
  getLayoutMap?(): Promise<ReadonlyMap<string, string>>;
}

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** The current list with the dialog's additions, no name twice for one world. */
export function mergeKnownCharacters(current: KnownCharacter[], incoming: KnownCharacter[]): KnownCharacter[] {
  const out = [...current];
  for (const k of incoming) {
    const lower = k.name.toLowerCase();
    if (!out.some((o) => o.world === k.world && o.name.toLowerCase() === lower)) out.push(k);
  }
  return out;
}

export class SettingsPlace {
  /** The font catalogue's families, asked once per window. */
  families: FontFamily[] | null = null;
  private opened = false;

  constructor(
    private readonly host: SettingsHost,
    private readonly call: Invoke = invoke,
    private readonly open: (args: OpenSettingsArgs) => Promise<SettingsResult | null> = openSettings,
  ) {}

  get isOpen(): boolean {
    return this.opened;
  }

  /** Opens the dialog (on `tab` when given); a second request while it is open does nothing. */
  async edit(tab?: string): Promise<void> {
    if (this.opened) return;
    this.opened = true;
    try {
      const h = this.host;
      this.families ??= await this.call("font_families").then(
        (list) => (Array.isArray(list) ? (list as FontFamily[]) : []),
        () => [],
      );
      const keyboard =
        typeof navigator === "undefined" ? undefined : (navigator as Navigator & { keyboard?: KeyboardWithLayout }).keyboard;
      const layout = await keyboard?.getLayoutMap?.().catch(() => undefined);
      const triggers = structuredClone(h.triggers.triggerSet);
      const result = await this.open({
        settings: h.settings(),
        triggers,
        families: this.families,
        preview: (s) => h.applyDisplay(s),
        version: h.version(),
        timers: {
          dueAt: (id) => h.triggers.dueAt(id),
          fire: (timer) => h.triggers.fireTimer(timer),
          reset: (id) => h.triggers.resetTimer(id),
        },
        scope: h.where(),
        tab,
        invoke: this.call,
        mac: h.mac,
        layout,
        transfer: settingsTransfer({
          invoke: this.call,
          version: h.version(),
          preview: (s) => h.applyDisplay(s),
          scope: h.where(),
          opened: triggers,
        }),
      });
      if (result) await this.adopt(result);
    } catch (err) {
      console.error("the settings dialog failed", err);
    } finally {
      this.opened = false;
      this.host.focusInput();
    }
  }

  /** Carries out a saved dialog: passwords first, so a connection it starts can log in. */
  async adopt(result: SettingsResult): Promise<void> {
    const h = this.host;
    const next = result.settings;
    next.knownCharacters = mergeKnownCharacters(h.settings().knownCharacters, next.knownCharacters ?? []);
    for (const [worldId, password] of Object.entries(result.passwords)) {
      try {
        await this.call("set_world_password", { worldId, password });
      } catch (err) {
        h.notice("**Could not store password:** {error}", { error: errorText(err) });
      }
    }
    if (result.connectTo && findWorld(next, result.connectTo)) next.lastWorldId = result.connectTo;
    if (result.mapsImported) await h.reloadMap();
    if (result.triggers) {
      h.setTriggers(result.triggers);
      await h.saveTriggers(result.triggers).catch((err: unknown) =>
        h.notice("**Could not save triggers:** {error}", { error: errorText(err) }),
      );
    }
    h.applyDisplay(next);
    h.adoptSettings(next);
    h.saveSettings();
    h.fillWorlds();
    h.reconfigureConnection();
    if (result.connectTo && next.lastWorldId === result.connectTo) {
      const state = h.connectionState();
      if (state === "idle") await h.connect();
      else if (state === "connected") h.disconnectThenReconnect();
    }
  }
}

/** Ctrl+, (Cmd+, on macOS) opens the settings, as in most desktop programs. */
export function isSettingsShortcut(e: KeyboardEvent, mac: boolean): boolean {
  const ctrl = mac ? e.metaKey : e.ctrlKey;
  return ctrl && !e.altKey && !e.shiftKey && (e.code === "Comma" || e.key === ",");
}

/** Installs Ctrl+, on the page; the toolbar menu's "Settings…" calls `editSettings` itself. */
export function wireSettingsOpeners(place: SettingsPlace, mac: boolean): void {
  window.addEventListener("keydown", (e) => {
    if (e.defaultPrevented || !isSettingsShortcut(e, mac) || place.isOpen) return;
    e.preventDefault();
    void place.edit();
  });
}
