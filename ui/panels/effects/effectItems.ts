// What the effects overlay shows, worked out from the game's effect entries and the active
// bonus hours: one display item per icon, their order, which fold into the "+N" chip, and the
// texts. Pure functions, so the rules are tested without a page.

import type { ActiveBonus } from "../../controller/GameState";
import { objectOrEmpty, type Obj } from "../../controller/gmcpValues";
import pictureTable from "./pictures.json";

/** Names that are harmful even when the entry does not say so. */
export const HARMFUL_NAMES = new Set([
  "blindness", "curse", "poison", "soul poison", "chill touch", "sleep", "silence", "make brave",
  "send zombie", "charm person", "no flee",
]);

/** Counters that always show (group 2), whatever the icon limit. */
const SHIELD_COUNTERS = new Set(["stoneskin", "bugshield"]);

/** An effect with at most this many hours left is about to run out (its icon pulses). */
export const EXPIRING_HOURS = 1;

/** Hue of every bonus hour icon. */
const BONUS_HUE = 355;

const BONUS_TYPES: Record<string, { glyph: string; name: string }> = {
  exp: { glyph: "XP", name: "Experience" },
  gold: { glyph: "GOLD", name: "Gold" },
  drops: { glyph: "DROP", name: "Drops" },
  damage: { glyph: "DMG", name: "Damage" },
};

export interface Picture {
  /** Path of the picture, relative to the page. */
  src: string;
  /** The colour it is drawn over. */
  tint: string;
}

export interface DisplayItem {
  key: string;
  /** 0 bonus, 1 harmful, 2 shield counters, 3 everything else. */
  group: number;
  name: string;
  /** Sort key: remaining hours; Infinity for permanent effects and counters. */
  hours: number;
  time: string;
  /** For bonuses: the wall-clock end (ms) the countdown uses. */
  ends?: number;
  detail: string;
  glyph: string;
  hue: number;
  icon: Picture | null;
  badge: string;
  expiring: boolean;
  dispel: boolean;
}

const PICTURES: Map<string, Picture> = (() => {
  const map = new Map<string, Picture>();
  for (const [tint, table] of Object.entries(pictureTable.tints)) {
    for (const effect of Object.keys(table)) map.set(effect, { src: `effects/${pictureFile(effect)}`, tint });
  }
  return map;
})();

/** The picture's file: lower case, apostrophes removed, blanks as hyphens. */
export function pictureFile(effect: string): string {
  return `${effect.toLowerCase().replace(/['\u2019]/g, "").replace(/\s+/g, "-")}.png`;
}

/** The picture of an effect name, or null (then the glyph shows). */
export function pictureFor(name: string): Picture | null {
  let key = name.toLowerCase().replace(/\u2019/g, "'");
  if (key === "no flee") key = "make brave";
  return PICTURES.get(key) ?? null;
}

/** Every effect that has a picture, with its file and tint (the credits and the tests). */
export function pictureList(): { effect: string; picture: Picture }[] {
  return [...PICTURES].map(([effect, picture]) => ({ effect, picture }));
}

/** Up to four letters standing for a name when there is no picture. */
export function glyphFor(name: string): string {
  const words = name.split(/[\s-]+/).filter((w) => w !== "");
  if (words.length >= 3) return words.slice(0, 3).map((w) => w[0]!.toUpperCase()).join("");
  if (words.length === 2) return (words[0]![0]! + words[1]![0]!).toUpperCase() + (words[1]![1] ?? "");
  const one = words[0] ?? "";
  return one.slice(0, 1).toUpperCase() + one.slice(1, 3);
}

/** A stable hue (0-359) from the lower-cased name. */
export function hueFor(name: string): number {
  let h = 0;
  for (const ch of name.toLowerCase()) h = (Math.imul(h, 31) + ch.codePointAt(0)!) >>> 0;
  return h % 360;
}

