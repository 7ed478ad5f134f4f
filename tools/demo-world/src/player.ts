// A character in the world and the link to the player behind it. Output is written in game
// colour codes; the GMCP packages a change calls for are marked and sent together with the
// next prompt, so one command yields one burst of text, data and prompt.

import { type CharacterRecord, isImmortal } from "./characters.js";
import type { Charset } from "./charset.js";
import { toAnsi } from "./colour.js";
import type { Game } from "./game.js";
import { GMCP_SENDERS, type GmcpMark, roomInfo } from "./gmcp.js";
import type { Item, Mob, Room } from "./world.js";

/** What a player session offers the game: text out, GMCP out, and the way to end it. */
export interface Link {
  charset: Charset;
  sendText(text: string): void;
  /** Resolves when the connection can take more: keeps a flood from filling memory. */
  sendTextPaced(text: string): Promise<void>;
  sendGmcp(pkg: string, data?: unknown): void;
  readonly gmcpEnabled: boolean;
  quit(): void;
  drop(): void;
}

export interface Affect {
  name: string;
  hours?: number;
  kind?: string;
  percent?: number;
  count?: number;
  item?: string;
  desc?: string;
  modifier?: number;
  apply?: string;
  harmful?: boolean;
  dispel?: boolean;
}

export interface AdminState {
  invis: number;
  nohassle: boolean;
  syslog: number;
  switched: string | null;
  snooping: string | null;
  editing: string | null;
  unsaved: { type: string; zone?: number }[];
}

/** Experience needed to reach a level. */
export function levelStart(level: number): number {
  return 500 * (level - 1) * (level - 1);
}

export class Player {
  readonly name: string;
  level: number;
  remort: number;
  exp: number;
  gold = 120;
  bank = 1500;
  veldranal = 7;
  alignment: number;
  hp = 0;
  maxhp = 0;
  mana = 0;
  maxmana = 0;
  moves = 0;
  maxmoves = 0;
  room!: Room;
  inventory: Item[] = [];
  equipment = new Map<string, Item>();
  affects: Affect[] = [];
  fighting: Mob | null = null;
  following: Player | null = null;
  afk = false;
  admin: AdminState | null = null;
  link: Link | null = null;

  private readonly marks = new Set<GmcpMark>();
  private flushScheduled = false;
  /** The cursor sits after a prompt: text that arrives now must start on a new line. */
  private promptShown = false;

  constructor(readonly record: CharacterRecord, readonly game: Game) {
    this.name = record.name;
    this.level = record.level;
    this.remort = record.remort;
    this.alignment = record.alignment ?? 0;
    this.exp = levelStart(this.level) + 150;
    this.maxhp = 80 + this.level * 12;
    this.maxmana = 50 + this.level * 8;
    this.maxmoves = 100 + this.level * 2;
    this.hp = this.maxhp;
    this.mana = this.maxmana;
    this.moves = this.maxmoves;
    if (isImmortal(record)) {
      this.admin = {
        invis: 0, nohassle: false, syslog: 0, switched: null, snooping: null, editing: null,
        unsaved: [{ type: "room", zone: 30 }, { type: "help" }],
      };
    }
  }

  get immortal(): boolean {
    return isImmortal(this);
  }

  get fullname(): string {
    const parts = [this.record.pretitle, this.name, this.record.title].filter((s) => s);
    return parts.join(" ");
  }

  get online(): boolean {
    return this.link !== null;
  }

  /** Writes game text (colour codes allowed); the prompt follows once the burst is over. */
  send(text: string): void {
    this.sendWithoutPrompt(text);
    this.scheduleFlush();
  }

  /** Writes game text that more output will follow (a flood), so no prompt is due yet. */
  sendWithoutPrompt(text: string): void {
    if (!this.link) return;
    if (this.promptShown) {
      this.link.sendText("\r\n");
      this.promptShown = false;
    }
    this.link.sendText(toAnsi(text));
  }

  /** Sends one GMCP package at once, ahead of any text that follows (highlights need that). */
  gmcp(pkg: string, data?: unknown): void {
    this.link?.sendGmcp(pkg, data);
  }

  /**
   * Sends the room at once, ahead of its description: a walk through several rooms in one burst
   * must report each of them, not only the last.
   */
  sendRoomInfo(): void {
    this.gmcp("Room.Info", roomInfo(this));
    this.marks.delete("room");
  }

