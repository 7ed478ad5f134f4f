// The automap's model: rooms learnt from Room.Info, placed on a grid by the direction walked.
// Games have no consistent geometry, so rooms live in sections (disconnected pieces, each with
// its own coordinates) and on sheets (layers that may share cells); for a cell shared by several
// rooms the model decides which one to show. The value of `toJSON` is the map file, version 1.

export type Dir = "n" | "e" | "s" | "w" | "u" | "d";
export type DoorState = "open" | "closed" | "locked";
export type Env = "indoor" | "outdoor";

/** The mapped directions, in the order every "first direction" rule uses. */
export const DIRS: readonly Dir[] = ["n", "e", "s", "w", "u", "d"];
/** The compass directions: neighbours on one level. */
export const COMPASS: readonly Dir[] = ["n", "e", "s", "w"];
export const OFFSET: Readonly<Record<Dir, readonly [number, number, number]>> = {
  n: [0, -1, 0],
  e: [1, 0, 0],
  s: [0, 1, 0],
  w: [-1, 0, 0],
  u: [0, 0, 1],
  d: [0, 0, -1],
};
export const OPPOSITE: Readonly<Record<Dir, Dir>> = { n: "s", e: "w", s: "n", w: "e", u: "d", d: "u" };
const DOOR_STATES: ReadonlySet<string> = new Set(["open", "closed", "locked"]);
/** Environments the game reports for rooms with walls and a roof. */
const INDOOR_ENVIRONMENTS: ReadonlySet<string> = new Set(["Dentro", "Cidade"]);
export const MAP_FILE_VERSION = 1;

/** One room; the map file stores it with exactly these keys (plus any a loaded file carried). */
export interface MapRoom {
  num: number;
  name: string;
  area: string;
  env: Env;
  exits: Partial<Record<Dir, number>>;
  doors: Partial<Record<Dir, DoorState>>;
  deathtrap?: true;
  unseen?: true;
  section: number;
  sheet: number;
  x: number;
  y: number;
  z: number;
}

export interface MapFile {
  version: number;
  rooms: MapRoom[];
  visits: [number, number][];
  tick: number;
  sections: number;
  sheets: number;
}

type Obj = Record<string, unknown>;

function objectOrEmpty(value: unknown): Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Obj) : {};
}

function isNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** The room number of a message: a finite number, or a text holding one. */
function roomNumber(value: unknown): number {
  if (isNumber(value)) return value;
  if (typeof value === "string" && value.trim() !== "") return Number(value);
  return NaN;
}

export function cellKey(section: number, x: number, y: number, z: number): string {
  return `${section}:${x}:${y}:${z}`;
}

export function envOf(environment: unknown): Env {
  return environment === undefined || environment === null || INDOOR_ENVIRONMENTS.has(environment as string)
    ? "indoor"
    : "outdoor";
}

// Both read the six directions by name, in `DIRS` order: reads by a computed key were the
// larger part of reading a big map file.
function exitsOf(value: unknown): Partial<Record<Dir, number>> {
  const src = objectOrEmpty(value) as Partial<Record<Dir, unknown>>;
  const exits: Partial<Record<Dir, number>> = {};
  if (isNumber(src.n)) exits.n = src.n;
  if (isNumber(src.e)) exits.e = src.e;
  if (isNumber(src.s)) exits.s = src.s;
  if (isNumber(src.w)) exits.w = src.w;
  if (isNumber(src.u)) exits.u = src.u;
  if (isNumber(src.d)) exits.d = src.d;
  return exits;
}

function doorsOf(value: unknown): Partial<Record<Dir, DoorState>> {
  const src = objectOrEmpty(value) as Partial<Record<Dir, unknown>>;
  const doors: Partial<Record<Dir, DoorState>> = {};
  if (isDoorState(src.n)) doors.n = src.n;
  if (isDoorState(src.e)) doors.e = src.e;
  if (isDoorState(src.s)) doors.s = src.s;
  if (isDoorState(src.w)) doors.w = src.w;
  if (isDoorState(src.u)) doors.u = src.u;
  if (isDoorState(src.d)) doors.d = src.d;
  return doors;
}

