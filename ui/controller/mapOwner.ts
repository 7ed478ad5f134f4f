// Which world and character the automap belongs to, and when it is written. The map model is
// reached only through a `MapAdapter`, so the storage rules hold whatever model is plugged in.

import type { Invoke } from "../settings/store";

/** Map writes wait this long after the last change, so walking writes at most every 3 s. */
export const MAP_SAVE_DELAY_MS = 3000;

export interface MapOwner {
  world: string;
  character: string;
}

/** What ownership needs from the map model. */
export interface MapAdapter<M> {
  empty(): M;
  /** Builds a model from a stored map file. */
  fromStored(data: unknown): M;
  /**
   * Whether a stored file may be replaced by what this model writes. A file it cannot read (one
   * from a newer client) is left alone: the session's map then has no owner and is not saved.
   */
  readable?(data: unknown): boolean;
  /** Replays the last `Room.Info` into a fresh model, so the current room is on it. */
  seed(map: M, roomInfo: unknown): void;
  /** The file content to store, or undefined when there is nothing worth writing. */
  serialise(map: M): unknown;
  /** The model became the current map (the view shows it). */
  install(map: M): void;
}

/** A character name as a map file name: lower case, anything but a-z 0-9 _ - becomes "_". */
export function mapCharacterName(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9_-]/g, "_");
}

export class MapOwnership<M> {
  map: M;
  mapOwner: MapOwner | null = null;
  lastRoomInfo: unknown = null;
  private mapSaveTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly invoke: Invoke,
    private readonly adapter: MapAdapter<M>,
    private readonly log: (message: string, err?: unknown) => void,
  ) {
    this.map = adapter.empty();
  }

  /** A new connection: the old map is written, and an empty one without owner takes over. */
  reset(): void {
    this.saveMap(true);
    this.lastRoomInfo = null;
    this.mapOwner = null;
    this.installMap(this.adapter.empty());
  }

  /** The character is known: its map becomes current. */
  async loadMap(world: string | null, name: string): Promise<void> {
    if (!world || !name) return;
    const character = mapCharacterName(name);
    if (this.mapOwner && this.mapOwner.world === world && this.mapOwner.character === character) return;
    this.saveMap(true);
    const owner = { world, character };
    this.mapOwner = owner;
    let stored: unknown;
    try {
      stored = await this.invoke("load_map", { world, character });
    } catch (err) {
      this.log("loading the map failed", err);
      // Without an owner nothing is written, so the file that failed to load stays as it is.
      if (this.mapOwner === owner) this.mapOwner = null;
      return;
    }
    if (this.mapOwner !== owner) return;
    if (stored === null || stored === undefined) {
      this.saveMap(false);
      return;
    }
    if (!this.keeps(stored)) {
      this.mapOwner = null;
      return;
    }
    this.installSeeded(this.adapter.fromStored(stored));
  }

  private keeps(stored: unknown): boolean {
    if (this.adapter.readable?.(stored) ?? true) return true;
    this.log("the stored map was written by a newer version; it is kept as it is and this map is not saved");
    return false;
  }

  /** The model reported a change (a new room, a new exit). */
  changed(): void {
    this.saveMap(false);
  }

  saveMap(atOnce: boolean): void {
    if (this.mapSaveTimer !== null) clearTimeout(this.mapSaveTimer);
    this.mapSaveTimer = null;
    if (!this.mapOwner) return;
    if (atOnce) this.write();
    else {
      this.mapSaveTimer = setTimeout(() => {
        this.mapSaveTimer = null;
        this.write();
      }, MAP_SAVE_DELAY_MS);
    }
  }

  /** The player threw the map away: the file goes and a fresh map starts at the current room. */
  forgetMap(): void {
    if (this.mapSaveTimer !== null) clearTimeout(this.mapSaveTimer);
    this.mapSaveTimer = null;
    const owner = this.mapOwner;
    if (owner) this.invoke("delete_map", { ...owner }).catch((err) => this.log("deleting the map failed", err));
    this.installSeeded(this.adapter.empty());
    this.saveMap(false);
  }

  /** Maps were imported: the owner's map is read again. */
  async reloadMap(): Promise<void> {
    const owner = this.mapOwner;
    if (!owner) return;
    let stored: unknown;
    try {
      stored = await this.invoke("load_map", { ...owner });
    } catch (err) {
      this.log("loading the map failed", err);
      return;
    }
    if (this.mapOwner !== owner) return;
    if (stored !== null && stored !== undefined && !this.keeps(stored)) {
      this.mapOwner = null;
      return;
    }
    this.installSeeded(stored === null || stored === undefined ? this.adapter.empty() : this.adapter.fromStored(stored));
  }

  private installSeeded(map: M): void {
    if (this.lastRoomInfo !== null) this.adapter.seed(map, this.lastRoomInfo);
    this.installMap(map);
  }

  private installMap(map: M): void {
    this.map = map;
    this.adapter.install(map);
  }

  private write(): void {
    const owner = this.mapOwner;
    if (!owner) return;
    const data = this.adapter.serialise(this.map);
    if (data === undefined) return;
    this.invoke("save_map", { world: owner.world, character: owner.character, map: data }).catch((err) =>
      this.log("saving the map failed", err),
    );
  }
}