  mark(...marks: GmcpMark[]): void {
    for (const m of marks) this.marks.add(m);
    this.scheduleFlush();
  }

  /** After a command's own output: send what changed and the prompt. */
  scheduleFlush(): void {
    if (this.flushScheduled || !this.link) return;
    this.flushScheduled = true;
    setImmediate(() => this.flush());
  }

  private flush(): void {
    this.flushScheduled = false;
    if (!this.link) return;
    if (this.link.gmcpEnabled) {
      for (const [mark, send] of GMCP_SENDERS) {
        if (this.marks.has(mark)) send(this);
      }
    }
    this.marks.clear();
    this.link.sendText(toAnsi(this.prompt()));
    this.promptShown = true;
  }

  /** The prompt line, without a line end. */
  prompt(): string {
    const afk = this.afk ? "&Y[AFK]&n " : "";
    const fight = this.fighting ? ` &R[${this.fighting.name}: ${this.targetPercent()}%]&n` : "";
    return `${afk}&R${this.hp}&w/&r${this.maxhp}Vd &C${this.mana}&w/&c${this.maxmana}Mn &G${this.moves}&w/&g${this.maxmoves}Mv${fight}&n > `;
  }

  targetPercent(): number {
    const mob = this.fighting;
    return mob ? Math.max(0, Math.round((mob.hp / mob.def.maxhp) * 100)) : 0;
  }

  /** Keeps vitals in range and tells the player's panels and group. */
  setVitals(change: { hp?: number; mana?: number; moves?: number }): void {
    if (change.hp !== undefined) this.hp = Math.min(this.maxhp, change.hp);
    if (change.mana !== undefined) this.mana = Math.max(0, Math.min(this.maxmana, change.mana));
    if (change.moves !== undefined) this.moves = Math.max(0, Math.min(this.maxmoves, change.moves));
    this.mark("vitals");
    for (const member of this.game.groupOf(this)) member.mark("group");
  }

  carrying(word: string): Item | undefined {
    return this.inventory.find((i) => i.matches(word));
  }

  wearing(word: string): Item | undefined {
    for (const item of this.equipment.values()) if (item.matches(word)) return item;
    return undefined;
  }

  /** The room lists this player sees when it is dark and it carries no light. */
  canSee(): boolean {
    if (!this.room.def.dark) return true;
    if (this.immortal) return true;
    return this.equipment.get("light")?.def.light === true;
  }

  canSeeItem(item: Item): boolean {
    return !item.def.invisible || this.immortal || this.affects.some((a) => a.name === "detect invisibility");
  }

  /** What lies in the room as far as this player can tell. */
  visibleRoomItems(): Item[] {
    return this.canSee() ? this.room.items.filter((i) => this.canSeeItem(i)) : [];
  }

  stats() {
    const base = { str: 13, stradd: 0, int: 13, wis: 13, dex: 13, con: 13, cha: 13, ...this.record.stats };
    let ac = 0;
    let hitroll = 0;
    let damroll = 0;
    let weight = 0;
    for (const item of this.equipment.values()) {
      ac += item.def.id?.ac ?? 0;
      for (const a of item.def.id?.applies ?? []) {
        if (a.apply === "HITROLL") hitroll += a.modifier;
        if (a.apply === "DAMROLL") damroll += a.modifier;
        if (a.apply === "ARMADURA") ac -= a.modifier;
      }
    }
    for (const item of [...this.inventory, ...this.equipment.values()]) weight += itemWeight(item);
    for (const a of this.affects) {
      if (a.apply === "ARMADURA" && a.modifier) ac -= a.modifier;
      if (a.apply === "HITROLL" && a.modifier) hitroll += a.modifier;
    }
    const weapon = this.equipment.get("wield")?.def.id?.damage;
    const dammin = (weapon?.dice ?? 1) + damroll + Math.floor(this.level / 10);
    const dammax = (weapon ? weapon.dice * weapon.sides : 4) + damroll + Math.floor(this.level / 10);
    return {
      ...base, ac, hitroll: hitroll + Math.floor(this.level / 5), damroll, dammin, dammax,
      weight: Math.round(weight * 10) / 10, maxweight: 20 + base.str * 5,
    };
  }
}

export function itemWeight(item: Item): number {
  let w = item.def.id?.weight ?? 0.5;
  for (const inner of item.contents) w += itemWeight(inner);
  return w;
}
