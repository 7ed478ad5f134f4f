// Turning what the dialog's controls hold into a settings record. The dialog reads its
// controls into `DialogValues`; every rule that shapes the stored record lives here, so it can
// be checked without a page.

import {
  FEATURE_FLAGS,
  type Antialias,
  type Background,
  type Charset,
  type Feature,
  type FlashTaskbar,
  type Settings,
  type WalkKeys,
  type World,
} from "./settings";

/** The port a world gets when its field is empty, zero or not a number. */
export const DEFAULT_PORT = 4000;
const EFFECTS_SHOWN_MAX = 10;
const EFFECTS_SHOWN_DEFAULT = 3;

/** One world card as typed; `source` is the world the card was made from. */
export interface WorldCardValues {
  source: World;
  name: string;
  host: string;
  port: string;
  charset: Charset;
  username: string;
  /** The "Use TLS" switch; absent where the card has none. */
  tls?: boolean;
  /** The trusted certificate's fingerprint, null once the player forgot it; absent: unchanged. */
  tlsPin?: string | null;
}

export interface MacroRowValues {
  id: string;
  key: string;
  command: string;
}

export interface DialogValues {
  veldranalMode: boolean;
  features: Record<Feature, boolean>;
  effectsShown: unknown;
  fontFamily: string;
  fontSize: number;
  antialias: Antialias;
  background: Background;
  localEcho: boolean;
  flashTaskbar: FlashTaskbar;
  commandStacking: boolean;
  stackChar: string;
  bell: boolean;
  modernUi: boolean;
  walkKeys: WalkKeys;
  autoReconnect: number;
  worlds: WorldCardValues[];
  macros: MacroRowValues[];
  /** Settings keys added by other parts of the dialog, written over the record as they are. */
  extra?: Record<string, unknown>;
}

/** A finite number rounded and clamped to 0..10; anything else is 3. */
export function clampEffectsShown(value: unknown): number {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  if (typeof n !== "number" || !Number.isFinite(n)) return EFFECTS_SHOWN_DEFAULT;
  return Math.min(EFFECTS_SHOWN_MAX, Math.max(0, Math.round(n)));
}

/** The first character of the trimmed text; ";" when that is empty. */
export function stackCharOf(text: string): string {
  return [...text.trim()][0] ?? ";";
}

/** The port as typed, or 4000 when empty, zero or not a number. */
export function portOf(text: string): number {
  const trimmed = text.trim();
  const n = Number(trimmed);
  return trimmed === "" || !Number.isFinite(n) || n === 0 ? DEFAULT_PORT : n;
}

/** A card as a world record, or null when its host is empty (the card is dropped). */
export function worldFromCard(card: WorldCardValues): World | null {
  const host = card.host.trim();
  if (host === "") return null;
  const source = card.source;
  return {
    ...structuredClone(source),
    name: card.name.trim() || host,
    host,
    port: portOf(card.port),
    charset: card.charset,
    username: card.username.trim(),
    ...(card.tls === undefined ? {} : { tls: card.tls }),
    ...(card.tlsPin === undefined ? {} : { tlsPin: card.tlsPin }),
    // The dialog has no fields for these: they travel unchanged with the world.
    passwordPrompt: typeof source.passwordPrompt === "string" ? source.passwordPrompt : null,
    allowMccp: typeof source.allowMccp === "boolean" ? source.allowMccp : true,
    allowGmcp: typeof source.allowGmcp === "boolean" ? source.allowGmcp : true,
  };
}

/** The record the dialog stands for: `base` (the record it was opened with) with its values. */
export function collectSettings(base: Settings, v: DialogValues): Settings {
  const s: Settings = structuredClone(base);
  s.mode = v.veldranalMode ? "veldranal" : "simple";
  s.veldranal = { ...s.veldranal };
  for (const flag of FEATURE_FLAGS) s.veldranal[flag] = v.features[flag] === true;
  s.effectsShown = clampEffectsShown(v.effectsShown);

  s.fixedFont = { family: v.fontFamily, sizePt: v.fontSize };
  s.antialias = v.antialias;
  s.background = v.background;
  s.localEcho = v.localEcho;
  s.flashTaskbar = v.flashTaskbar;
  s.commandStacking = v.commandStacking;
  s.stackChar = stackCharOf(v.stackChar);
  s.bell = v.bell;
  s.modernUi = v.modernUi;
  s.walkKeys = v.walkKeys;
  s.autoReconnect = v.autoReconnect;

  s.worlds = v.worlds.map(worldFromCard).filter((w): w is World => w !== null);
  s.macros = v.macros
    .map((m) => ({ id: m.id, key: m.key, command: m.command.trim() }))
    .filter((m) => m.key !== "" && m.command !== "");
  if (!s.worlds.some((w) => w.id === s.lastWorldId)) s.lastWorldId = s.worlds[0]?.id ?? null;
  if (v.extra) Object.assign(s, structuredClone(v.extra));
  return structuredClone(s);
}
