// Trigger list files: the XML lists that MUSHclient and other clients exchange ("<!DOCTYPE
// muclient>"). Our own lists carry a version attribute and the item's id and scope; lists from
// other clients are read as far as this client can run them, and what it cannot run comes in
// switched off with the reason. Nothing in a file is ever evaluated: the text is scanned here,
// and values only ever become item fields.

import {
  defaultAlias,
  defaultTimer,
  defaultTrigger,
  newItemId,
  type AliasItem,
  type ItemKind,
  type SendTo,
  type SoundKind,
  type TimerItem,
  type TriggerItem,
  type TriggerSet,
  type TriggerSetItem,
} from "../controller/triggers/triggerSet";

/** The sixteen colours a trigger can ask for; a file names them by their index. */
export const NAMED_COLOURS: readonly number[] = [
  0x000000, 0xc00000, 0x00c000, 0xc0c000, 0x0000c0, 0xc000c0, 0x00c0c0, 0xc0c0c0,
  0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff,
];

const KINDS: readonly ItemKind[] = ["trigger", "alias", "timer"];
const CONTAINERS: Record<ItemKind, string> = { trigger: "triggers", alias: "aliases", timer: "timers" };
const CRLF = "\r\n";

// ---- writing -------------------------------------------------------------------------------

function escapeAttr(value: string): string {
  return value
    .replace(/\r\n?/g, "\n")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/\n/g, "&#10;");
}

function escapeText(value: string): string {
  return value
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/\r\n?|\n/g, CRLF);
}

type AttrValue = string | number | boolean | null | undefined;

function hex(colour: number): string {
  return "#" + (colour & 0xffffff).toString(16).toUpperCase().padStart(6, "0");
}

/** Whole hours, whole minutes and the rest as seconds with two decimals. */
function splitSeconds(total: number): [number, number, string] {
  const t = Math.max(0, Number.isFinite(total) ? total : 0);
  const h = Math.floor(t / 3600);
  const m = Math.floor((t - h * 3600) / 60);
  return [h, m, (t - h * 3600 - m * 60).toFixed(2)];
}

function sendToAttr(to: SendTo): number | null {
  return to === "command" ? 1 : to === "note" ? 2 : null;
}

function soundAttrs(item: TriggerItem | TimerItem): [string, AttrValue][] {
  const hasSound = item.sound !== "none";
  return [
    ["sound", item.sound === "file" ? item.soundFile : null],
    ["sound_if_inactive", hasSound && item.soundInactiveOnly],
    ["beep", item.sound === "beep"],
    ["flash_taskbar", item.flash],
  ];
}

const scopeAttrs = (item: TriggerSetItem): [string, AttrValue][] => [
  ["id", item.id],
  ["world", item.world],
  ["character", item.character],
];

function triggerAttrs(t: TriggerItem): [string, AttrValue][] {
  const fgIndex = t.matchFg === null ? -1 : NAMED_COLOURS.indexOf(t.matchFg);
  const bgIndex = t.matchBg === null ? -1 : NAMED_COLOURS.indexOf(t.matchBg);
  const recolour = t.fg !== null || t.bg !== null;
  const changeType = !recolour ? null : t.fg === null ? 2 : t.bg === null ? 1 : 0;
  return [
    ["name", t.name],
    ["group", t.group],
    ["enabled", t.enabled],
    ["match", t.match],
    ["regexp", t.regexp],
    ["ignore_case", t.ignoreCase],
    ["keep_evaluating", t.keepEvaluating],
    ["match_text_colour", fgIndex >= 0],
    ["text_colour", fgIndex >= 0 ? fgIndex : null],
    ["match_back_colour", bgIndex >= 0],
    ["back_colour", bgIndex >= 0 ? bgIndex : null],
    ["omit_from_output", t.omit],
    ["custom_colour", recolour ? 17 : null],
    ["colour_change_type", changeType],
    ["other_text_colour", t.fg === null ? null : hex(t.fg)],
    ["other_back_colour", t.bg === null ? null : hex(t.bg)],
    ["make_bold", t.bold],
    ["make_italic", t.italic],
    ["make_underline", t.underline],
    ["style_line", t.styleLine],
    ...soundAttrs(t),
    ["send_to", sendToAttr(t.sendTo)],
    ["sequence", 100],
    ...scopeAttrs(t),
  ];
}

