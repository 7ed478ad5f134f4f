// The game's GMCP spoken in the shapes of two other MUD families, so the client's dialect
// handling has a real peer: the IRE family (numbers as text, incremental item lists,
// afflictions and defences) and the Aardwolf family (lower-case packages, status in parts).
// One encoder per connection: the incremental IRE messages need what was sent before.

export type Dialect = "native" | "ire" | "aardwolf";

export function parseDialect(text: string): Dialect | null {
  return text === "native" || text === "ire" || text === "aardwolf" ? text : null;
}

type Obj = Record<string, unknown>;
type Message = [pkg: string, data: unknown];

function obj(value: unknown): Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Obj) : {};
}

function list(value: unknown): Obj[] {
  return Array.isArray(value) ? value.map(obj) : [];
}

/** IRE items carry an id and an attribute string ("w" worn, "W" wearable, "c" container). */
function ireItem(item: Obj, worn: boolean, index: number): Obj {
  const attrib = `${worn ? "w" : ""}${item.wearable ? "W" : ""}${Array.isArray(item.contents) ? "c" : ""}`;
  const out: Obj = { id: String(item.vnum ?? index) + ":" + String(item.name ?? ""), name: item.name ?? "algo" };
  if (attrib) out.attrib = attrib;
  if (typeof item.slot === "string") out.wearslot = item.slot;
  return out;
}

export class DialectEncoder {
  private inv: Obj[] | null = null;
  private eq: Obj[] = [];
  private afflictions: Map<string, Obj> | null = null;
  private defences: Map<string, Obj> | null = null;
  private status: Obj = {};

  constructor(readonly dialect: Dialect) {}

  /** The messages to send for one native message (none when the family has no such thing). */
  encode(pkg: string, data: unknown): Message[] {
    if (this.dialect === "native") return [[pkg, data]];
    return this.dialect === "ire" ? this.ire(pkg, data) : this.aardwolf(pkg, data);
  }

  private ire(pkg: string, data: unknown): Message[] {
    const d = obj(data);
    switch (pkg) {
      case "Char.Vitals": {
        const text: Obj = {};
        for (const [k, v] of Object.entries(d)) {
          const key = k === "mana" ? "mp" : k === "maxmana" ? "maxmp" : k;
          text[key] = String(v);
        }
        return [["Char.Vitals", text]];
      }
      case "Char.Status": {
        const out: Message[] = [];
        if (typeof d.name === "string" && d.name !== this.status.name) {
          out.push(["Char.Name", { name: d.name, fullname: d.fullname ?? d.name }]);
        }
        this.status = d;
        out.push([
          "Char.Status",
          {
            level: String(d.level ?? ""),
            race: d.race,
            class: d.class,
            gold: String(d.gold ?? 0),
            bank: String(d.bank ?? 0),
            xp: String(d.exp ?? 0),
          },
        ]);
        return out;
      }
      case "Char.Items.List": {
        const location = d.location;
        if (location === "eq") {
          this.eq = list(d.items).map((i, n) => ireItem(i, true, n));
          return this.inventoryChanges();
        }
        if (location === "inv") {
          const carried = list(d.items).map((i, n) => ireItem(i, false, n));
          return this.inventoryChanges(carried);
        }
        if (location === "room") {
          return [["Char.Items.List", { location: "room", items: list(d.items).map((i, n) => ireItem(i, false, n)) }]];
        }
        return [];
      }
      case "Char.Afflictions.List": {
        const all = list(data);
        const out: Message[] = [];
        out.push(...this.effectChanges("Char.Afflictions", all.filter((e) => e.harmful === true), "afflictions"));
        out.push(...this.effectChanges("Char.Defences", all.filter((e) => e.harmful !== true), "defences"));
        return out;
      }
      case "Room.Info":
        return [["Room.Info", { num: d.num, name: d.name, area: d.area, environment: d.environment, exits: d.exits ?? {} }]];
      case "Comm.Channel.Text":
        return [["Comm.Channel.Text", d]];
      default:
        return [];
    }
  }

  /** The whole list the first time, then adds and removes, as IRE servers send it. */
  private inventoryChanges(carried?: Obj[]): Message[] {
    const all = [...(carried ?? (this.inv ?? []).filter((i) => !String(i.attrib ?? "").includes("w"))), ...this.eq];
    if (this.inv === null) {
      this.inv = all;
      return [["Char.Items.List", { location: "inv", items: all }]];
    }
    const before = new Map(this.inv.map((i) => [i.id, i]));
    const after = new Map(all.map((i) => [i.id, i]));
    const out: Message[] = [];
    for (const [id, item] of before) if (!after.has(id)) out.push(["Char.Items.Remove", { location: "inv", item }]);
    for (const [id, item] of after) {
      const old = before.get(id);
      if (!old) out.push(["Char.Items.Add", { location: "inv", item }]);
      else if (JSON.stringify(old) !== JSON.stringify(item)) out.push(["Char.Items.Update", { location: "inv", item }]);
    }
    this.inv = all;
    return out;
  }

  private effectChanges(prefix: string, entries: Obj[], which: "afflictions" | "defences"): Message[] {
    const shape = (e: Obj): Obj =>
      which === "afflictions"
        ? { name: e.name, cure: "descansar", desc: e.desc ?? "" }
        : { name: e.name, desc: e.desc ?? "" };
    const next = new Map(entries.map((e) => [String(e.name), shape(e)]));
    const before = this[which];
    this[which] = next;
    if (before === null) return [[`${prefix}.List`, [...next.values()]]];
    const out: Message[] = [];
    const gone = [...before.keys()].filter((n) => !next.has(n));
    if (gone.length > 0) out.push([`${prefix}.Remove`, gone]);
    for (const [name, e] of next) if (!before.has(name)) out.push([`${prefix}.Add`, e]);
    return out;
  }

  private aardwolf(pkg: string, data: unknown): Message[] {
    const d = obj(data);
    switch (pkg) {
      case "Char.Vitals":
        return [
          ["char.vitals", { hp: d.hp, mana: d.mana, moves: d.moves }],
          ["char.maxstats", { maxhp: d.maxhp, maxmana: d.maxmana, maxmoves: d.maxmoves }],
        ];
      case "Char.Status":
        return [
          ["char.base", { name: d.name, class: d.class, race: d.race, remorts: d.remort ?? 0, perlevel: 1000 }],
          ["char.status", { level: d.level, state: 3, pos: "Standing", enemy: "" }],
          ["char.worth", { gold: d.gold, bank: d.bank, qp: 0, tp: 0 }],
        ];
      case "Char.Stats":
        return [["char.stats", { str: d.str, int: d.int, wis: d.wis, dex: d.dex, con: d.con, luck: d.cha, hr: d.hitroll, dr: d.damroll }]];
      case "Room.Info":
        return [["room.info", { num: d.num, name: d.name, zone: d.area, terrain: d.environment, exits: d.exits ?? {} }]];
      case "Comm.Channel.Text":
        return [["comm.channel", { chan: d.channel, player: d.talker, msg: d.text }]];
      default:
        return [];
    }
  }
}
