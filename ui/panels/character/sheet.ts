// What the character sheet shows, worked out from the status, the stats and the who list before
// any of it becomes DOM: the hero, the experience bar, the attribute stones, the combat figures,
// the alignment gauge and the generic tables of a foreign game.

import { ATTRIBUTES, ptNumber } from "./vocabulary";

export type Record_ = Record<string, unknown>;

export interface WhoEntry {
  name: string;
  pretitle?: unknown;
  title?: unknown;
  race?: unknown;
  class?: unknown;
  level?: unknown;
  remort?: unknown;
  clan?: unknown;
  immortal?: unknown;
  hidden?: unknown;
  rank?: unknown;
  flags?: unknown;
}

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const text = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

/** The own who-list entry merged with the status: the status knows the name, class and race best. */
export function heroOf(status: Record_, who: readonly WhoEntry[] | null): WhoEntry {
  const name = text(status.name);
  const entry = name ? who?.find((p) => p.name.toLowerCase() === name.toLowerCase()) : undefined;
  return {
    name: name ?? entry?.name ?? "?",
    title: entry?.title ?? status.title,
    class: status.class ?? entry?.class,
    race: status.race ?? entry?.race,
    pretitle: entry?.pretitle,
    clan: entry?.clan,
    immortal: entry?.immortal,
    level: status.level,
    remort: status.remort,
  };
}

export interface Experience {
  fraction: number;
  text: string;
  tooltip: string;
  ready: boolean;
}

/** The bar towards the next level; null without experience figures. */
export function experienceOf(status: Record_): Experience | null {
  const exp = num(status.exp);
  if (exp === undefined) return null;
  if (status.canremort === true) return { fraction: 1, text: "você já pode remortar", tooltip: "", ready: true };
  const toLevel = num(status.exptolevel);
  if (toLevel === undefined) return { fraction: 0, text: "", tooltip: "", ready: false };
  const start = num(status.levelstart) ?? 0;
  const span = exp + toLevel - start;
  const fraction = span <= 0 ? 0 : Math.min(1, Math.max(0, (exp - start) / span));
  return {
    fraction,
    text: `faltam ${ptNumber(toLevel)}`,
    tooltip: `Próximo nível: ${ptNumber(toLevel)} de experiência (${Math.floor(fraction * 100)}%)`,
    ready: false,
  };
}

export interface Stone {
  abbrev: string;
  value: string;
  tooltip: string;
}

export function attributeStones(stats: Record_): Stone[] {
  return ATTRIBUTES.map((a) => {
    const value = ptNumber(stats[a.key]);
    const add = num(stats.stradd);
    if (a.key === "str" && add !== undefined && add !== 0) {
      return { abbrev: a.abbrev, value: `${value}/${add}`, tooltip: `${a.name} ${value}/${add}` };
    }
    return { abbrev: a.abbrev, value, tooltip: a.name };
  });
}

const signed = (v: unknown) => (typeof v === "number" && v > 0 ? `+${ptNumber(v)}` : ptNumber(v));

export function combatFigures(stats: Record_): [label: string, value: string][] {
  return [
    ["Armadura", ptNumber(stats.ac)],
    ["Acerto", signed(stats.hitroll)],
    ["Dano", signed(stats.damroll)],
    ["Dano médio", `${ptNumber(stats.dammin)}–${ptNumber(stats.dammax)}`],
  ];
}

export interface Alignment {
  word: "Bom" | "Mau" | "Neutro";
  value: number;
  /** Where the marker sits, 0 (evil end) to 1 (good end). */
  at: number;
}

export function alignmentOf(status: Record_): Alignment {
  const value = num(status.alignment) ?? 0;
  const word = value >= 350 ? "Bom" : value <= -350 ? "Mau" : "Neutro";
  return { word, value, at: (Math.min(1000, Math.max(-1000, value)) + 1000) / 2000 };
}

/** "max_hp" reads "Max hp". */
export function fieldLabel(key: string): string {
  const spaced = key.replace(/_/g, " ");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

const HEAD_FIELDS = new Set(["name", "fullname", "pretitle", "title", "race", "class"]);

/** The rows of a generic table: every field holding a number or a non-empty text. */
export function genericRows(record: Record_, skipHead = false): [label: string, value: string][] {
  const rows: [string, string][] = [];
  for (const [key, value] of Object.entries(record)) {
    if (skipHead && HEAD_FIELDS.has(key)) continue;
    if (typeof value === "number" && Number.isFinite(value)) rows.push([fieldLabel(key), ptNumber(value)]);
    else if (typeof value === "string" && value !== "") rows.push([fieldLabel(key), value]);
  }
  return rows;
}
