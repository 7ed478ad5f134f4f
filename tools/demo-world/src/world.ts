// The living world: rooms with what lies and walks in them, doors shared by their two sides,
// mobs that come back after they die and corpses that rot away.

import type { Dir } from "./directions.js";
import {
  type DoorState,
  ITEMS,
  type ItemDef,
  MOBS,
  type MobDef,
  ROOMS,
  type RoomDef,
} from "./world-data.js";
import type { Player } from "./player.js";
import { CATACOMB_ROOMS } from "./catacombs.js";

/** A dead mob comes back after this long. */
export const MOB_RESPAWN_MS = 30_000;
/** A corpse and whatever is left in it vanish after this long. */
export const CORPSE_DECAY_MS = 120_000;
/** Items lying in a room are capped so a player cannot fill the server's memory. */
export const MAX_ROOM_ITEMS = 200;

export class Item {
  contents: Item[] = [];
  closed = false;
  locked = false;
  /** Overrides the prototype's name, for corpses. */
  name: string;
  ground: string;

  constructor(readonly def: ItemDef, world: World) {
    this.name = def.name;
    this.ground = def.ground;
    if (def.container) {
      this.closed = def.container.closed ?? false;
      this.locked = def.container.locked ?? false;
      for (const vnum of def.container.contents ?? []) this.contents.push(world.makeItem(vnum));
    }
  }

  get isContainer(): boolean {
    return this.def.type === "CONTAINER";
  }

  /** Whether one of the item's keywords starts with the word the player typed. */
  matches(word: string): boolean {
    const w = fold(word);
    return fold(this.def.keywords).split(/\s+/).some((k) => k.startsWith(w));
  }
}

export class Mob {
  hp: number;
  fighting: Player | null = null;

  constructor(readonly def: MobDef, public room: Room) {
    this.hp = def.maxhp;
  }

  get name(): string {
    return this.def.name;
  }

  matches(word: string): boolean {
    const w = fold(word);
    return fold(this.def.keywords).split(/\s+/).some((k) => k.startsWith(w));
  }
}

export class Room {
  items: Item[] = [];
  mobs: Mob[] = [];
  readonly players = new Set<Player>();

  constructor(readonly def: RoomDef, private readonly world: World) {}

  get num(): number {
    return this.def.num;
  }

  exit(dir: Dir): Room | undefined {
    const to = this.def.exits[dir];
    return to === undefined ? undefined : this.world.rooms.get(to);
  }

  doorState(dir: Dir): DoorState | undefined {
    const door = this.def.doors?.[dir];
    return door ? this.world.doorState(door.id) : undefined;
  }

  /** Everyone else in the room sees the text. */
  tell(text: string, except?: Player): void {
    for (const p of this.players) if (p !== except) p.send(text);
  }

  /** Room contents changed: every player here gets fresh room lists. */
  touched(): void {
    for (const p of this.players) p.mark("roomItems", "roomChars");
  }
}

export class World {
  readonly rooms = new Map<number, Room>();
  private readonly doors = new Map<string, DoorState>();
  private readonly itemDefs = new Map(ITEMS.map((d) => [d.vnum, d]));
  private readonly mobDefs = new Map(MOBS.map((d) => [d.vnum, d]));
  private readonly timers = new Set<NodeJS.Timeout>();

  constructor() {
    for (const def of [...ROOMS, ...CATACOMB_ROOMS]) this.rooms.set(def.num, new Room(def, this));
    for (const room of this.rooms.values()) {
      for (const door of Object.values(room.def.doors ?? {})) {
        if (door && !this.doors.has(door.id)) this.doors.set(door.id, door.state);
      }
      for (const vnum of room.def.items ?? []) room.items.push(this.makeItem(vnum));
      for (const vnum of room.def.mobs ?? []) room.mobs.push(new Mob(this.mobDef(vnum), room));
    }
  }

  room(num: number): Room {
    const room = this.rooms.get(num);
    if (!room) throw new Error(`the world has no room ${num}`);
    return room;
  }

  makeItem(vnum: number): Item {
    const def = this.itemDefs.get(vnum);
    if (!def) throw new Error(`the world has no item ${vnum}`);
    return new Item(def, this);
  }

  itemDef(vnum: number): ItemDef | undefined {
    return this.itemDefs.get(vnum);
  }

  private mobDef(vnum: number): MobDef {
    const def = this.mobDefs.get(vnum);
    if (!def) throw new Error(`the world has no mob ${vnum}`);
    return def;
  }

  doorState(id: string): DoorState {
    return this.doors.get(id) ?? "open";
  }

  setDoorState(id: string, state: DoorState): void {
    this.doors.set(id, state);
    for (const room of this.rooms.values()) {
      const touches = Object.values(room.def.doors ?? {}).some((d) => d?.id === id);
      if (touches) for (const p of room.players) p.mark("room");
    }
  }

  /** A mob died: its corpse holds its loot, it rots later, and the mob returns later still. */
  killMob(mob: Mob): Item {
    const room = mob.room;
    room.mobs = room.mobs.filter((m) => m !== mob);
    const corpse = this.makeItem(3117);
    corpse.name = `o cadáver de ${mob.name}`;
    corpse.ground = `O cadáver de ${mob.name} jaz aqui.`;
    for (const vnum of mob.def.loot ?? []) corpse.contents.push(this.makeItem(vnum));
    this.putItem(room, corpse);
    this.later(CORPSE_DECAY_MS, () => {
      if (!room.items.includes(corpse)) return;
      room.items = room.items.filter((i) => i !== corpse);
      room.tell("&wO cadáver se desfaz em pó.&n\r\n");
      room.touched();
    });
    this.later(MOB_RESPAWN_MS, () => {
      room.mobs.push(new Mob(mob.def, room));
      room.tell(`&y${capitalise(mob.name)} chega.&n\r\n`);
      room.touched();
    });
    room.touched();
    return corpse;
  }

  /** Puts an item on the floor; a full room makes the oldest loose item vanish. */
  putItem(room: Room, item: Item): void {
    room.items.push(item);
    if (room.items.length > MAX_ROOM_ITEMS) {
      const loose = room.items.findIndex((i) => !i.def.fixed);
      if (loose >= 0) room.items.splice(loose, 1);
    }
    room.touched();
  }

  later(ms: number, fn: () => void): void {
    const t = setTimeout(() => {
      this.timers.delete(t);
      fn();
    }, ms);
    this.timers.add(t);
  }

  stop(): void {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
  }
}

/** Lower case without accents: what the game compares typed words with. */
export function fold(text: string): string {
  return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
}

export function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
