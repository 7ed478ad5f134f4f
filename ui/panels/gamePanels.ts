// Builds the game panels of the main page and ties each to the parts of the game state it
// shows. The controller calls this once at start-up and drives the returned slots (visibility,
// clearing) like any other panel.

import type { PanelSlot } from "../controller/ClientController";
import type { GameState } from "../controller/GameState";
import type { Settings } from "../settings/settings";

/** What the panels need from the controller. */
export interface GamePanelsHost {
  readonly gameState: GameState;
  readonly life: { readonly state: string };
  readonly input: { insert(text: string): void; focus(): void };
  submit(line: string): void;
  settings: Settings;
  displayed: Settings | null;
  veldrane: boolean;
}

export interface GamePanels {
  vitals?: PanelSlot;
  effects?: PanelSlot;
  floaters?: PanelSlot;
}

export function mountGamePanels(_host: GamePanelsHost): GamePanels {
  return {};
}