function aliasAttrs(a: AliasItem): [string, AttrValue][] {
  return [
    ["name", a.name],
    ["group", a.group],
    ["enabled", a.enabled],
    ["match", a.match],
    ["regexp", a.regexp],
    ["ignore_case", a.ignoreCase],
    ["keep_evaluating", a.keepEvaluating],
    ["send_to", sendToAttr(a.sendTo)],
    ["sequence", 100],
    ...scopeAttrs(a),
  ];
}

function timerAttrs(t: TimerItem): [string, AttrValue][] {
  const at = t.when === "at";
  const [h, m, s] = splitSeconds(at ? t.at : t.interval);
  const attrs: [string, AttrValue][] = [
    ["name", t.name],
    ["group", t.group],
    ["enabled", t.enabled],
    ["at_time", at],
    ["hour", h],
    ["minute", m],
    ["second", s],
  ];
  if (!at && t.offset) {
    const [oh, om, os] = splitSeconds(t.offset);
    attrs.push(["offset_hour", oh], ["offset_minute", om], ["offset_second", os]);
  }
  attrs.push(["one_shot", t.oneShot], ["active_closed", t.whileDisconnected], ...soundAttrs(t));
  attrs.push(["send_to", sendToAttr(t.sendTo)], ...scopeAttrs(t));
  return attrs;
}

function itemLines(item: TriggerSetItem): string[] {
  const attrs =
    item.kind === "trigger" ? triggerAttrs(item) : item.kind === "alias" ? aliasAttrs(item) : timerAttrs(item);
  const lines = [`  <${item.kind}`];
  for (const [name, value] of attrs) {
    if (value === null || value === undefined || value === false || value === "") continue;
    const text = value === true ? "y" : String(value);
    lines.push(`   ${name}="${escapeAttr(text)}"`);
  }
  lines.push("  >", `  <send>${escapeText(item.send ?? "")}</send>`, `  </${item.kind}>`);
  return lines;
}

/** UTC as "YYYY-MM-DD HH:MM:SS". */
function savedDate(now: Date): string {
  return now.toISOString().slice(0, 19).replace("T", " ");
}

/** The file's bytes: UTF-8 without a byte-order mark, every line ending CR LF. */
export function writeTriggerList(items: readonly TriggerSetItem[], now: Date): Uint8Array {
  const lines = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    "<!DOCTYPE muclient>",
    "<!-- Veldrane Client trigger list -->",
    "<muclient>",
    "",
  ];
  for (const kind of KINDS) {
    const ofKind = items.filter((i) => i.kind === kind);
    if (!ofKind.length) continue;
    const container = CONTAINERS[kind];
    lines.push(`<!-- ${container} -->`, "", `<${container}`, '   veldrane_version="1"', `   date_saved="${savedDate(now)}"`, "  >");
    for (const item of ofKind) lines.push(...itemLines(item));
    lines.push(`</${container}>`, "");
  }
  lines.push("</muclient>", "");
  // Send texts already carry CR LF inside their own line.
  return new TextEncoder().encode(lines.join(CRLF));
}

// ---- decoding ------------------------------------------------------------------------------

const CP1252_HIGH: Record<number, number> = {
  0x80: 0x20ac, 0x82: 0x201a, 0x83: 0x0192, 0x84: 0x201e, 0x85: 0x2026, 0x86: 0x2020, 0x87: 0x2021,
  0x88: 0x02c6, 0x89: 0x2030, 0x8a: 0x0160, 0x8b: 0x2039, 0x8c: 0x0152, 0x8e: 0x017d, 0x91: 0x2018,
  0x92: 0x2019, 0x93: 0x201c, 0x94: 0x201d, 0x95: 0x2022, 0x96: 0x2013, 0x97: 0x2014, 0x98: 0x02dc,
  0x99: 0x2122, 0x9a: 0x0161, 0x9b: 0x203a, 0x9c: 0x0153, 0x9e: 0x017e, 0x9f: 0x0178,
};

/**
 * Text of a list file: well-formed UTF-8 sequences as UTF-8, every other byte as Windows-1252,
 * so files from older clients and files mixing both read right.
 */
