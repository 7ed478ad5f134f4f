// Ties the automap into the page: the map model behind the controller's map ownership (one map
// per world and character, loaded on login, written 3 s after a change), the corner view, Room.Info
// from the game state, and Ctrl+M.

import type { GameState } from "../controller/GameState";
import { type MapAdapter, MapOwnership } from "../controller/mapOwner";
import type { Invoke } from "../settings/store";
import type { Settings } from "../settings/settings";
import { MapModel } from "./MapModel";
import { type Confirm, MapView } from "./MapView";

export interface AutomapHost {
  invoke: Invoke;
  /** The panel's place: element `corner`. */
  parent: HTMLElement;
  gameState: GameState;
  settings(): Settings;
  saveSettings(): void;
  renderPanes(): void;
  focusInput(): void;
  confirm: Confirm;
  log(message: string, err?: unknown): void;
}

export interface Automap {
  maps: MapOwnership<MapModel>;
  view: MapView;
  /** Feeds one Room.Info to the current map. */
  roomInfo(data: unknown): void;
}

/** The map model as map ownership stores it. */
export function mapModelAdapter(install: (map: MapModel) => void): MapAdapter<MapModel> {
  return {
    empty: () => new MapModel(),
    fromStored: (data) => MapModel.fromJSON(data),
    readable: (data) => !newerMapFile(data),
    seed: (map, info) => void map.update(info),
    serialise: (map) => map.toJSON(),
    install,
  };
}

/** A map file from a newer client: this one cannot read it and must not write over it. */
function newerMapFile(data: unknown): boolean {
  const version = typeof data === "object" && data !== null ? (data as { version?: unknown }).version : undefined;
  return typeof version === "number" && version > 1;
}

/** Ctrl+M (or Command+M), without Shift or Alt. */
export function isAutomapToggle(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.code === "KeyM";
}

export function mountAutomap(host: AutomapHost): Automap {
  let view: MapView | null = null;
  const maps = new MapOwnership<MapModel>(
    host.invoke,
    mapModelAdapter((map) => view?.setStore(map)),
    host.log,
  );
  view = new MapView(
    host.parent,
    maps.map,
    host.settings().automapScale,
    (zoom) => {
      host.settings().automapScale = zoom;
      host.saveSettings();
    },
    () => host.focusInput(),
    () => maps.forgetMap(),
    host.confirm,
  );
  const roomInfo = (data: unknown) => {
    if (!maps.map.update(data)) return;
    view!.changed();
    maps.changed();
  };
  host.gameState.on("room", roomInfo);
  const doc = host.parent.ownerDocument;
  doc.defaultView?.addEventListener("keydown", (e) => {
    // Registered before the window's shortcut table, whose own Ctrl+M then sees the key taken.
    if (!isAutomapToggle(e)) return;
    e.preventDefault();
    const s = host.settings();
    s.automapOpen = !s.automapOpen;
    host.saveSettings();
    host.renderPanes();
    host.focusInput();
  });
  return { maps, view, roomInfo };
}
