// Turns the GMCP of foreign games (the IRE family, the Aardwolf family) into the native package
// names and shapes the panels read, recognising the dialect from the first message that tells.
// Foreign games spread their state over incremental messages (status in parts, item lists with
// adds and removes, afflictions and defences), so the translator keeps that state and always
// hands out the whole.

import type { Dialect } from "./GameState";
import { listOfObjects, numberOrAbsent, numify, objectOrEmpty, textOrAbsent, type Obj } from "./gmcpValues";

/** One translated message. */
export interface GmcpMessage {
  package: string;
  data: unknown;
}

const IRE_PACKAGES =
  /^(IRE\.|Char\.Name$|Char\.StatusVars$|Char\.Items\.(Add|Remove|Update)$|Char\.Defences\.|Char\.Afflictions\.(Add|Remove)$|Char\.Skills\.|Room\.(Players|AddPlayer|RemovePlayer)$|Comm\.Channel\.(Start|End|List|Players)$)/;

/** The item locations of IRE's item lists that the panels show. */
const IRE_LOCATIONS = new Set(["inv", "room"]);

const AARDWOLF_VITALS = ["hp", "mana", "moves", "maxhp", "maxmana", "maxmoves"];

function hasNumericText(data: unknown): boolean {
  return Object.values(objectOrEmpty(data)).some((v) => typeof v === "string" && numberOrAbsent(v) !== undefined);
}

/** Which dialect `pkg` reveals, or null when it tells nothing. */
export function detectDialect(pkg: string, data: unknown): Dialect | null {
  if (/^[a-z]/.test(pkg)) return "aardwolf";
  if (IRE_PACKAGES.test(pkg)) return "ire";
  if (pkg === "Char.Vitals" && hasNumericText(data)) return "ire";
  if (pkg === "Char.Status" && typeof objectOrEmpty(data).level === "string") return "ire";
  return null;
}

/** Room info with the dialect's names for the area and the environment. */
export function roomInfo(data: unknown, areaKey: string, environmentKey: string): Obj {
  const d = objectOrEmpty(data);
  const exits: Record<string, number> = {};
  for (const [dir, to] of Object.entries(objectOrEmpty(d.exits))) {
    const n = numberOrAbsent(to);
    if (n !== undefined) exits[dir] = n;
  }
  const out: Obj = { exits };
  const put = (key: string, value: unknown) => {
    if (value !== undefined) out[key] = value;
  };
  put("num", numberOrAbsent(d.num));
  put("name", textOrAbsent(d.name));
  put("area", textOrAbsent(d[areaKey]));
  put("environment", textOrAbsent(d[environmentKey]));
  return out;
}

function leadingInteger(text: string): number | undefined {
  const m = /^\s*(-?\d+)/.exec(text);
  return m ? parseInt(m[1]!, 10) : undefined;
}

function nameOf(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  return textOrAbsent(objectOrEmpty(value).name);
}

export class GmcpTranslator {
  dialect: Dialect = "veldrane";
  status: Obj = {};
  items = new Map<string, Obj[]>();
  afflictions: Obj[] = [];
  defences: Obj[] = [];

  /** Called at every connect: back to the native dialect with nothing stored. */
  reset(): void {
    this.dialect = "veldrane";
    this.status = {};
    this.items.clear();
    this.afflictions = [];
    this.defences = [];
  }

  /** Zero, one or several native messages for one incoming message. */
  translate(pkg: string, data: unknown): GmcpMessage[] {
    if (this.dialect === "veldrane") {
      const found = detectDialect(pkg, data);
      if (found === null) return [{ package: pkg, data }];
      this.dialect = found;
    }
    return this.dialect === "ire" ? this.ire(pkg, data) : this.aardwolf(pkg, data);
  }

  private ire(pkg: string, data: unknown): GmcpMessage[] {
    switch (pkg) {
      case "Char.Vitals": {
        const vitals: Obj = {};
        for (const [k, v] of Object.entries(objectOrEmpty(data))) {
          const n = numberOrAbsent(v);
          if (n === undefined) continue;
          vitals[k === "mp" ? "mana" : k === "maxmp" ? "maxmana" : k] = n;
        }
        return [{ package: "Char.Vitals", data: vitals }];
      }
      case "Char.Status":
      case "Char.Name":
        return [this.mergeStatus(objectOrEmpty(data))];
      case "Char.Items.List": {
        const d = objectOrEmpty(data);
        const location = textOrAbsent(d.location) ?? "";
        if (!IRE_LOCATIONS.has(location)) return [];
        this.items.set(location, listOfObjects(d.items));
        return this.itemLists(location);
      }
      case "Char.Items.Add":
      case "Char.Items.Remove":
      case "Char.Items.Update":
        return this.itemChange(pkg.slice("Char.Items.".length), objectOrEmpty(data));
      case "Char.Afflictions.List":
        this.afflictions = listOfObjects(data);
        return [this.effects()];
      case "Char.Afflictions.Add":
        this.afflictions = this.added(this.afflictions, data);
        return [this.effects()];
      case "Char.Afflictions.Remove":
        this.afflictions = this.removed(this.afflictions, data);
        return [this.effects()];
      case "Char.Defences.List":
        this.defences = listOfObjects(data);
        return [this.effects()];
      case "Char.Defences.Add":
        this.defences = this.added(this.defences, data);
        return [this.effects()];
      case "Char.Defences.Remove":
        this.defences = this.removed(this.defences, data);
        return [this.effects()];
      case "Room.Info":
        return [{ package: "Room.Info", data: roomInfo(data, "area", "environment") }];
      default:
        return [];
    }
  }