export function decodeListBytes(bytes: Uint8Array): string {
  let i = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  const out: string[] = [];
  let run = "";
  while (i < bytes.length) {
    const b = bytes[i];
    if (b < 0x80) {
      run += String.fromCharCode(b);
      i++;
      continue;
    }
    const need = b >= 0xc2 && b <= 0xdf ? 1 : b >= 0xe0 && b <= 0xef ? 2 : b >= 0xf0 && b <= 0xf4 ? 3 : 0;
    let ok = need > 0 && i + need < bytes.length;
    for (let k = 1; ok && k <= need; k++) {
      const c = bytes[i + k];
      if (c === undefined || c < 0x80 || c > 0xbf) ok = false;
    }
    if (ok) {
      let cp = b & (need === 1 ? 0x1f : need === 2 ? 0x0f : 0x07);
      for (let k = 1; k <= need; k++) cp = (cp << 6) | (bytes[i + k] & 0x3f);
      run += String.fromCodePoint(cp);
      i += need + 1;
    } else {
      run += String.fromCharCode(CP1252_HIGH[b] ?? b);
      i++;
    }
    if (run.length > 4096) {
      out.push(run);
      run = "";
    }
  }
  out.push(run);
  return out.join("");
}

// ---- scanning ------------------------------------------------------------------------------

export interface XmlElement {
  name: string;
  attrs: Map<string, string>;
  children: XmlElement[];
  text: string;
}

function decodeEntities(text: string): string {
  return text.replace(/&(#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z]+);/g, (whole, body: string) => {
    if (body[0] === "#") {
      const cp = body[1] === "x" || body[1] === "X" ? parseInt(body.slice(2), 16) : parseInt(body.slice(1), 10);
      return cp > 0 && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff) ? String.fromCodePoint(cp) : whole;
    }
    switch (body) {
      case "amp":
        return "&";
      case "lt":
        return "<";
      case "gt":
        return ">";
      case "quot":
        return '"';
      case "apos":
        return "'";
      default:
        return whole;
    }
  });
}

const NAME_START = /[A-Za-z_:\u00c0-\uffff]/;
const NAME_CHAR = /[A-Za-z0-9_:.\-\u00b7\u00c0-\uffff]/;

/**
 * A forgiving scan of XML-like text into elements: comments, declarations and processing
 * instructions are skipped, an end tag closes back to the latest open element of its name (and
 * is ignored when none is open), unknown entities stay as written. Never fails.
 */
export function scanXml(text: string): XmlElement {
  const root: XmlElement = { name: "", attrs: new Map(), children: [], text: "" };
  const open: XmlElement[] = [root];
  const current = () => open[open.length - 1];
  let i = 0;
  const n = text.length;
  const skipTo = (marker: string, from: number) => {
    const at = text.indexOf(marker, from);
    return at < 0 ? n : at + marker.length;
  };
  while (i < n) {
    const lt = text.indexOf("<", i);
    const end = lt < 0 ? n : lt;
    if (end > i) current().text += decodeEntities(text.slice(i, end));
    if (lt < 0) break;
    i = lt;
    if (text.startsWith("<!--", i)) {
      i = skipTo("-->", i + 4);
    } else if (text.startsWith("<![CDATA[", i)) {
      const close = text.indexOf("]]>", i + 9);
      current().text += text.slice(i + 9, close < 0 ? n : close);
      i = close < 0 ? n : close + 3;
    } else if (text.startsWith("<!", i)) {
      // A declaration; a DOCTYPE may hold an internal subset in brackets.
      let j = i + 2;
      let depth = 0;
      while (j < n) {
        const c = text[j];
        if (c === "[") depth++;
        else if (c === "]") depth = Math.max(0, depth - 1);
        else if (c === ">" && depth === 0) break;
        j++;
      }
      i = j + 1;
    } else if (text.startsWith("<?", i)) {
      i = skipTo("?>", i + 2);
    } else if (text.startsWith("</", i)) {
      let j = i + 2;
      while (j < n && NAME_CHAR.test(text[j])) j++;
      const name = text.slice(i + 2, j);
      i = skipTo(">", j);
      for (let k = open.length - 1; k > 0; k--) {
        if (open[k].name === name) {
          open.length = k;
          break;
        }
      }
    } else if (i + 1 < n && NAME_START.test(text[i + 1])) {
      let j = i + 1;
      while (j < n && NAME_CHAR.test(text[j])) j++;
      const el: XmlElement = { name: text.slice(i + 1, j), attrs: new Map(), children: [], text: "" };
      let selfClosing = false;
      while (j < n) {
        while (j < n && /\s/.test(text[j])) j++;
        if (text[j] === ">") {
          j++;
          break;
        }
        if (text.startsWith("/>", j)) {
          selfClosing = true;
          j += 2;
          break;
        }
        const nameStart = j;
        while (j < n && !/[\s=>]/.test(text[j]) && !text.startsWith("/>", j)) j++;
        const attr = text.slice(nameStart, j);
        if (!attr) {
          j++;
          continue;
        }
        while (j < n && /\s/.test(text[j])) j++;
        let value = "";
        if (text[j] === "=") {
          j++;
          while (j < n && /\s/.test(text[j])) j++;
          const q = text[j];
          if (q === '"' || q === "'") {
            const close = text.indexOf(q, j + 1);
            value = text.slice(j + 1, close < 0 ? n : close);
            j = close < 0 ? n : close + 1;
          } else {
            const from = j;
            while (j < n && !/[\s>]/.test(text[j])) j++;
            value = text.slice(from, j);
          }
        }
        if (!el.attrs.has(attr)) el.attrs.set(attr, decodeEntities(value));
      }
      current().children.push(el);
      if (!selfClosing) open.push(el);
      i = j;
    } else {
      current().text += "<";
      i++;
    }
  }
  return root;
}