/** A whole number read from a file, or `fallback`. */
function fileInt(value: unknown, fallback: number): number {
  return isNumber(value) ? Math.round(value) : fallback;
}

function isDoorState(value: unknown): value is DoorState {
  return typeof value === "string" && DOOR_STATES.has(value);
}

/** The keys a room record may have, in ascending order (see `toJSON`). */
const ROOM_KEYS: ReadonlySet<string> = new Set([
  "area", "deathtrap", "doors", "env", "exits", "name", "num", "section", "sheet", "unseen", "x", "y", "z",
]);

/** A copy of a room with its keys (and those of its exits and doors) in ascending order. */
function fileRoom(room: MapRoom): MapRoom {
  for (const key in room) if (!ROOM_KEYS.has(key)) return sortedCopy(room) as unknown as MapRoom;
  const out: Partial<MapRoom> = { area: room.area };
  if (room.deathtrap !== undefined) out.deathtrap = room.deathtrap;
  out.doors = fileDirs(room.doors);
  out.env = room.env;
  out.exits = fileDirs(room.exits);
  out.name = room.name;
  out.num = room.num;
  out.section = room.section;
  out.sheet = room.sheet;
  if (room.unseen !== undefined) out.unseen = room.unseen;
  out.x = room.x;
  out.y = room.y;
  out.z = room.z;
  return out as MapRoom;
}

function fileDirs<T>(dirs: Partial<Record<Dir, T>>): Partial<Record<Dir, T>> {
  const out: Partial<Record<Dir, T>> = {};
  if (dirs.d !== undefined) out.d = dirs.d;
  if (dirs.e !== undefined) out.e = dirs.e;
  if (dirs.n !== undefined) out.n = dirs.n;
  if (dirs.s !== undefined) out.s = dirs.s;
  if (dirs.u !== undefined) out.u = dirs.u;
  if (dirs.w !== undefined) out.w = dirs.w;
  return out;
}

/** A room carrying keys of an older file: every object in it copied with its keys sorted. */
function sortedCopy(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortedCopy);
  if (typeof value !== "object" || value === null) return value;
  const src = value as Obj;
  const out: Obj = {};
  for (const key of Object.keys(src).sort()) out[key] = sortedCopy(src[key]);
  return out;
}

/** The first direction (in `DIRS` order) in which `room` leads to room `to`. */
function exitTo(room: MapRoom, to: number): Dir | undefined {
  for (const d of DIRS) if (room.exits[d] === to) return d;
  return undefined;
}

export class MapModel {
  /** Room number → room, in insertion order. */
  readonly rooms = new Map<number, MapRoom>();
  current: number | null = null;
  dark = false;
  /** Cell key → the rooms placed in it, in insertion order. */
  readonly cells = new Map<string, MapRoom[]>();
  sections = 0;
  sheets = 0;
  readonly visits = new Map<number, number>();
  tick = 0;
  /** Cached `topRooms`; null whenever a placement or visit may have changed it. */
  top: Map<string, MapRoom> | null = null;

  // Indexes that keep placement and drawing from scanning every room.
  /** Room number → its position in insertion order. */
  private readonly order = new Map<number, number>();
  private nextOrder = 0;
  /** Room number → the stored rooms with an exit leading to it. */
  private readonly leadsTo = new Map<number, Set<MapRoom>>();
  /** Section → its rooms. */
  private readonly bySection = new Map<number, Set<MapRoom>>();

