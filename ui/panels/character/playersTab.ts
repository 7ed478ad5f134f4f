// The players tab and the pieces of a player the sheet shares with it: the class avatar, the
// clan tag and the coloured pretitle and title.

import type { MenuAction } from "../ItemMenu";
import { appendCoded, paletteHsl, stripCodes } from "../gameText";
import { CLASS_ICONS, iconSvg, UI_ICONS } from "../panelIcons";
import type { WhoEntry } from "./sheet";
import { CLASS_HUE, classOf, playerFlagText, ptNumber } from "./vocabulary";

export const PRETITLE_COLOUR = 0xc0c0c0;
export const TITLE_COLOUR = 0x00c0c0;

function el(tag: string, className: string, text?: string): HTMLElement {
  const e = document.createElement(tag);
  e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const flagsOf = (p: WhoEntry) => (Array.isArray(p.flags) ? p.flags.filter((f): f is string => typeof f === "string") : []);

/** The 20 px class icon on a circle tinted by the class; plain for an unknown or hidden class. */
export function avatar(p: WhoEntry): HTMLElement {
  const hidden = typeof p.hidden === "string";
  const cls = hidden ? null : classOf(p.class);
  const box = el("span", cls ? "avatar" : "avatar plain");
  if (cls) box.style.setProperty("--hue", String(CLASS_HUE[cls]));
  if (p.immortal === true) box.classList.add("immortal");
  box.appendChild(iconSvg(CLASS_ICONS[cls ?? "unknown"]));
  const dot = flagsOf(p).find((f) => f === "afk" || f === "notell");
  if (dot) {
    const d = el("span", `status-dot ${dot}`);
    d.title = playerFlagText(dot);
    box.appendChild(d);
  }
  return box;
}

/** The clan's abbreviation tinted by its palette colour; none without an abbreviation. */
export function clanTag(clan: unknown): HTMLElement | null {
  if (typeof clan !== "object" || clan === null) return null;
  const c = clan as Record<string, unknown>;
  const abbrev = stripCodes(str(c.abbrev));
  if (abbrev === "") return null;
  const tag = el("span", "clan-tag", abbrev);
  tag.title = stripCodes(str(c.name));
  const hsl = paletteHsl(c.color);
  if (!hsl || hsl.s < 0.1) tag.classList.add("grey");
  else tag.style.setProperty("--hue", String(hsl.h));
  return tag;
}

/** The pretitle, a blank and the name, coloured as the game writes them. */
export function nameLine(p: WhoEntry, clanShown: boolean): HTMLElement {
  const line = el("div", "player-name");
  const pre = str(p.pretitle);
  if (pre !== "") {
    appendCoded(line, pre, PRETITLE_COLOUR);
    line.append(" ");
  }
  line.appendChild(el("span", "name", p.name));
  const tag = clanShown ? clanTag(p.clan) : null;
  if (tag) line.append(" ", tag);
  return line;
}

function tooltip(p: WhoEntry): string {
  const lines = [[stripCodes(str(p.pretitle)), p.name, stripCodes(str(p.title))].filter((s) => s !== "").join(" ")];
  if (typeof p.rank === "string" && p.rank !== "") lines.push(p.rank);
  if (typeof p.hidden !== "string") {
    const who = [str(p.race), str(p.class)].filter((s) => s !== "").join(" ");
    let level = `level ${ptNumber(p.level)}`;
    if (p.remort !== undefined && p.remort !== null) level += `, remort ${ptNumber(p.remort)}`;
    lines.push([who, level].filter((s) => s !== "").join(" · "));
    if (typeof p.clan === "object" && p.clan !== null) {
      const c = p.clan as Record<string, unknown>;
      const clan = stripCodes(str(c.name)) || stripCodes(str(c.abbrev));
      if (clan) lines.push(`Clan: ${clan}`);
    }
  }
  const flags = flagsOf(p).map(playerFlagText);
  if (flags.length > 0) lines.push(flags.join(", "));
  return lines.join("\n");
}

export function playerRow(p: WhoEntry, self: string | null, menu: (e: MouseEvent, p: WhoEntry) => void): HTMLElement {
  const row = el("div", "player-row");
  if (self !== null && p.name.toLowerCase() === self.toLowerCase()) row.classList.add("self");
  if (flagsOf(p).includes("invisible")) row.classList.add("dim");
  if (p.immortal === true) row.classList.add("immortal");
  const hidden = typeof p.hidden === "string";
  const text = el("div", "player-text");
  text.appendChild(nameLine(p, !hidden));
  const title = str(p.title);
  if (title !== "") {
    const t = el("div", "player-title");
    appendCoded(t, title, TITLE_COLOUR);
    text.appendChild(t);
  }
  const right = el("div", "player-level");
  if (hidden) right.textContent = p.hidden as string;
  else {
    right.textContent = ptNumber(p.level);
    if (typeof p.remort === "number" && p.remort > 0) right.appendChild(el("span", "remort", `R${p.remort}`));
  }
  row.append(avatar(p), text, right);
  row.title = tooltip(p);
  row.addEventListener("contextmenu", (e) => {
    e.preventDefault();
    menu(e, p);
  });
  return row;
}

export function playerActions(name: string): MenuAction[] {
  return [
    { label: "Character info", command: `whois ${name}` },
    { label: "Private message", command: `tell ${name} `, insert: true },
  ];
}

/** The players tab: immortals first, then players, each with its count. */
export function renderPlayers(
  body: HTMLElement,
  who: WhoEntry[] | null,
  self: string | null,
  menu: (e: MouseEvent, p: WhoEntry) => void,
): void {
  if (who === null) return void body.appendChild(el("div", "pane-empty", "No players to show yet."));
  if (who.length === 0) return void body.appendChild(el("div", "pane-empty", "Ninguém visível."));
  const sections: [string, WhoEntry[]][] = [
    ["Immortals", who.filter((p) => p.immortal === true)],
    ["Players", who.filter((p) => p.immortal !== true)],
  ];
  for (const [heading, list] of sections) {
    if (list.length === 0) continue;
    const head = el("div", "pane-heading", `${heading} · ${list.length}`);
    if (heading === "Immortals") head.prepend(iconSvg(UI_ICONS.crown, "icon heading-icon"));
    body.appendChild(head);
    for (const p of list) body.appendChild(playerRow(p, self, menu));
  }
}

/** Entries of `Veldrane.Who.List` with a text name; null when `players` is not a list. */
export function whoEntries(data: unknown): WhoEntry[] | null {
  if (typeof data !== "object" || data === null) return null;
  const players = (data as Record<string, unknown>).players;
  if (!Array.isArray(players)) return null;
  return players.filter((p): p is WhoEntry => typeof p === "object" && p !== null && typeof (p as WhoEntry).name === "string");
}
