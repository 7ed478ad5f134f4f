// The whole-configuration export file: settings, worlds, triggers and maps in one JSON file
// (never a password), and the rules by which an imported file joins what the player has.

import { normaliseTriggerSet, type TriggerSet } from "../controller/triggers/triggerSet";
import { normaliseSettings, type Settings } from "../settings/settings";
import type { Invoke } from "../settings/store";

export const EXPORT_FORMAT = "veldrane-client-export";
export const EXPORT_VERSION = 1;

export const NOT_AN_EXPORT = "This is not an Veldrane Client export.";
export const NEWER_EXPORT = "This file comes from a newer Veldrane Client; update the client to import it.";

/** Files above this size are refused unread, as the native side does. */
export const MAX_IMPORT_BYTES = 64 * 1024 * 1024;

const KNOWN_SECTIONS = ["settings", "triggers", "maps"];

/** A map key: world id and character name as the storage accepts them. */
const MAP_KEY = /^[A-Za-z0-9_-]+\/[A-Za-z0-9_-]+$/;

export interface ExportFile {
  format: string;
  version: number;
  exportedAt: string;
  app: string;
  sections: Record<string, unknown>;
}

export interface ReadExport {
  unknown: string[];
  exportedAt?: string;
  settings?: Settings;
  triggers?: TriggerSet;
  maps?: Record<string, unknown>;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** "veldrane-client-YYYY-MM-DD.veldrane" for the UTC date of `now`. */
export function exportFileName(now: Date): string {
  return `veldrane-client-${now.toISOString().slice(0, 10)}.veldrane`;
}

export function buildExport(settings: Settings, triggers: TriggerSet, version: string, now: Date): ExportFile {
  return {
    format: EXPORT_FORMAT,
    version: EXPORT_VERSION,
    exportedAt: now.toISOString(),
    app: version,
    sections: { settings: structuredClone(settings), triggers: structuredClone(triggers) },
  };
}

/** Keys in ascending order at every level, as the core writes its files. */
export function sortKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortKeys);
  if (!isObject(value)) return typeof value === "number" && !Number.isFinite(value) ? null : value;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value).sort()) {
    if (value[key] !== undefined) out[key] = sortKeys(value[key]);
  }
  return out;
}

/** Pretty text of a value with sorted keys, two-space indentation, no trailing newline. */
export function prettyJson(value: unknown): string {
  return JSON.stringify(sortKeys(value), null, 2);
}

/** Checks and normalises a parsed export file; throws with the player's message otherwise. */
export function readExport(file: unknown, dev: boolean): ReadExport {
  if (!isObject(file) || file.format !== EXPORT_FORMAT || !isObject(file.sections)) throw new Error(NOT_AN_EXPORT);
  if (typeof file.version !== "number" || !(file.version <= EXPORT_VERSION)) throw new Error(NEWER_EXPORT);
  const sections = file.sections;
  const out: ReadExport = { unknown: Object.keys(sections).filter((k) => !KNOWN_SECTIONS.includes(k)) };
  if (typeof file.exportedAt === "string") out.exportedAt = file.exportedAt;
  if (isObject(sections.settings)) {
    const settings = normaliseSettings(sections.settings, dev);
    if (settings) out.settings = settings;
  }
  const triggers = normaliseTriggerSet(sections.triggers);
  if (triggers && triggers.items.length) out.triggers = triggers;
  if (isObject(sections.maps)) {
    const maps: Record<string, unknown> = {};
    for (const [key, map] of Object.entries(sections.maps)) if (MAP_KEY.test(key)) maps[key] = map;
    if (Object.keys(maps).length) out.maps = maps;
  }
  return out;
}

/** The imported record wins, except that worlds and known characters are merged. */
export function mergeImportedSettings(current: Settings, imported: Settings): Settings {
  const merged: Settings = { ...structuredClone(current), ...structuredClone(imported) };
  const ids = new Set(imported.worlds.map((w) => w.id));
  merged.worlds = [...structuredClone(imported.worlds), ...structuredClone(current.worlds.filter((w) => !ids.has(w.id)))];
  const lastIsMerged = imported.lastWorldId !== null && merged.worlds.some((w) => w.id === imported.lastWorldId);
  merged.lastWorldId = lastIsMerged ? imported.lastWorldId : current.lastWorldId;
  const known = structuredClone(current.knownCharacters);
  for (const entry of imported.knownCharacters) {
    if (!known.some((k) => k.world === entry.world && k.name.toLowerCase() === entry.name.toLowerCase())) known.push(structuredClone(entry));
  }
  merged.knownCharacters = known;
  return merged;
}

/** The imported items first, then the player's own that the import does not carry. */
export function mergeImportedTriggers(current: TriggerSet, imported: TriggerSet): TriggerSet {
  const ids = new Set(imported.items.map((i) => i.id));
  const groups = [...current.disabledGroups];
  for (const g of imported.disabledGroups) if (!groups.includes(g)) groups.push(g);
  return {
    version: 2,
    items: [...structuredClone(imported.items), ...structuredClone(current.items.filter((i) => !ids.has(i.id)))],
    disabledGroups: groups,
  };
}

/** Saves every map under its world and character; stops at the first failure. */
export async function writeImportedMaps(invoke: Invoke, maps: Record<string, unknown>): Promise<void> {
  for (const [key, map] of Object.entries(maps)) {
    const slash = key.indexOf("/");
    // The page pattern already held; the core's own name rule guards the path as well.
    if (slash < 0 || !MAP_KEY.test(key)) continue;
    await invoke("save_map", { world: key.slice(0, slash), character: key.slice(slash + 1), map });
  }
}
