// The settings record ("settings.json"): its shape, its defaults and how an old or hand-edited
// file is brought into shape. The core stores whatever the page gives it, so every rule about
// the record lives here.

/** Host of the public game world. One constant so that moving the game is a one-line change. */
export const PUBLIC_WORLD_HOST = "veldrane3.example.net";

/** The only record format this client reads; a file of another version is not used. */
export const SETTINGS_VERSION = 1;

/** Password prompt of the built-in worlds (Portuguese game, English fallback). */
export const DEFAULT_PASSWORD_PROMPT = "(?i)(senha|password)\\s*:\\s*$";

/** Password prompt given to a world the player adds. */
export const NEW_WORLD_PASSWORD_PROMPT = "(?i)(password|senha)\\s*:\\s*$";

export type Charset = "auto" | "cp1252" | "utf8";
export type Mode = "veldranal" | "simple";
export type Antialias = "off" | "lcd";
export type Background = "solid" | "translucent";
export type FlashTaskbar = "any" | "messages" | "off";
export type WalkKeys = "off" | "ctrl-wasd" | "numpad";

export interface World {
  id: string;
  name: string;
  host: string;
  port: number;
  charset: Charset;
  passwordPrompt: string | null;
  allowMccp: boolean;
  allowGmcp: boolean;
  username: string;
  [key: string]: unknown;
}

export interface FontChoice {
  family: string;
  sizePt: number;
}

export interface Macro {
  id: string;
  key: string;
  command: string;
}

export interface KnownCharacter {
  world: string;
  name: string;
}

export const FEATURE_FLAGS = [
  "automap",
  "groupPane",
  "fightPanel",
  "combatNumbers",
  "vitalsBars",
  "chatPane",
  "chatTimestamps",
  "bonusGlow",
  "characterPane",
  "tabComplete",
  "roomHeader",
  "vnums",
  "effectsOverlay",
] as const;
export type Feature = (typeof FEATURE_FLAGS)[number];
export type FeatureFlags = Record<Feature, boolean>;

export interface ChatPaneState {
  right: number;
  top: number;
  width: number;
  height: number;
  alsoInMain: boolean;
  split: boolean;
  tab: string;
  poppedOut: boolean;
  window: unknown;
  docked: boolean;
  dockHeight: number;
  translucent: boolean;
  [key: string]: unknown;
}

export interface Settings {
  version: number;
  mode: Mode;
  veldranal: FeatureFlags;
  fixedFont: FontChoice;
  proportionalFont: FontChoice;
  antialias: Antialias;
  background: Background;
  modernUi: boolean;
  localEcho: boolean;
  flashTaskbar: FlashTaskbar;
  commandStacking: boolean;
  stackChar: string;
  bell: boolean;
  walkKeys: WalkKeys;
  macros: Macro[];
  autoReconnect: number;
  scrollbackLines: number;
  /** While the output is scrolled back, the newest rows stay visible in a strip at its bottom. */
  splitScrollback: boolean;
  chatPane: ChatPaneState;
  characterPaneOpen: boolean;
  characterPaneIntroduced: boolean;
  roomHeaderDefaulted: boolean;
  characterPaneWidth: number;
  automapOpen: boolean;
  automapScale: number;
  effectsShown: number;
  worlds: World[];
  seededWorlds: string[];
  lastWorldId: string | null;
  knownCharacters: KnownCharacter[];
  [key: string]: unknown;
}

/** The public game world as first offered. */
export function publicWorld(): World {
  return {
    id: "veldrane3",
    name: "Veldrane3",
    host: PUBLIC_WORLD_HOST,
    port: 4000,
    charset: "cp1252",
    passwordPrompt: DEFAULT_PASSWORD_PROMPT,
    allowMccp: true,
    allowGmcp: true,
    username: "",
  };
}

/** The demo world that `make run` starts; only development builds offer it. */
export function localWorld(): World {
  return { ...publicWorld(), id: "veldrane3-local", name: "Veldrane3 (local dev)", host: "127.0.0.1" };
}

/** A world the player adds in the dialog. */
export function newWorld(): World {
  return {
    id: newWorldId(),
    name: "",
    host: "",
    port: 4000,
    charset: "auto",
    passwordPrompt: NEW_WORLD_PASSWORD_PROMPT,
    allowMccp: true,
    allowGmcp: true,
    username: "",
  };
}

export function defaultChatPane(): ChatPaneState {
  return {
    right: 18,
    top: 10,
    width: 440,
    height: 190,
    alsoInMain: true,
    split: false,
    tab: "all",
    poppedOut: true,
    window: null,
    docked: false,
    dockHeight: 240,
    translucent: true,
  };
}