// ---- reading items -------------------------------------------------------------------------

export interface SwitchedOff {
  item: TriggerSetItem;
  reason: string;
}

export interface TriggerListRead {
  items: TriggerSetItem[];
  /** Written by this client (its containers carry a version). */
  ours: boolean;
  /** The distinct world ids the items name. */
  worlds: string[];
  switchedOff: SwitchedOff[];
}

export const NO_ITEMS_MESSAGE = "This file has no triggers, aliases or timers.";

const COLOUR_NAMES: Record<string, number> = {
  black: 0x000000, maroon: 0x800000, green: 0x008000, olive: 0x808000, navy: 0x000080,
  purple: 0x800080, teal: 0x008080, silver: 0xc0c0c0, gray: 0x808080, grey: 0x808080,
  red: 0xff0000, lime: 0x00ff00, yellow: 0xffff00, blue: 0x0000ff, fuchsia: 0xff00ff,
  magenta: 0xff00ff, aqua: 0x00ffff, cyan: 0x00ffff, white: 0xffffff,
};

function parseColour(value: string | undefined): number | null {
  if (value === undefined) return null;
  const v = value.trim();
  if (/^#[0-9a-fA-F]{6}$/.test(v)) return parseInt(v.slice(1), 16);
  return COLOUR_NAMES[v.toLowerCase()] ?? null;
}

function all(root: XmlElement, names: ReadonlySet<string>, out: XmlElement[] = []): XmlElement[] {
  for (const child of root.children) {
    if (names.has(child.name)) out.push(child);
    all(child, names, out);
  }
  return out;
}

class Attrs {
  constructor(private readonly el: XmlElement) {}
  has(name: string): boolean {
    return this.el.attrs.has(name);
  }
  text(name: string): string {
    return this.el.attrs.get(name) ?? "";
  }
  flag(name: string): boolean {
    const v = this.text(name).trim().toLowerCase();
    return v === "y" || v === "1" || v === "true";
  }
  num(name: string): number {
    const v = this.text(name).trim();
    const n = v === "" ? 0 : Number(v);
    return Number.isFinite(n) ? n : 0;
  }
}

function sendText(el: XmlElement): string {
  const send = el.children.find((c) => c.name === "send");
  return (send?.text ?? "").replace(/\r\n?/g, "\n");
}

function sendTarget(code: string): SendTo | null {
  if (code === "0" || code === "8" || code === "13") return "game";
  if (code === "1") return "command";
  if (code === "2") return "note";
  return null;
}

function whyNotRunnable(a: Attrs, code: string, send: string): string | null {
  if (code === "12" || code === "14") return "sends to a script";
  if (sendTarget(code) === null) return "sends somewhere this client can't";
  if (a.flag("expand_variables") && /@!?\w/.test(send)) return "uses @variables";
  if (a.flag("multi_line")) return "matches several lines";
  if (a.text("script").trim() !== "" && send === "") return "only runs a script";
  return null;
}

function soundFields(a: Attrs): { sound: SoundKind; soundFile: string; soundInactiveOnly: boolean; flash: boolean } {
  const file = a.text("sound");
  return {
    sound: a.flag("beep") ? "beep" : file !== "" ? "file" : "none",
    soundFile: file,
    soundInactiveOnly: a.flag("sound_if_inactive"),
    flash: a.flag("flash_taskbar"),
  };
}

function namedColour(on: boolean, index: number): number | null {
  if (!on || !Number.isInteger(index) || index < 0 || index > 15) return null;
  return NAMED_COLOURS[index];
}

function readItem(kind: ItemKind, el: XmlElement, ours: boolean): { item: TriggerSetItem; reason: string | null; wasOn: boolean } {
  const a = new Attrs(el);
  const send = sendText(el);
  const code = a.has("send_to") ? a.text("send_to").trim() : "0";
  const sendTo = sendTarget(code) ?? "game";
  const common = {
    name: a.text("name"),
    group: a.text("group"),
    enabled: a.flag("enabled"),
    world: "",
    character: "",
    send,
    sendTo,
  };
  if (ours) {
    if (a.has("id") && a.text("id") !== "") Object.assign(common, { id: a.text("id") });
    if (a.has("world")) Object.assign(common, { world: a.text("world"), character: a.text("character") });
  }
  let item: TriggerSetItem;
  if (kind === "trigger") {
    const custom = a.text("custom_colour").trim() === "17";
    const change = a.text("colour_change_type").trim();
    const t: TriggerItem = {
      ...defaultTrigger(),
      ...common,
      match: a.text("match"),
      regexp: a.flag("regexp"),
      ignoreCase: a.flag("ignore_case"),
      keepEvaluating: a.flag("keep_evaluating"),
      matchFg: namedColour(a.flag("match_text_colour"), a.num("text_colour")),
      matchBg: namedColour(a.flag("match_back_colour"), a.num("back_colour")),
      omit: a.flag("omit_from_output"),
      fg: custom && change !== "2" ? parseColour(el.attrs.get("other_text_colour")) : null,
      bg: custom && change !== "1" ? parseColour(el.attrs.get("other_back_colour")) : null,
      bold: a.flag("make_bold"),
      italic: a.flag("make_italic"),
      underline: a.flag("make_underline"),
      styleLine: a.flag("style_line"),
      ...soundFields(a),
    };
    item = t;
  } else if (kind === "alias") {
    const al: AliasItem = {
      ...defaultAlias(),
      ...common,
      match: a.text("match"),
      regexp: a.flag("regexp"),
      ignoreCase: a.flag("ignore_case"),
      keepEvaluating: a.flag("keep_evaluating"),
    };
    item = al;
  } else {
    const seconds = (h: string, m: string, s: string) => Math.round(a.num(h) * 3600 + a.num(m) * 60 + a.num(s));
    const total = seconds("hour", "minute", "second");
    const at = a.flag("at_time");
    const t: TimerItem = {
      ...defaultTimer(),
      ...common,
      when: at ? "at" : "every",
      at: at ? ((total % 86400) + 86400) % 86400 : 0,
      interval: at ? 60 : total,
      offset: at ? 0 : seconds("offset_hour", "offset_minute", "offset_second"),
      oneShot: a.flag("one_shot"),
      whileDisconnected: a.flag("active_closed"),
      ...soundFields(a),
    };
    item = t;
  }
  const reason = whyNotRunnable(a, code, send);
  const wasOn = item.enabled;
  if (reason) item.enabled = false;
  return { item, reason, wasOn };
}

function sequenceOf(el: XmlElement): number {
  if (!el.attrs.has("sequence")) return 100;
  const v = (el.attrs.get("sequence") ?? "").trim();
  const n = v === "" ? NaN : Number(v);
  return Number.isFinite(n) ? n : 0;
}

/** Reads the items of a list file's text; throws when the text holds no list at all. */
export function readTriggerList(text: string): TriggerListRead {
  const root = scanXml(text);
  const containers = all(root, new Set(Object.values(CONTAINERS)));
  if (!containers.length) throw new Error(NO_ITEMS_MESSAGE);
  const ours = containers.some((c) => c.attrs.has("veldrane_version"));
  const items: TriggerSetItem[] = [];
  const switchedOff: SwitchedOff[] = [];
  for (const container of containers) {
    const kind = KINDS.find((k) => CONTAINERS[k] === container.name)!;
    const elements = container.children
      .filter((c) => c.name === kind)
      .map((el, order) => ({ el, order, seq: sequenceOf(el) }))
      .sort((x, y) => x.seq - y.seq || x.order - y.order);
    for (const { el } of elements) {
      const { item, reason, wasOn } = readItem(kind, el, ours);
      items.push(item);
      if (reason && wasOn) switchedOff.push({ item, reason });
    }
  }
  const worlds = [...new Set(items.map((i) => i.world).filter((w) => w !== ""))];
  return { items, ours, worlds, switchedOff };
}

// ---- merging -------------------------------------------------------------------------------

export interface ListMerge {
  set: TriggerSet;
  added: number;
  replaced: number;
}

const sameScope = (a: TriggerSetItem, b: TriggerSetItem) =>
  a.world === b.world && a.character.toLowerCase() === b.character.toLowerCase();

function sameItem(a: TriggerSetItem, b: TriggerSetItem): boolean {
  if (a.kind !== b.kind || !sameScope(a, b)) return false;
  if (a.kind === "timer") return a.name !== "" && a.name === b.name;
  return (a as TriggerItem | AliasItem).match === (b as TriggerItem | AliasItem).match;
}

/** Merges the read items into a copy of `current`, placing them in world `target` ("" = all). */
export function mergeTriggerList(current: TriggerSet, read: TriggerListRead, target: string): ListMerge {
  const items = current.items.map((i) => structuredClone(i));
  let added = 0;
  let replaced = 0;
  for (const original of read.items) {
    const item = structuredClone(original);
    if (!read.ours || item.world !== "") {
      item.world = target;
      if (target === "") item.character = "";
    } else {
      item.world = "";
      item.character = "";
    }
    let at = read.ours ? items.findIndex((c) => c.id === item.id && sameScope(c, item)) : -1;
    if (at < 0) at = items.findIndex((c) => sameItem(c, item));
    if (at >= 0) {
      item.id = items[at].id;
      items[at] = item;
      replaced++;
    } else {
      if (items.some((c) => c.id === item.id)) item.id = newItemId();
      items.push(item);
      added++;
    }
  }
  return { set: { version: 2, items, disabledGroups: [...current.disabledGroups] }, added, replaced };
}

// ---- wording -------------------------------------------------------------------------------

/** "a", "a and b", "a, b and c". */
export function joinAnd(parts: readonly string[]): string {
  if (parts.length <= 1) return parts.join("");
  return `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}`;
}

/** "2 triggers, 1 alias and 3 timers", or "nothing". */
export function countItems(items: readonly TriggerSetItem[]): string {
  const words: Record<ItemKind, [string, string]> = {
    trigger: ["trigger", "triggers"],
    alias: ["alias", "aliases"],
    timer: ["timer", "timers"],
  };
  const parts: string[] = [];
  for (const kind of KINDS) {
    const n = items.filter((i) => i.kind === kind).length;
    if (n) parts.push(`${n} ${words[kind][n === 1 ? 0 : 1]}`);
  }
  return parts.length ? joinAnd(parts) : "nothing";
}

/** Lower case, accents dropped, blanks to "-", anything else outside [a-z0-9_-] dropped. */
export function slug(name: string): string {
  const s = name
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/\s+/g, "-")
    .replace(/[^a-z0-9_-]/g, "");
  return s === "" ? "all" : s;
}

export function listFileName(worldName: string | null): string {
  return `veldrane.${worldName ? slug(worldName) : "all"}.triggers`;
}

/** The slug inside "veldrane.{slug}.triggers" (case ignored), or null. */
export function fileNameSlug(fileName: string): string | null {
  const m = /^veldrane\.(.+)\.triggers$/i.exec(fileName);
  return m ? m[1].toLowerCase() : null;
}
