// The vitals bar's arithmetic and texts: bar fractions, the experience bar, the administrator
// row's names, durations and menus. Pure, so the bar's DOM code only places what this says.

import type { MenuAction } from "../ItemMenu";
import { objectOrEmpty, type Obj } from "../../controller/gmcpValues";

/** The highest mortal level. */
export const MAX_MORTAL_LEVEL = 100;
/** Administration starts here; also the invisibility level "Admins". */
export const ADMIN_LEVEL = 101;
/** A remort value that, at level 100, marks a character who cannot advance further. */
export const FINAL_REMORT = 255;

export interface BarSpec {
  vital: string;
  max: string;
  label: string;
  fill: string;
}

export const MAIN_BARS: readonly BarSpec[] = [
  { vital: "hp", max: "maxhp", label: "Vd", fill: "#d42a3c" },
  { vital: "mana", max: "maxmana", label: "Mn", fill: "#3266e0" },
  { vital: "moves", max: "maxmoves", label: "Mv", fill: "#23a85e" },
];

const MAIN_VITALS = new Set(MAIN_BARS.flatMap((b) => [b.vital, b.max]));

const EXTRA_LABELS: Record<string, { label: string; fill?: string }> = {
  ep: { label: "En", fill: "#c98a2a" },
  wp: { label: "Wp", fill: "#8a4fd0" },
  gp: { label: "Gp" },
  sp: { label: "Sp" },
};
const EXTRA_FILL = "#6b7a90";

export const XP_FILL = "#c9952a";
export const XP_REMORT_FILL = "#e8b84a";

/** The extra bar of a vital `x` reported with `maxx`. */
export function extraBar(vital: string): BarSpec {
  const known = EXTRA_LABELS[vital];
  return {
    vital,
    max: `max${vital}`,
    label: known?.label ?? vital.slice(0, 2).toUpperCase(),
    fill: known?.fill ?? EXTRA_FILL,
  };
}

/** The vitals other than the three main ones that have a known maximum, in first-seen order. */
export function extraVitals(values: Readonly<Record<string, number>>): string[] {
  return Object.keys(values).filter((k) => !MAIN_VITALS.has(k) && !k.startsWith("max") && values[`max${k}`] !== undefined);
}

export function fraction(value: number | undefined, max: number | undefined): number {
  if (value === undefined || max === undefined || max === 0 || !Number.isFinite(max)) return 0;
  return Math.min(1, Math.max(0, value / max));
}

export function barText(value: number | undefined, max: number | undefined): string {
  return value === undefined ? "" : `${value}/${max === undefined ? "?" : max}`;
}

const ptBR = new Intl.NumberFormat("pt-BR");

/** Brazilian Portuguese digit grouping (12.345). */
export function grouped(n: number): string {
  return ptBR.format(n);
}

/** 9 999, 12.3k, 123k, 1.2M. */
export function shortNumber(n: number): string {
  const a = Math.abs(n);
  if (a < 10_000) return String(n);
  if (a < 1_000_000) return a < 100_000 ? `${(n / 1000).toFixed(1)}k` : `${Math.round(n / 1000)}k`;
  return `${(n / 1_000_000).toFixed(1)}M`;
}