function allFeatures(): FeatureFlags {
  return Object.fromEntries(FEATURE_FLAGS.map((f) => [f, true])) as FeatureFlags;
}

export function defaultSettings(dev: boolean): Settings {
  return {
    version: SETTINGS_VERSION,
    mode: "veldranal",
    veldranal: allFeatures(),
    fixedFont: { family: "Veldrane Mono", sizePt: 10 },
    proportionalFont: { family: "Veldrane Mono", sizePt: 10 },
    antialias: "off",
    background: "solid",
    modernUi: true,
    localEcho: true,
    flashTaskbar: "messages",
    commandStacking: false,
    stackChar: ";",
    bell: true,
    walkKeys: "numpad",
    macros: [],
    autoReconnect: 0,
    scrollbackLines: 10000,
    splitScrollback: true,
    chatPane: defaultChatPane(),
    characterPaneOpen: false,
    characterPaneIntroduced: false,
    roomHeaderDefaulted: true,
    characterPaneWidth: 290,
    automapOpen: true,
    automapScale: 1,
    effectsShown: 3,
    worlds: dev ? [publicWorld(), localWorld()] : [publicWorld()],
    seededWorlds: ["veldrane3"],
    // A development build runs next to the demo world; the public host is no use there.
    lastWorldId: dev ? localWorld().id : "veldrane3",
    knownCharacters: [],
  };
}

/** Pixel fonts come in fixed sizes only; the first listed size wins a tie. */
const PIXEL_FONT_SIZES: Record<string, number[]> = {
  "Veldrane Mono": [10, 12, 15],
  "Fixedsys Excelsior 3.01": [12],
};

/** Scalable fonts above this point size make the output view too coarse to be useful. */
const MAX_SCALABLE_SIZE_PT = 14;

const CHARACTER_PANE_MIN = 220;
const CHARACTER_PANE_MAX = 720;
const EFFECTS_SHOWN_MAX = 10;
const RECONNECT_DELAYS = [0, 10, 30];

const ID_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";

function randomId(prefix: string): string {
  let id = prefix;
  for (let i = 0; i < 8; i++) id += ID_ALPHABET[Math.floor(Math.random() * ID_ALPHABET.length)];
  return id;
}

export const newWorldId = (): string => randomId("w");
export const newMacroId = (): string => randomId("m");

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function normaliseFont(value: unknown, fallback: FontChoice): FontChoice {
  const font = { ...fallback, ...(isObject(value) ? value : {}) } as FontChoice;
  const sizes = PIXEL_FONT_SIZES[font.family];
  const size = Number(font.sizePt);
  if (sizes) {
    let best = sizes[0];
    for (const s of sizes) if (Math.abs(s - size) < Math.abs(best - size)) best = s;
    font.sizePt = best;
  } else if (!(size <= MAX_SCALABLE_SIZE_PT)) {
    font.sizePt = Number.isFinite(size) ? MAX_SCALABLE_SIZE_PT : fallback.sizePt;
  }
  return font;
}

function normaliseFlash(value: unknown): FlashTaskbar {
  if (value === true) return "any";
  if (value === false) return "off";
  return value === "any" || value === "messages" || value === "off" ? value : "messages";
}

function normaliseStackChar(value: unknown): string {
  if (typeof value !== "string") return ";";
  const first = [...value.trim()][0];
  return first ?? ";";
}

function normaliseMacros(value: unknown): Macro[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((m): m is Record<string, unknown> => isObject(m) && typeof m.key === "string" && typeof m.command === "string")
    .map((m) => ({ ...m, id: typeof m.id === "string" ? m.id : newMacroId() }) as Macro);
}

function normaliseWorld(value: unknown): World {
  const world = { ...publicWorld(), ...(isObject(value) ? value : {}) } as World;
  if (typeof world.username !== "string") world.username = "";
  return world;
}

function sameServer(a: World, b: World): boolean {
  return String(a.host).toLowerCase() === String(b.host).toLowerCase() && Number(a.port) === Number(b.port);
}

function clampRounded(value: unknown, min: number, max: number, fallback: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, Math.round(value)));
}

/**
 * Brings a stored record into the current shape; null when it is no record of this version
 * (the caller then uses the defaults). Unknown keys are kept so that a newer dialog's additions
 * survive a round trip.
 */