/** Remaining time as h:mm:ss from an hour on, else m:ss. */
export function countdown(endsAt: number, now: number): string {
  const total = Math.max(0, Math.round((endsAt - now) / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

function bonusItem(bonus: ActiveBonus, now: number): DisplayItem {
  const known = BONUS_TYPES[bonus.type];
  return {
    key: `bonus:${bonus.type}`,
    group: 0,
    name: `Bonus hour: ${known ? known.name : bonus.type}`,
    hours: 0,
    time: countdown(bonus.endsAt, now),
    ends: bonus.endsAt,
    detail: `×${bonus.multiplier}, time approximate`,
    glyph: known ? known.glyph : bonus.type.slice(0, 4).toUpperCase(),
    hue: BONUS_HUE,
    icon: null,
    badge: `x${bonus.multiplier}`,
    expiring: false,
    dispel: false,
  };
}

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : undefined;
}

function effectItem(entry: Obj): DisplayItem {
  const name = text(entry.name) ?? "?";
  const lower = name.toLowerCase();
  const kind = text(entry.kind);
  const item = text(entry.item);
  const hoursRaw = entry.hours;
  const hasHours = hoursRaw !== undefined && hoursRaw !== null;
  const harmful = entry.harmful === true || HARMFUL_NAMES.has(lower);
  let group = harmful ? 1 : 3;
  let hours = Infinity;
  let time = "";
  let detail = "";
  if (kind !== undefined) {
    if (SHIELD_COUNTERS.has(kind)) group = 2;
    if (kind === "bugshield") {
      time = `${typeof entry.percent === "number" ? entry.percent : 0}%`;
      detail = "Shield left";
    } else {
      time = entry.count === undefined || entry.count === null ? "" : String(entry.count);
      detail = "Count";
    }
  } else if (!hasHours) {
    detail = item !== undefined ? `From ${item}` : (text(entry.desc) ?? "");
  } else {
    hours = typeof hoursRaw === "number" && Number.isFinite(hoursRaw) ? hoursRaw : 0;
    time = `${hours}h`;
    const modifier = typeof entry.modifier === "number" ? entry.modifier : 0;
    if (modifier !== 0) detail = `${modifier > 0 ? "+" : ""}${modifier} ${text(entry.apply) ?? "?"}`;
  }
  return {
    key: `aff:${kind ?? lower}${item !== undefined ? `@${item}` : ""}`,
    group,
    name,
    hours,
    time,
    detail,
    glyph: glyphFor(name),
    hue: hueFor(name),
    icon: pictureFor(kind ?? name),
    badge: "",
    expiring: kind === undefined && hasHours && hours <= EXPIRING_HOURS,
    dispel: entry.dispel === true,
  };
}

const collator = typeof Intl !== "undefined" ? new Intl.Collator() : null;

/** The sorted display items of the entries (a non-list means none) and the bonuses. */
export function displayItems(entries: unknown, bonuses: readonly ActiveBonus[], now: number): DisplayItem[] {
  const items: DisplayItem[] = bonuses.map((b) => bonusItem(b, now));
  const byKey = new Map<string, DisplayItem>();
  for (const raw of Array.isArray(entries) ? entries : []) {
    const item = effectItem(objectOrEmpty(raw));
    const first = byKey.get(item.key);
    if (first) {
      first.detail = [first.detail, item.detail].filter((d) => d !== "").join(", ");
      continue;
    }
    byKey.set(item.key, item);
    items.push(item);
  }
  return items.sort(
    (a, b) =>
      a.group - b.group ||
      (a.hours === b.hours ? 0 : a.hours < b.hours ? -1 : 1) ||
      (collator ? collator.compare(a.name, b.name) : a.name < b.name ? -1 : a.name > b.name ? 1 : 0),
  );
}

/**
 * The icons to show with the limit `shown` on beneficial ones: groups 0 to 2 always, then the
 * first `shown` of group 3, unless only one would be left over (then it shows too). `hidden`
 * is the count that folds into the "+N" chip.
 */
export function visibleItems(items: readonly DisplayItem[], shown: number): { icons: DisplayItem[]; hidden: number } {
  const always = items.filter((i) => i.group < 3);
  const rest = items.filter((i) => i.group >= 3);
  const limit = rest.length - shown <= 1 ? rest.length : Math.max(0, shown);
  return { icons: [...always, ...rest.slice(0, limit)], hidden: rest.length - limit };
}