export function numberField(obj: Obj | null, key: string): number | undefined {
  const v = obj?.[key];
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

export type XpBar =
  | { shown: false }
  | { shown: true; fraction: number; text: string; title: string; canRemort: boolean };

/** The experience bar of a status, or hidden. */
export function xpBar(status: Obj | null): XpBar {
  if (!status) return { shown: false };
  const level = numberField(status, "level");
  const remort = numberField(status, "remort") ?? 0;
  if (level !== undefined && (level > MAX_MORTAL_LEVEL || (level === MAX_MORTAL_LEVEL && remort === FINAL_REMORT))) {
    return { shown: false };
  }
  if (status.canremort === true) {
    return { shown: true, fraction: 1, text: "", title: "Você já pode remortar", canRemort: true };
  }
  const exp = numberField(status, "exp");
  const toLevel = numberField(status, "exptolevel");
  if (exp === undefined || toLevel === undefined) return { shown: false };
  const start = numberField(status, "levelstart") ?? 0;
  const span = exp + toLevel - start;
  return {
    shown: true,
    fraction: span <= 0 ? 0 : Math.min(1, Math.max(0, (exp - start) / span)),
    text: shortNumber(toLevel),
    title: `Próximo nível: ${grouped(toLevel)} de experiência`,
    canRemort: false,
  };
}

/** 42m, 5h 3m, 2d 4h. */
export function duration(seconds: number): string {
  const minutes = Math.max(0, Math.floor(seconds / 60));
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ${minutes % 60}m`;
  return `${Math.floor(hours / 24)}d ${hours % 24}h`;
}

/** The name of an invisibility level for a character of level `own`. */
export function invisName(level: number, own: number | undefined): string {
  if (level <= 0) return "Visible (30 min)";
  if (level === 1) return "Visible";
  if (level === own) return "Max";
  if (level === ADMIN_LEVEL) return "Admins";
  return String(level);
}

export function invisMenu(own: number, current: number): MenuAction[] {
  const levels: [string, number][] = [["Visible (30 min)", 0], ["Visible", 1]];
  if (own > ADMIN_LEVEL) levels.push(["Admins", ADMIN_LEVEL]);
  levels.push(["Max", own]);
  return levels.map(([label, level]) => ({
    label,
    command: `invis ${level}`,
    current: level === current || (level === 0 && current < 0),
  }));
}

/** OLC editors by the type of an unsaved change; the first five are per zone. */
export const OLC_EDITORS: Record<string, { label: string; editor: string; perZone: boolean }> = {
  room: { label: "Rooms", editor: "redit", perZone: true },
  object: { label: "Objects", editor: "oedit", perZone: true },
  mobile: { label: "Mobiles", editor: "medit", perZone: true },
  shop: { label: "Shops", editor: "sedit", perZone: true },
  zone: { label: "Zone commands", editor: "zedit", perZone: true },
  help: { label: "Help", editor: "hedit", perZone: false },
  config: { label: "Game configuration", editor: "cedit", perZone: false },
  social: { label: "Socials", editor: "aedit", perZone: false },
};

export function unsavedMenu(list: unknown[]): MenuAction[] {
  return list.map((raw) => {
    const entry = objectOrEmpty(raw);
    const type = typeof entry.type === "string" ? entry.type : "";
    const known = OLC_EDITORS[type];
    if (!known) return { label: type || "Other", run: () => undefined };
    const zone = numberField(entry, "zone");
    if (known.perZone && zone !== undefined) {
      return { label: `${known.label}, zone ${zone}`, command: `${known.editor} save ${zone}` };
    }
    return { label: known.label, command: `${known.editor} save` };
  });
}

export function prayerKey(prayer: Obj): string {
  return `${String(prayer.name)}@${numberField(prayer, "at") ?? 0}`;
}

/** The prayers not dismissed. */
export function waitingPrayers(admin: Obj | null, dismissed: ReadonlySet<string>): Obj[] {
  const list = Array.isArray(admin?.prayers) ? admin!.prayers.map(objectOrEmpty) : [];
  return list.filter((p) => !dismissed.has(prayerKey(p)));
}

export function prayersMenu(prayers: Obj[], serverNow: number, dismiss: () => void): { title: string; actions: MenuAction[] } {
  const actions: MenuAction[] = prayers.map((p) => {
    const name = typeof p.name === "string" ? p.name : "?";
    const at = numberField(p, "at");
    const age = at === undefined ? "" : ` (${duration(serverNow - at)} ago)`;
    const text = typeof p.text === "string" ? p.text : "";
    return { label: `${name}${age}: ${text}`, command: `atender ${name} `, insert: true };
  });
  if (prayers.length > 0) actions.push({ label: "Dismiss", separated: true, run: dismiss });
  return {
    title: prayers.length > 0 ? "Waiting for an answer: click to answer" : "No prayers waiting",
    actions,
  };
}

/** System log levels as the game names them. */
export const SYSLOG_LEVELS = ["desligado", "compacto", "normal", "completo"] as const;
const SYSLOG_NAMES = ["off", "brief", "normal", "complete"];
export const DEFAULT_SYSLOG = 2;

export function syslogName(level: number): string {
  return SYSLOG_NAMES[level] ?? String(level);
}

/** The command a click on the syslog chip sends. */
export function syslogCommand(current: number, remembered: number): string {
  return current > 0 ? "syslog desligado" : `syslog ${SYSLOG_LEVELS[remembered] ?? "normal"}`;
}

export function syslogKey(character: string): string {
  return `veldrane.syslog.${character.toLowerCase()}`;
}

/** The remembered level (1 to 3) for a character, 2 when none or storage fails. */
export function rememberedSyslog(character: string | null, storage: Pick<Storage, "getItem"> | null): number {
  if (!character || !storage) return DEFAULT_SYSLOG;
  try {
    const n = Number(storage.getItem(syslogKey(character)));
    return Number.isInteger(n) && n >= 1 && n <= 3 ? n : DEFAULT_SYSLOG;
  } catch {
    return DEFAULT_SYSLOG;
  }
}

export function rememberSyslog(character: string | null, level: number, storage: Pick<Storage, "setItem"> | null): void {
  if (!character || !storage || !(level >= 1 && level <= 3)) return;
  try {
    storage.setItem(syslogKey(character), String(level));
  } catch {
    // Storage full or refused: the default level serves.
  }
}