  /** Applies one `Room.Info`; false only when it carries no usable room number. */
  update(data: unknown): boolean {
    const msg = objectOrEmpty(data);
    const num = roomNumber(msg.num);
    if (!Number.isFinite(num)) return false;
    const previous = this.current;
    this.current = num;
    this.dark = msg.dark === true;
    const known = this.rooms.get(num);
    const deathtrap = msg.deathtrap === true;

    if (this.dark) {
      if (known) {
        if (deathtrap) known.deathtrap = true;
        this.visit(known);
      } else {
        const room = this.newRoom(num, "", "", "indoor", {}, {});
        room.unseen = true;
        if (deathtrap) room.deathtrap = true;
        // A dark room nobody leads to is not worth a section of its own, unless it kills.
        this.add(room, previous, deathtrap);
      }
      return true;
    }

    const exits = exitsOf(msg.exits);
    const doors = doorsOf(msg.doors);
    const env = envOf(msg.environment);
    if (known) {
      if (typeof msg.name === "string") known.name = msg.name;
      if (typeof msg.area === "string") known.area = msg.area;
      known.env = env;
      this.setExits(known, exits);
      known.doors = doors;
      if (deathtrap) known.deathtrap = true;
      delete known.unseen;
      this.mirrorDoors(known);
      this.join(known, previous);
      this.visit(known);
    } else {
      const name = typeof msg.name === "string" ? msg.name : "";
      const area = typeof msg.area === "string" ? msg.area : "";
      const room = this.newRoom(num, name, area, env, exits, doors);
      if (deathtrap) room.deathtrap = true;
      this.add(room, previous, true);
    }
    return true;
  }

  /** The room shown in a cell. */
  at(section: number, x: number, y: number, z: number): MapRoom | undefined {
    const key = cellKey(section, x, y, z);
    const list = this.cells.get(key);
    if (!list || list.length === 0) return undefined;
    if (list.length === 1) return list[0];
    return this.topRooms().get(key);
  }

  visitedAt(room: MapRoom | number): number {
    return this.visits.get(typeof room === "number" ? room : room.num) ?? 0;
  }

  /** The rooms of one section (a live view: do not change placement while iterating it). */
  sectionRooms(section: number): ReadonlySet<MapRoom> {
    return this.bySection.get(section) ?? new Set();
  }

  get size(): number {
    return this.rooms.size;
  }

  /**
   * For every cell holding several rooms, the one to show. Overlapping cells that touch form a
   * cluster, and the whole cluster shows the sheet visited last, so the player sees one layer
   * rather than a patchwork.
   */
  topRooms(): Map<string, MapRoom> {
    if (this.top) return this.top;
    const shared: string[] = [];
    for (const [key, list] of this.cells) if (list.length > 1) shared.push(key);
    const parent = new Map<string, string>(shared.map((k) => [k, k]));
    const find = (k: string): string => {
      let root = k;
      while (parent.get(root) !== root) root = parent.get(root)!;
      for (let n = k; n !== root; ) {
        const next = parent.get(n)!;
        parent.set(n, root);
        n = next;
      }
      return root;
    };
    for (const key of shared) {
      const r = this.cells.get(key)![0]!;
      for (const d of COMPASS) {
        const [dx, dy] = OFFSET[d];
        const other = cellKey(r.section, r.x + dx, r.y + dy, r.z);
        if (parent.has(other)) {
          const a = find(key);
          const b = find(other);
          if (a !== b) parent.set(b, a);
        }
      }
    }
    const clusters = new Map<string, string[]>();
    for (const key of shared) {
      const root = find(key);
      const list = clusters.get(root);
      if (list) list.push(key);
      else clusters.set(root, [key]);
    }
    const top = new Map<string, MapRoom>();
    for (const keys of clusters.values()) {
      let best: MapRoom | undefined;
      for (const key of keys) {
        for (const r of this.cells.get(key)!) if (!best || this.visitedAt(r) > this.visitedAt(best)) best = r;
      }
      const sheet = best!.sheet;
      for (const key of keys) {
        const list = this.cells.get(key)!;
        let shown = list.find((r) => r.sheet === sheet);
        if (!shown) for (const r of list) if (!shown || this.visitedAt(r) > this.visitedAt(shown)) shown = r;
        top.set(key, shown!);
      }
    }
    this.top = top;
    return top;
  }

  /**
   * The map file, every object with its keys in ascending order: the core writes files in that
   * order, and a map sent in it is stored as the text the page sent instead of being read and
   * written out again.
   */
  toJSON(): MapFile {
    const rooms: MapRoom[] = [];
    for (const room of this.rooms.values()) rooms.push(fileRoom(room));
    return {
      rooms,
      sections: this.sections,
      sheets: this.sheets,
      tick: this.tick,
      version: MAP_FILE_VERSION,
      visits: [...this.visits],
    };
  }