  private aardwolf(pkg: string, raw: unknown): GmcpMessage[] {
    const data = objectOrEmpty(raw);
    switch (pkg.toLowerCase()) {
      case "char.vitals":
      case "char.maxstats": {
        const vitals: Obj = {};
        for (const key of AARDWOLF_VITALS) {
          const n = numberOrAbsent(data[key]);
          if (n !== undefined) vitals[key] = n;
        }
        return [{ package: "Char.Vitals", data: vitals }];
      }
      case "char.base": {
        const { remorts, ...rest } = data;
        return [this.mergeStatus(remorts === undefined ? rest : { ...rest, remort: remorts })];
      }
      case "char.status":
      case "char.worth":
        return [this.mergeStatus(data)];
      case "char.stats":
        return [{ package: "Char.Stats", data: numify(data) }];
      case "room.info":
        return [{ package: "Room.Info", data: roomInfo(data, "zone", "terrain") }];
      default:
        return [];
    }
  }

  /** The stored status overlaid with the new fields; a text level keeps its leading digits. */
  private mergeStatus(fields: Obj): GmcpMessage {
    const merged: Obj = { ...this.status, ...numify(fields) };
    if (typeof fields.level === "string") {
      const level = leadingInteger(fields.level);
      if (level === undefined || level === 0) delete merged.level;
      else merged.level = level;
    }
    this.status = merged;
    return { package: "Char.Status", data: { ...merged } };
  }

  private itemChange(change: string, data: Obj): GmcpMessage[] {
    const location = textOrAbsent(data.location) ?? "";
    const stored = this.items.get(location);
    if (!stored) return [];
    const item = objectOrEmpty(data.item);
    let list: Obj[];
    if (change === "Update") {
      list = stored.map((old) => (old.id === item.id ? item : old));
    } else {
      list = stored.filter((old) => old.id !== item.id);
      if (change === "Add") list.push(item);
    }
    this.items.set(location, list);
    return this.itemLists(location);
  }

  private itemLists(location: string): GmcpMessage[] {
    const stored = this.items.get(location) ?? [];
    const attrib = (item: Obj) => (typeof item.attrib === "string" ? item.attrib : "");
    const record = (item: Obj) => {
      const out: Obj = { wearable: attrib(item).includes("W") };
      const name = textOrAbsent(item.name);
      const slot = textOrAbsent(item.wearslot);
      if (name !== undefined) out.name = name;
      if (slot !== undefined) out.slot = slot;
      return out;
    };
    if (location === "room") {
      return [{ package: "Char.Items.List", data: { location: "room", items: stored.map(record) } }];
    }
    const worn = (item: Obj) => /[wl]/.test(attrib(item));
    return [
      { package: "Char.Items.List", data: { location: "inv", items: stored.filter((i) => !worn(i)).map(record) } },
      { package: "Char.Items.List", data: { location: "eq", items: stored.filter(worn).map(record) } },
    ];
  }

  private added(list: Obj[], data: unknown): Obj[] {
    const entry = objectOrEmpty(data);
    return [...list.filter((e) => e.name !== entry.name), entry];
  }

  private removed(list: Obj[], data: unknown): Obj[] {
    const names = new Set((Array.isArray(data) ? data : [data]).map(nameOf).filter((n) => n !== undefined));
    return list.filter((e) => !(typeof e.name === "string" && names.has(e.name)));
  }

  /** Defences first, then afflictions, in the native effect-entry shape. */
  private effects(): GmcpMessage {
    const text = (e: Obj) => textOrAbsent(e.desc) ?? textOrAbsent(e.description);
    const named = (e: Obj) => (e.name === undefined || e.name === null ? "?" : String(e.name));
    const defences = this.defences.map((d) => {
      const out: Obj = { name: named(d) };
      const desc = text(d);
      if (desc !== undefined) out.desc = desc;
      return out;
    });
    const afflictions = this.afflictions.map((a) => {
      const parts: string[] = [];
      const desc = text(a);
      if (desc !== undefined) parts.push(desc);
      if (a.cure !== undefined && a.cure !== null && a.cure !== "") parts.push(`Cure: ${String(a.cure)}`);
      const out: Obj = { name: named(a), harmful: true };
      if (parts.length > 0) out.desc = parts.join(" ");
      return out;
    });
    return { package: "Char.Afflictions.List", data: [...defences, ...afflictions] };
  }
}
