// The game's GMCP packages in the native dialect, built from the world's state with exactly the
// field names and shapes the client's panels read.

import { stripCodes } from "./colour.js";
import type { Player } from "./player.js";
import { levelStart } from "./player.js";
import { MAX_MORTAL_LEVEL } from "./characters.js";
import type { Item } from "./world.js";
import { fold } from "./world.js";

export type GmcpMark =
  | "status" | "vitals" | "stats" | "inv" | "eq" | "room" | "roomChars" | "roomItems"
  | "affects" | "group" | "combat" | "admin" | "who";

/** Sent in this order when several parts changed in one burst. */
export const GMCP_SENDERS: [GmcpMark, (p: Player) => void][] = [
  ["status", (p) => p.gmcp("Char.Status", charStatus(p))],
  ["vitals", (p) => p.gmcp("Char.Vitals", charVitals(p))],
  ["stats", (p) => p.gmcp("Char.Stats", p.stats())],
  ["inv", (p) => p.gmcp("Char.Items.List", { location: "inv", items: itemList(p, p.inventory) })],
  ["eq", (p) => p.gmcp("Char.Items.List", { location: "eq", items: equipmentList(p) })],
  ["room", (p) => p.gmcp("Room.Info", roomInfo(p))],
  ["roomChars", (p) => p.gmcp("Room.Chars", roomChars(p))],
  ["roomItems", (p) => p.gmcp("Char.Items.List", { location: "room", items: p.canSee() ? itemList(p, p.room.items) : [] })],
  ["affects", (p) => p.gmcp("Char.Afflictions.List", p.affects)],
  ["group", (p) => p.gmcp("Veldrane.Group", groupData(p))],
  ["combat", (p) => p.gmcp("Veldrane.Combat", combatData(p))],
  ["admin", (p) => { if (p.admin) p.gmcp("Veldrane.Admin", adminData(p)); }],
  ["who", (p) => p.gmcp("Veldrane.Who.List", whoList(p))],
];

export function charVitals(p: Player) {
  return { hp: p.hp, maxhp: p.maxhp, mana: p.mana, maxmana: p.maxmana, moves: p.moves, maxmoves: p.maxmoves };
}

export function charStatus(p: Player) {
  const status: Record<string, unknown> = {
    name: p.name,
    fullname: stripCodes(p.fullname),
    level: p.level,
    remort: p.remort,
    exp: p.exp,
    gold: p.gold,
    bank: p.bank,
    dropprotection: true,
    race: p.record.race,
    class: p.record.class,
    pretitle: p.record.pretitle ?? "",
    title: p.record.title ?? "",
    alignment: p.alignment,
    veldranal: p.veldranal,
  };
  if (p.level < MAX_MORTAL_LEVEL) {
    status.levelstart = levelStart(p.level);
    status.exptolevel = Math.max(0, levelStart(p.level + 1) - p.exp);
  } else if (p.level === MAX_MORTAL_LEVEL) {
    status.canremort = p.remort < 255;
  }
  return status;
}

/** The player-facing record of one item, or of a row of identical items. */
function itemRecord(p: Player, item: Item, count: number, at: number[]) {
  if (!p.canSeeItem(item)) return { name: "algo", count, at, unseen: true };
  const def = item.def;
  const rec: Record<string, unknown> = {
    name: item.name,
    vnum: def.vnum,
    type: def.type,
    keywords: def.keywords,
    count,
    flags: def.flags ?? [],
    at,
    wearable: def.slot !== undefined,
  };
  if (def.slot) rec.slot = def.slot;
  if (def.engraved) rec.engraved = true;
  if (def.id) {
    rec.id = def.id;
  }
  const needLevel = (def.id?.level ?? 0) - p.level;
  const needRemort = (def.id?.remort ?? 0) - p.remort;
  if (needLevel > 0) rec.needlevel = needLevel;
  if (needRemort > 0) rec.needremort = needRemort;
  if (item.isContainer) {
    if (item.closed) rec.closed = true;
    if (item.locked) rec.locked = true;
    if (!item.closed) rec.contents = itemList(p, item.contents);
  }
  return rec;
}