  /** Whether a stored value is a map file this model reads (anything else loads empty). */
  static isMapFile(value: unknown): boolean {
    const obj = objectOrEmpty(value);
    return obj.version === MAP_FILE_VERSION && Array.isArray(obj.rooms);
  }

  static fromJSON(value: unknown): MapModel {
    const model = new MapModel();
    if (!MapModel.isMapFile(value)) return model;
    const file = value as Obj;
    let maxSection = 0;
    let maxSheet = 0;
    for (const element of file.rooms as unknown[]) {
      const src = objectOrEmpty(element);
      if (!isNumber(src.num)) continue;
      const room = { ...src } as unknown as MapRoom;
      // Files from older writers may lack keys or hold odd values: give every room the shape the
      // model and the renderer rely on, keeping whatever else the file carried.
      room.name = typeof src.name === "string" ? src.name : "";
      room.area = typeof src.area === "string" ? src.area : "";
      room.env = src.env === "outdoor" ? "outdoor" : "indoor";
      room.exits = exitsOf(src.exits);
      room.doors = doorsOf(src.doors);
      if (src.deathtrap !== true) delete room.deathtrap;
      if (src.unseen !== true) delete room.unseen;
      const section = Math.max(1, fileInt(src.section, 1));
      const sheet = Math.max(1, fileInt(src.sheet, 1));
      const old = model.rooms.get(room.num);
      if (old) {
        model.unput(old);
        model.setExits(old, {});
      }
      model.put(room, sheet, section, fileInt(src.x, 0), fileInt(src.y, 0), fileInt(src.z, 0));
      model.indexExits(room, room.exits);
      maxSection = Math.max(maxSection, section);
      maxSheet = Math.max(maxSheet, sheet);
    }
    let maxTick = 0;
    if (Array.isArray(file.visits)) {
      for (const pair of file.visits as unknown[]) {
        if (Array.isArray(pair) && isNumber(pair[0]) && isNumber(pair[1])) {
          model.visits.set(pair[0], pair[1]);
          maxTick = Math.max(maxTick, pair[1]);
        }
      }
    }
    const counter = (v: unknown) => (isNumber(v) ? v : 0);
    // Counters below the ids in use would hand out a taken section or sheet id again and merge
    // unrelated rooms, so a file that understates them is read as if it had them right.
    model.tick = Math.max(counter(file.tick), maxTick);
    model.sections = Math.max(counter(file.sections), maxSection);
    model.sheets = Math.max(counter(file.sheets), maxSheet);
    return model;
  }

  clear(): void {
    this.rooms.clear();
    this.cells.clear();
    this.visits.clear();
    this.order.clear();
    this.leadsTo.clear();
    this.bySection.clear();
    this.nextOrder = 0;
    this.current = null;
    this.dark = false;
    this.sections = 0;
    this.sheets = 0;
    this.tick = 0;
    this.top = null;
  }

  // --- placement ---

  private newRoom(
    num: number,
    name: string,
    area: string,
    env: Env,
    exits: Partial<Record<Dir, number>>,
    doors: Partial<Record<Dir, DoorState>>,
  ): MapRoom {
    return { num, name, area, env, exits, doors, section: 0, sheet: 0, x: 0, y: 0, z: 0 };
  }

  /** Stores a new room when it can be placed; otherwise it waits until it is entered again. */
  private add(room: MapRoom, previous: number | null, allowNewSection: boolean): void {
    if (!this.place(room, previous, allowNewSection)) return;
    this.indexExits(room, room.exits);
    this.mirrorDoors(room);
    this.visit(room);
  }