export function normaliseSettings(raw: unknown, dev: boolean): Settings | null {
  if (!isObject(raw) || raw.version !== SETTINGS_VERSION) return null;
  const defaults = defaultSettings(dev);
  const s = { ...defaults, ...raw } as Settings;

  if (s.antialias !== "lcd") s.antialias = "off";
  s.fixedFont = normaliseFont(raw.fixedFont, defaults.fixedFont);
  s.proportionalFont = normaliseFont(raw.proportionalFont, defaults.proportionalFont);

  s.veldranal = { ...allFeatures(), ...(isObject(raw.veldranal) ? raw.veldranal : {}) } as FeatureFlags;
  if (!("roomHeaderDefaulted" in raw)) {
    s.veldranal.roomHeader = true;
    s.roomHeaderDefaulted = true;
  }

  const chat = { ...defaultChatPane(), ...(isObject(raw.chatPane) ? raw.chatPane : {}) } as ChatPaneState;
  delete chat.collapsed;
  chat.poppedOut = !chat.docked;
  s.chatPane = chat;

  s.effectsShown = clampRounded(raw.effectsShown, 0, EFFECTS_SHOWN_MAX, 3);
  if (!RECONNECT_DELAYS.includes(s.autoReconnect)) s.autoReconnect = 0;
  s.flashTaskbar = normaliseFlash(raw.flashTaskbar);
  if (typeof s.splitScrollback !== "boolean") s.splitScrollback = true;
  s.stackChar = normaliseStackChar(raw.stackChar);
  s.macros = normaliseMacros(raw.macros);

  s.worlds = Array.isArray(raw.worlds) ? raw.worlds.map(normaliseWorld) : defaults.worlds;
  // A file without the key predates seeding: it starts from the defaults, which already name the
  // public world, so the player's own list is left as it is.
  s.seededWorlds = Array.isArray(raw.seededWorlds)
    ? raw.seededWorlds.filter((id) => typeof id === "string")
    : [...defaults.seededWorlds];
  for (const builtin of [publicWorld()]) {
    if (s.seededWorlds.includes(builtin.id)) continue;
    s.seededWorlds.push(builtin.id);
    if (!s.worlds.some((w) => w.id === builtin.id || sameServer(w, builtin))) s.worlds.push(builtin);
  }
  if (!("lastWorldId" in raw) && !findWorld(s, s.lastWorldId)) s.lastWorldId = publicWorld().id;
  if (!s.lastWorldId && s.worlds.length > 0) s.lastWorldId = s.worlds[0].id;

  s.characterPaneWidth = clampRounded(raw.characterPaneWidth, CHARACTER_PANE_MIN, CHARACTER_PANE_MAX, 290);
  s.knownCharacters = Array.isArray(raw.knownCharacters)
    ? raw.knownCharacters.filter(
        (k): k is KnownCharacter => isObject(k) && typeof k.world === "string" && typeof k.name === "string" && k.name !== "",
      )
    : [];
  return s;
}

/**
 * The list with {world, name} appended, or null when the name is empty or the world already
 * lists it (names compare without regard to case).
 */
export function addKnownCharacter(list: KnownCharacter[], world: string, name: string): KnownCharacter[] | null {
  if (!name) return null;
  const lower = name.toLowerCase();
  if (list.some((k) => k.world === world && k.name.toLowerCase() === lower)) return null;
  return [...list, { world, name }];
}

/** A game-specific feature is on only in the game's own mode. */
export function featureOn(settings: Settings, feature: Feature): boolean {
  return settings.mode === "veldranal" && settings.veldranal[feature] === true;
}

export function findWorld(settings: Settings, id: string | null | undefined): World | undefined {
  return id == null ? undefined : settings.worlds.find((w) => w.id === id);
}

/** Whether the game's copy of channel talk stays in the main output. */
export function commInMain(settings: Settings): boolean {
  return featureOn(settings, "chatPane") ? settings.chatPane.alsoInMain !== false : true;
}

export function allowGmcpFor(world: World, settings: Settings): boolean {
  return world.allowGmcp === true && settings.mode === "veldranal";
}

/** The session configuration sent with `connect` and `reconfigure`. */
export interface SessionConfig {
  charset: Charset;
  allowMccp: boolean;
  allowGmcp: boolean;
  passwordPrompt: string | null;
  localEcho: boolean;
  commInMain: boolean;
}

export function connectionConfig(world: World, settings: Settings): SessionConfig {
  return {
    charset: world.charset,
    allowMccp: world.allowMccp,
    allowGmcp: allowGmcpFor(world, settings),
    passwordPrompt: world.passwordPrompt,
    localEcho: settings.localEcho,
    commInMain: commInMain(settings),
  };
}

/** The port as stored, or 4000 when it is empty, zero or not a number. */
export function worldPort(world: World): number {
  const port = Number(world.port);
  return Number.isFinite(port) && port !== 0 ? port : 4000;
}