/** Identical plain items next to each other share a row with a count and their positions. */
export function itemList(p: Player, items: Item[]) {
  const rows: Record<string, unknown>[] = [];
  let i = 0;
  while (i < items.length) {
    const item = items[i];
    let j = i + 1;
    if (!item.isContainer) {
      while (j < items.length && items[j].def === item.def && items[j].name === item.name) j++;
    }
    const at = Array.from({ length: j - i }, (_, k) => i + k + 1);
    rows.push(itemRecord(p, item, j - i, at));
    i = j;
  }
  return rows;
}

function equipmentList(p: Player) {
  return [...p.equipment.entries()].map(([slot, item], i) => ({ ...itemRecord(p, item, 1, [i + 1]), slot }));
}

export function roomInfo(p: Player) {
  const room = p.room;
  if (!p.canSee()) {
    const dark: Record<string, unknown> = { num: room.num, dark: true };
    if (room.def.deathtrap) dark.deathtrap = true;
    return dark;
  }
  const doors: Record<string, string> = {};
  for (const dir of Object.keys(room.def.doors ?? {}) as (keyof typeof room.def.exits)[]) {
    const state = room.doorState(dir);
    if (state) doors[dir] = state;
  }
  const info: Record<string, unknown> = {
    num: room.num,
    name: room.def.name,
    area: room.def.area,
    environment: room.def.environment,
    exits: { ...room.def.exits },
    doors,
    dark: false,
  };
  if (room.def.deathtrap) info.deathtrap = true;
  return info;
}

function roomChars(p: Player) {
  if (!p.canSee()) return [];
  const list: { type: string; name: string; keywords: string; at: number }[] = [];
  for (const mob of p.room.mobs) {
    list.push({ type: "mob", name: mob.name, keywords: mob.def.keywords, at: list.length + 1 });
  }
  for (const other of p.room.players) {
    if (other === p || !p.game.canSeePlayer(p, other)) continue;
    list.push({ type: "player", name: other.name, keywords: fold(other.name), at: list.length + 1 });
  }
  return list;
}

function groupData(p: Player) {
  const group = p.game.groupOf(p);
  const leader = group[0];
  return {
    members: group.map((m) => ({
      name: m.name,
      hp: m.hp,
      maxhp: m.maxhp,
      self: m === p,
      leader: m === leader,
      away: m.room !== p.room,
    })),
  };
}

function combatData(p: Player) {
  const mob = p.fighting;
  return mob ? { target: { name: mob.name, hp: p.targetPercent() } } : {};
}

function adminData(p: Player) {
  const a = p.admin!;
  const game = p.game;
  const now = Math.floor(Date.now() / 1000);
  return {
    boot: game.bootTime,
    uptime: now - game.bootTime,
    prayers: game.prayers.map((pr) => ({ name: pr.name, at: pr.at, text: pr.text })),
    syslog: a.syslog,
    switched: a.switched,
    snooping: a.snooping,
    invis: a.invis,
    editing: a.editing,
    unsaved: a.unsaved,
    nohassle: a.nohassle,
  };
}

export function whoList(viewer: Player) {
  const players = viewer.game.online().filter((o) => viewer.game.canSeePlayer(viewer, o));
  return {
    players: players.map((o) => {
      const entry: Record<string, unknown> = {
        name: o.name,
        pretitle: o.record.pretitle ?? "",
        title: o.record.title ?? "",
        race: o.record.race,
        class: o.record.class,
        level: o.level,
        remort: o.remort,
        immortal: o.immortal,
        flags: [
          ...(o.afk ? ["afk"] : []),
          ...(o.admin && o.admin.invis > 0 ? ["invisible"] : []),
          ...(o.admin?.editing ? ["olc"] : []),
        ],
      };
      if (o.record.clan) entry.clan = o.record.clan;
      if (o.immortal) entry.rank = "Imortal";
      return entry;
    }),
  };
}
