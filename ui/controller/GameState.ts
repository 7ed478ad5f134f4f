// The game as the panels see it: one model fed by the game-state handler from translated GMCP,
// split into parts that panels subscribe to. Change notices are coalesced: however many
// messages arrive, each subscriber runs at most once per animation frame, with the set of its
// parts that changed. Things that happen rather than are (a hit, a heal, each room entered) are
// events, delivered at once and in order, for consumers that must not miss one (the map, the
// floating numbers).

import { FrameScheduler, frames } from "../panels/frames";
import type { Obj } from "./gmcpValues";

export type Dialect = "veldrane" | "ire" | "aardwolf";

/** An active bonus hour: `endsAt` is wall-clock ms. */
export interface ActiveBonus {
  type: string;
  multiplier: number;
  endsAt: number;
}

/** A character in the room as completion keeps it: `at` holds at most one position. */
export interface RoomChar {
  name: unknown;
  keywords: unknown;
  at: number[];
}

export interface Presentation {
  /** The native dialect is in use: panels show the game-specific presentation. */
  veldrane: boolean;
  /** Native presentation and a character level of 101 or more. */
  immortal: boolean;
  dialect: Dialect;
}

/** Every part of the game state; absent data is null or empty, never undefined. */
export interface GameParts {
  /** `Char.Vitals` numbers merged across messages (a message with only `hp` keeps `maxhp`). */
  vitals: Record<string, number>;
  /** The last `Char.Status` (foreign dialects: already merged by the translator). */
  status: Obj | null;
  /** The last `Char.Stats`. */
  stats: Obj | null;
  /**
   * The last `Char.Items.List` per location ("inv", "eq", "room", ...): the message data as
   * sent, with `items` guaranteed to be a list.
   */
  items: Record<string, Obj & { location: string; items: unknown[] }>;
  /** The last `Room.Info`, or null. */
  room: Obj | null;
  /** The exit keys of the current room, for completion. */
  exits: string[];
  /** `Room.Chars`, for completion. */
  roomChars: RoomChar[];
  /** `Veldrane.Who.List` data (with `players`), or null. */
  who: Obj | null;
  /** `Veldrane.Group` data (with `members`), or null. */
  group: Obj | null;
  /** `Veldrane.Combat` data (with `target`), or null. */
  combat: Obj | null;
  /** `Char.Afflictions.List`: the effect entries. */
  effects: Obj[];
  /** The active bonus hours, in the order they started. */
  bonuses: ActiveBonus[];
  /** `Veldrane.Admin` data, or null. */
  admin: Obj | null;
  presentation: Presentation;
}

export type PartName = keyof GameParts;

export const PART_NAMES: readonly PartName[] = [
  "vitals", "status", "stats", "items", "room", "exits", "roomChars", "who", "group", "combat",
  "effects", "bonuses", "admin", "presentation",
];

export interface DamageEvent {
  amount: number;
  hits: number;
  /** "self" (the character was hit) or "target" (the character hit the combat target). */
  to: string;
}

export interface HealEvent {
  amount: number;
  regen: boolean;
}

/** Events delivered at once, in the order the game sent them. */
export interface GameEvents {
  /** Every translated message, before the state is updated from it. */
  message: { package: string; data: unknown };
  damage: DamageEvent;
  heal: HealEvent;
  /** Each `Room.Info`, including rooms passed through within one frame. */
  room: Obj;
  /** The state was emptied (connect, disconnect): panels forget what they show. */
  cleared: { parts: PartName[] };
}

export type Subscriber = (state: GameState, changed: ReadonlySet<PartName>) => void;

function initialParts(): GameParts {
  return {
    vitals: {},
    status: null,
    stats: null,
    items: {},
    room: null,
    exits: [],
    roomChars: [],
    who: null,
    group: null,
    combat: null,
    effects: [],
    bonuses: [],
    admin: null,
    presentation: { veldrane: true, immortal: false, dialect: "veldrane" },
  };
}

interface Subscription {
  parts: ReadonlySet<PartName>;
  fn: Subscriber;
  changed: Set<PartName>;
}

export class GameState {
  private parts: GameParts = initialParts();
  private readonly subs = new Set<Subscription>();
  private readonly listeners: { [K in keyof GameEvents]?: Set<(e: GameEvents[K]) => void> } = {};
  private readonly job = {};

  constructor(private readonly scheduler: FrameScheduler = frames) {}

  /** The current value of a part. Treat it as read-only: change it through `set`. */
  get<K extends PartName>(part: K): GameParts[K] {
    return this.parts[part];
  }

  /** Replaces a part and notifies its subscribers in the next frame. */
  set<K extends PartName>(part: K, value: GameParts[K]): void {
    this.parts[part] = value;
    this.changed(part);
  }

  /** Marks a part changed after it was modified in place. */
  changed(part: PartName): void {
    let any = false;
    for (const sub of this.subs) {
      if (sub.parts.has(part)) {
        sub.changed.add(part);
        any = true;
      }
    }
    if (any) this.scheduler.request(this.job, () => this.notify());
  }

  /**
   * Calls `fn` in the frame after any of `parts` changed (once, however many changes). With
   * `now`, also calls it at once with every part marked changed, so a late panel catches up.
   * Returns the unsubscribe function.
   */
  subscribe(parts: PartName | readonly PartName[], fn: Subscriber, now = false): () => void {
    const list = typeof parts === "string" ? [parts] : parts;
    const sub: Subscription = { parts: new Set(list), fn, changed: new Set() };
    this.subs.add(sub);
    if (now) fn(this, new Set(list));
    return () => this.subs.delete(sub);
  }

  /** Listens to an event; returns the function that stops listening. */
  on<K extends keyof GameEvents>(event: K, fn: (e: GameEvents[K]) => void): () => void {
    let set = this.listeners[event] as Set<(e: GameEvents[K]) => void> | undefined;
    if (!set) {
      set = new Set();
      (this.listeners as Record<string, unknown>)[event] = set;
    }
    set.add(fn);
    return () => set!.delete(fn);
  }

  emit<K extends keyof GameEvents>(event: K, payload: GameEvents[K]): void {
    const set = this.listeners[event] as Set<(e: GameEvents[K]) => void> | undefined;
    if (!set) return;
    for (const fn of set) {
      try {
        fn(payload);
      } catch (err) {
        console.error(`a game-state ${event} listener failed`, err);
      }
    }
  }

  /** Back to the empty state for the given parts (all but the presentation when omitted). */
  clear(parts: readonly PartName[] = PART_NAMES.filter((p) => p !== "presentation")): void {
    const fresh = initialParts();
    for (const part of parts) {
      (this.parts as unknown as Record<string, unknown>)[part] = fresh[part];
      this.changed(part);
    }
    this.emit("cleared", { parts: [...parts] });
  }

  /** Runs the pending notices now (tests and benchmarks; the page waits for the frame). */
  flush(): void {
    this.scheduler.flush();
  }

  private notify(): void {
    for (const sub of [...this.subs]) {
      if (sub.changed.size === 0) continue;
      const changed = sub.changed;
      sub.changed = new Set();
      try {
        sub.fn(this, changed);
      } catch (err) {
        console.error("a game-state subscriber failed", err);
      }
    }
  }
}