  private place(room: MapRoom, previous: number | null, allowNewSection: boolean): boolean {
    const prev = previous === null ? undefined : this.rooms.get(previous);
    let blocked: { from: MapRoom; x: number; y: number; z: number } | null = null;
    const tryFrom = (from: MapRoom): boolean => {
      const d = exitTo(from, room.num);
      if (!d) return false;
      const [dx, dy, dz] = OFFSET[d];
      const x = from.x + dx;
      const y = from.y + dy;
      const z = from.z + dz;
      const list = this.cells.get(cellKey(from.section, x, y, z));
      if (!list || !list.some((r) => r.sheet === from.sheet)) {
        this.put(room, from.sheet, from.section, x, y, z);
        return true;
      }
      blocked ??= { from, x, y, z };
      return false;
    };
    if (prev && tryFrom(prev)) return true;
    const sources = this.leadsTo.get(room.num);
    if (sources) {
      const candidates = [...sources].filter((r) => r !== prev);
      candidates.sort((a, b) => this.order.get(a.num)! - this.order.get(b.num)!);
      for (const from of candidates) if (tryFrom(from)) return true;
    }
    const b = blocked as { from: MapRoom; x: number; y: number; z: number } | null;
    if (b) {
      this.put(room, ++this.sheets, b.from.section, b.x, b.y, b.z);
      return true;
    }
    if (!allowNewSection) return false;
    this.put(room, ++this.sheets, ++this.sections, 0, 0, 0);
    return true;
  }

  /** Walking from another section into a known room: that room's whole section moves over. */
  private join(room: MapRoom, previous: number | null): void {
    const prev = previous === null ? undefined : this.rooms.get(previous);
    if (!prev || prev.section === room.section) return;
    const d = exitTo(prev, room.num);
    if (!d) return;
    const [ox, oy, oz] = OFFSET[d];
    const dx = prev.x + ox - room.x;
    const dy = prev.y + oy - room.y;
    const dz = prev.z + oz - room.z;
    const moving = [...this.sectionRooms(room.section)];
    for (const r of moving) this.unput(r);
    for (const r of moving) this.put(r, r.sheet, prev.section, r.x + dx, r.y + dy, r.z + dz);
  }

  /** Both sides of a passage show the same door, as the room seen last reports it. */
  private mirrorDoors(room: MapRoom): void {
    for (const d of DIRS) {
      const to = room.exits[d];
      if (to === undefined) continue;
      const other = this.rooms.get(to);
      const back = OPPOSITE[d];
      if (!other || other.exits[back] !== room.num) continue;
      const state = room.doors[d];
      if (state) {
        if (other.doors[back] !== state) other.doors[back] = state;
      } else if (other.doors[back] !== undefined) {
        delete other.doors[back];
      }
    }
  }

  private visit(room: MapRoom): void {
    this.visits.set(room.num, ++this.tick);
    this.top = null;
  }

  private put(room: MapRoom, sheet: number, section: number, x: number, y: number, z: number): void {
    if (this.rooms.get(room.num) === room) this.bySection.get(room.section)?.delete(room);
    room.sheet = sheet;
    room.section = section;
    room.x = x;
    room.y = y;
    room.z = z;
    if (!this.order.has(room.num)) this.order.set(room.num, this.nextOrder++);
    this.rooms.set(room.num, room);
    const key = cellKey(section, x, y, z);
    const list = this.cells.get(key);
    if (list) list.push(room);
    else this.cells.set(key, [room]);
    let members = this.bySection.get(section);
    if (!members) this.bySection.set(section, (members = new Set()));
    members.add(room);
    this.top = null;
  }

  private unput(room: MapRoom): void {
    const key = cellKey(room.section, room.x, room.y, room.z);
    const list = this.cells.get(key);
    if (!list) return;
    const i = list.indexOf(room);
    if (i >= 0) list.splice(i, 1);
    if (list.length === 0) this.cells.delete(key);
    const members = this.bySection.get(room.section);
    members?.delete(room);
    if (members && members.size === 0) this.bySection.delete(room.section);
    this.top = null;
  }

  private setExits(room: MapRoom, exits: Partial<Record<Dir, number>>): void {
    // Revisits usually report the same exits: keep the index as it is then.
    if (DIRS.every((d) => room.exits[d] === exits[d])) {
      room.exits = exits;
      return;
    }
    for (const to of Object.values(room.exits)) this.leadsTo.get(to!)?.delete(room);
    room.exits = exits;
    this.indexExits(room, exits);
  }

  private indexExits(room: MapRoom, exits: Partial<Record<Dir, number>>): void {
    for (const d in exits) {
      const to = exits[d as Dir]!;
      let set = this.leadsTo.get(to);
      if (!set) this.leadsTo.set(to, (set = new Set()));
      set.add(room);
    }
  }
}
