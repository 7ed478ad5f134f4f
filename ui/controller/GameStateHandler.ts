// The controller's game-state handler: every GMCP message of a connection goes through the
// translator, and each translated message updates the `GameState` (which the panels watch) or
// asks the controller, through `GameHost`, for what only it can do (the character's name, the
// map owner, the output view's glow, attention, the presentation switch).

import { GameState, type ActiveBonus, type RoomChar } from "./GameState";
import { GmcpLog } from "./gmcpLog";
import { GmcpTranslator } from "./GmcpTranslator";
import { isObject, listOfObjects, num, objectOrEmpty, type Obj } from "./gmcpValues";

/** The highest mortal level; levels above are the game's administrators. */
export const ADMIN_LEVEL = 101;

/** What the handler needs from the controller. */
export interface GameHost {
  /** The displayed settings' taskbar-attention choice ("any", "messages" or "off"). */
  flashTaskbar(): string;
  /** The own character's name, or null. */
  charName(): string | null;
  attention(): void;
  /** A character name learned from the game: scope, title, known characters, the map owner. */
  character(name: string): void;
  /** Each `Room.Info` in order (the map model and the map save live with the controller). */
  roomInfo(data: Obj): void;
  /** The main view: expect a line with `text` and make it glow with `kind`. */
  expectGlow(kind: string, text: string): void;
  /** The bonus list changed: refresh the main view's options (bonus glow). */
  bonusesChanged(): void;
  /** The dialect left the native one: switch the panels to the generic presentation. */
  leaveNative(): void;
  /** `immortal` changed: recompute the panes. */
  immortalChanged(): void;
  /** Whether the game-specific presentation is on (native dialect). */
  veldrane(): boolean;
}

function asNumber(value: unknown, fallback: number): number {
  return num(value, fallback);
}

export class GameStateHandler {
  readonly translator = new GmcpTranslator();
  readonly bonuses = new Map<string, { multiplier: number; endsAt: number }>();
  immortal = false;

  constructor(
    readonly state: GameState,
    private readonly host: GameHost,
    private readonly now: () => number = () => Date.now(),
    private readonly log: GmcpLog = new GmcpLog(),
  ) {}

  /** At every connect: native dialect, nothing stored, every part emptied. */
  reset(): void {
    this.translator.reset();
    this.bonuses.clear();
    this.immortal = false;
    this.state.clear();
    this.state.set("presentation", { veldrane: true, immortal: false, dialect: "veldrane" });
  }

  /** Whether a bonus hour is active (the bonus glow of the main view). */
  bonusActive(): boolean {
    return this.bonuses.size > 0;
  }

  /** One GMCP message as the connection delivered it. */
  receive(pkg: string, data: unknown): void {
    this.log.add(pkg, data);
    const messages = this.translator.translate(pkg, data);
    if (this.translator.dialect !== "veldrane" && this.host.veldrane()) {
      this.host.leaveNative();
      this.state.set("presentation", { ...this.state.get("presentation"), veldrane: false, dialect: this.translator.dialect });
    }
    for (const message of messages) this.onGmcp(message.package, message.data);
  }

  /** One translated message. */
  onGmcp(pkg: string, data: unknown): void {
    const state = this.state;
    state.emit("message", { package: pkg, data });
    if (pkg === "Comm.Channel.Text" || pkg.toLowerCase() === "comm.channel") {
      this.channelText(objectOrEmpty(data));
      return;
    }
    const obj = objectOrEmpty(data);
    switch (pkg) {
      case "Char.Vitals": {
        if (!isObject(data)) return;
        const vitals = state.get("vitals");
        for (const [k, v] of Object.entries(obj)) if (typeof v === "number" && Number.isFinite(v)) vitals[k] = v;
        state.changed("vitals");
        return;
      }
      case "Char.Status":
        if (!isObject(data)) return;
        state.set("status", obj);
        this.updateImmortal(obj.level);
        if (typeof obj.name === "string") this.host.character(obj.name);
        return;
      case "Char.Stats":
        if (isObject(data)) state.set("stats", obj);
        return;
      case "Char.Items.List": {
        const location = typeof obj.location === "string" ? obj.location : "";
        const items = Array.isArray(obj.items) ? obj.items : [];
        state.get("items")[location] = { ...obj, location, items };
        state.changed("items");
        return;
      }
      case "Room.Chars": {
        const chars: RoomChar[] = listOfObjects(data).map((c) => ({
          name: c.name,
          keywords: c.keywords,
          at: typeof c.at === "number" ? [c.at] : [],
        }));
        state.set("roomChars", chars);
        return;
      }
      case "Room.Info":
        state.set("exits", Object.keys(objectOrEmpty(obj.exits)));
        state.set("room", obj);
        state.emit("room", obj);
        this.host.roomInfo(obj);
        return;
      case "Veldrane.Who.List":
        if (isObject(data)) state.set("who", obj);
        return;
      case "Veldrane.Group":
        if (isObject(data)) state.set("group", obj);
        return;
      case "Veldrane.Combat":
        if (isObject(data)) state.set("combat", obj);
        return;
      case "Veldrane.Combat.Damage":
      case "Veldrane.Combat.Heal": {
        const amount = asNumber(obj.amount, 0);
        if (pkg.endsWith("Heal")) {
          state.emit("heal", { amount, regen: Boolean(obj.regen) });
        } else {
          const hits = asNumber(obj.hits, 1) || 1;
          state.emit("damage", { amount, hits, to: typeof obj.to === "string" ? obj.to : "" });
        }
        return;
      }
      case "Veldrane.Admin":
        if (isObject(data)) state.set("admin", obj);
        return;
      case "Veldrane.Highlight":
        if (typeof obj.text === "string") this.host.expectGlow(typeof obj.kind === "string" ? obj.kind : "", obj.text);
        return;
      case "Char.Afflictions.List":
        state.set("effects", listOfObjects(data));
        return;
      case "Veldrane.Bonus.Start": {
        const type = typeof obj.type === "string" ? obj.type : String(obj.type ?? "");
        const multiplier = asNumber(obj.multiplier, 1) || 1;
        const duration = asNumber(obj.duration, 0);
        this.bonuses.set(type, { multiplier, endsAt: this.now() + duration * 1000 });
        this.bonusesChanged();
        return;
      }
      case "Veldrane.Bonus.End": {
        const type = typeof obj.type === "string" ? obj.type : String(obj.type ?? "");
        this.bonuses.delete(type);
        this.bonusesChanged();
        return;
      }
    }
  }

  private bonusesChanged(): void {
    const list: ActiveBonus[] = [...this.bonuses].map(([type, b]) => ({ type, ...b }));
    this.state.set("bonuses", list);
    this.host.bonusesChanged();
  }

  private updateImmortal(level: unknown): void {
    const immortal = this.host.veldrane() && typeof level === "number" && level >= ADMIN_LEVEL;
    if (immortal === this.immortal) return;
    this.immortal = immortal;
    this.state.set("presentation", { ...this.state.get("presentation"), immortal });
    this.host.immortalChanged();
  }

  private channelText(data: Obj): void {
    if (this.host.flashTaskbar() !== "messages" || data.npc) return;
    const speaker = typeof data.talker === "string" ? data.talker : typeof data.player === "string" ? data.player : "";
    const me = this.host.charName();
    if (me !== null && speaker.toLowerCase() === me.toLowerCase()) return;
    this.host.attention();
  }
}
