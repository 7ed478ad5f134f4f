// The trigger set: the player's triggers, aliases and timers in one ordered list, as stored
// in "triggers.json". The page owns this shape; the core stores whatever it is given, so
// every value read back is normalised here before an engine sees it.

export type ItemKind = "trigger" | "alias" | "timer";
export type SendTo = "game" | "command" | "note";
export type SoundKind = "none" | "beep" | "file";

interface ItemCommon {
  id: string;
  name: string;
  group: string;
  enabled: boolean;
  /** World id the item is limited to; empty = every world. */
  world: string;
  /** Character name the item is limited to (any letter case); empty = every character. */
  character: string;
  send: string;
  sendTo: SendTo;
}

export interface TriggerItem extends ItemCommon {
  kind: "trigger";
  match: string;
  regexp: boolean;
  ignoreCase: boolean;
  matchFg: number | null;
  matchBg: number | null;
  keepEvaluating: boolean;
  omit: boolean;
  fg: number | null;
  bg: number | null;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  styleLine: boolean;
  sound: SoundKind;
  soundFile: string;
  soundInactiveOnly: boolean;
  flash: boolean;
}

export interface AliasItem extends ItemCommon {
  kind: "alias";
  match: string;
  regexp: boolean;
  ignoreCase: boolean;
  keepEvaluating: boolean;
}

export interface TimerItem extends ItemCommon {
  kind: "timer";
  when: "every" | "at";
  /** Seconds between firings of an `every` timer. */
  interval: number;
  /** Seconds by which an `every` timer's rhythm is shifted. */
  offset: number;
  /** Seconds after local midnight for an `at` timer, 0 to 86 399. */
  at: number;
  oneShot: boolean;
  whileDisconnected: boolean;
  sound: SoundKind;
  soundFile: string;
  soundInactiveOnly: boolean;
  flash: boolean;
}

export type TriggerSetItem = TriggerItem | AliasItem | TimerItem;
export type PatternItem = TriggerItem | AliasItem;

export interface TriggerSet {
  version: 2;
  items: TriggerSetItem[];
  disabledGroups: string[];
}

/** Which world and character the engines are built for; null = not known yet. */
export interface TriggerScope {
  world: string | null;
  character: string | null;
}

const ID_LENGTH = 8;

/** "t" followed by 8 random base-36 characters. */
export function newItemId(): string {
  const bytes = new Uint8Array(ID_LENGTH);
  globalThis.crypto.getRandomValues(bytes);
  let id = "t";
  for (const b of bytes) id += (b % 36).toString(36);
  return id;
}

export function emptyTriggerSet(): TriggerSet {
  return { version: 2, items: [], disabledGroups: [] };
}

function commonDefaults(): ItemCommon {
  return {
    id: newItemId(),
    name: "",
    group: "",
    enabled: true,
    world: "",
    character: "",
    send: "",
    sendTo: "game",
  };
}

const SOUND_DEFAULTS = {
  sound: "none" as SoundKind,
  soundFile: "",
  soundInactiveOnly: false,
  flash: false,
};

export function defaultTrigger(): TriggerItem {
  return {
    kind: "trigger",
    ...commonDefaults(),
    match: "",
    regexp: false,
    ignoreCase: false,
    matchFg: null,
    matchBg: null,
    keepEvaluating: false,
    omit: false,
    fg: null,
    bg: null,
    bold: false,
    italic: false,
    underline: false,
    styleLine: false,
    ...SOUND_DEFAULTS,
  };
}

export function defaultAlias(): AliasItem {
  return {
    kind: "alias",
    ...commonDefaults(),
    match: "",
    regexp: false,
    // Typed commands are rarely cased consistently, so aliases ignore case unless told not to.
    ignoreCase: true,
    keepEvaluating: false,
  };
}

export function defaultTimer(): TimerItem {
  return {
    kind: "timer",
    ...commonDefaults(),
    when: "every",
    interval: 60,
    offset: 0,
    at: 0,
    oneShot: false,
    whileDisconnected: false,
    ...SOUND_DEFAULTS,
  };
}

export function defaultItem(kind: ItemKind): TriggerSetItem {
  if (kind === "alias") return defaultAlias();
  if (kind === "timer") return defaultTimer();
  return defaultTrigger();
}

// Values a known field may take besides its default's type; anything else falls back to the
// default so that a hand-edited file cannot put a number where the engines expect text.
const ENUMS: Record<string, readonly string[]> = {
  sendTo: ["game", "command", "note"],
  sound: ["none", "beep", "file"],
  when: ["every", "at"],
};
const NULLABLE_COLOURS = new Set(["matchFg", "matchBg", "fg", "bg"]);

function fieldFits(key: string, value: unknown, fallback: unknown): boolean {
  if (NULLABLE_COLOURS.has(key)) {
    return value === null || (typeof value === "number" && Number.isFinite(value));
  }
  const allowed = ENUMS[key];
  if (allowed) return typeof value === "string" && allowed.includes(value);
  if (typeof fallback === "number") return typeof value === "number" && Number.isFinite(value);
  return typeof value === typeof fallback;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Lays one stored element over the defaults of its kind; unknown fields are kept. */
export function normaliseItem(element: Record<string, unknown>): TriggerSetItem {
  const kind: ItemKind =
    element.kind === "timer" || element.kind === "alias" ? element.kind : "trigger";
  const item: Record<string, unknown> = { ...defaultItem(kind) };
  for (const [key, value] of Object.entries(element)) {
    if (!(key in item) || fieldFits(key, value, item[key])) item[key] = value;
  }
  item.kind = kind;
  return item as unknown as TriggerSetItem;
}

/**
 * Normalises a loaded value into a version 2 set, or null when it is unusable (not an object,
 * an unknown version, or no item array), in which case the caller starts with an empty set.
 */
export function normaliseTriggerSet(value: unknown): TriggerSet | null {
  if (!isObject(value)) return null;
  let stored: unknown;
  if (value.version === 2) stored = value.items;
  else if (value.version === 1) stored = value.triggers;
  else return null;
  // A version 2 set may omit an empty item list.
  if (stored === undefined && value.version === 2) stored = [];
  if (!Array.isArray(stored)) return null;
  const items = stored.filter(isObject).map(normaliseItem);
  const groups = Array.isArray(value.disabledGroups)
    ? value.disabledGroups.filter((g): g is string => typeof g === "string")
    : [];
  return { version: 2, items, disabledGroups: groups };
}

/** Whole seconds as their non-zero parts: "1h 2m 3s", "0s" when all are zero. */
export function formatDuration(seconds: number): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const parts: string[] = [];
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (h) parts.push(`${h}h`);
  if (m) parts.push(`${m}m`);
  if (s) parts.push(`${s}s`);
  return parts.length ? parts.join(" ") : "0s";
}

/** Seconds after midnight as HH:MM:SS, hours taken modulo 24. */
export function formatTimeOfDay(seconds: number): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(total / 3600) % 24)}:${two(Math.floor((total % 3600) / 60))}:${two(total % 60)}`;
}

export function displayName(item: TriggerSetItem): string {
  if (item.name) return item.name;
  if (item.kind === "timer") {
    return item.when === "at"
      ? `At ${formatTimeOfDay(item.at)}`
      : `Every ${formatDuration(item.interval)}`;
  }
  if (item.match) return item.match;
  return `(new ${item.kind})`;
}

/** Is the item switched on and meant for this world and character? */
export function itemActive(item: TriggerSetItem, set: TriggerSet, scope: TriggerScope): boolean {
  if (!item.enabled) return false;
  if (item.group && set.disabledGroups.includes(item.group)) return false;
  if (item.world && item.world !== scope.world) return false;
  if (item.character) {
    if (scope.character === null) return false;
    if (item.character.toLowerCase() !== scope.character.toLowerCase()) return false;
  }
  return true;
}
