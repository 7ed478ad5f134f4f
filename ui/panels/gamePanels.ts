// Builds the game panels of the main page and ties each to the parts of the game state it
// shows. The controller calls this once at start-up and drives the returned slots (visibility,
// clearing) like any other panel.

import type { PanelSlot } from "../controller/ClientController";
import type { GameState } from "../controller/GameState";
import type { Settings } from "../settings/settings";
import { showCredits } from "./credits";
import { EffectsOverlay } from "./effects/EffectsOverlay";
import { FloaterLayer } from "./FloaterLayer";
import { VitalsBar } from "./vitals/VitalsBar";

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
  vitals: PanelSlot & VitalsBar;
  effects: PanelSlot & EffectsOverlay;
  floaters: PanelSlot & FloaterLayer;
}

function byId(id: string): HTMLElement {
  const el = document.getElementById(id);
  if (!el) throw new Error(`the page has no element #${id}`);
  return el;
}

export function mountGamePanels(host: GamePanelsHost): GamePanels {
  const state = host.gameState;
  const connected = () => host.life.state === "connected";
  const command = (text: string) => {
    if (connected()) host.submit(text);
    host.input.focus();
  };
  const focusInput = () => host.input.focus();

  const vitals = new VitalsBar(byId("vitals"), { command, insert: (t) => host.input.insert(t), focusInput });
  state.subscribe(["vitals", "status", "admin"], (s, changed) => {
    if (changed.has("vitals")) vitals.update(s.get("vitals"));
    if (changed.has("status")) vitals.setStatus(s.get("status"));
    if (changed.has("admin")) vitals.setAdmin(s.get("admin"));
    // The state's notice already runs in the frame: paint now rather than a frame later.
    vitals.render();
  });

  // Effect clicks act only in the game's own presentation: the commands are the game's.
  const native = () => connected() && host.veldrane;
  const effects = new EffectsOverlay(
    byId("corner"),
    () => {
      if (native()) host.submit("encantamentos");
      host.input.focus();
    },
    (name) => {
      if (native()) host.submit(`dissipar ${name}`);
      host.input.focus();
    },
  );
  const showEffects = effects.setVisible.bind(effects);
  effects.setVisible = (on: boolean) => {
    effects.setShown((host.displayed ?? host.settings).effectsShown);
    showEffects(on);
  };
  state.subscribe(["effects", "bonuses"], (s, changed) => {
    if (changed.has("effects")) effects.setAfflictions(s.get("effects"));
    if (changed.has("bonuses")) effects.setBonuses(s.get("bonuses"));
    effects.render();
  });

  const floaters = new FloaterLayer(document.body);
  state.on("heal", ({ amount, regen }) => floaters.spawn(vitals.hpTrack(), regen ? "regen" : "heal", amount));
  state.on("damage", ({ amount, hits, to }) => {
    if (to === "self") floaters.spawn(vitals.hpTrack(), "damage", amount, hits);
  });

  // Panels style their generic presentation (foreign dialects) from this page class.
  state.subscribe("presentation", (s) => document.body.classList.toggle("generic-gmcp", !s.get("presentation").veldrane));

  document.getElementById("about")?.addEventListener("click", () => {
    const list = document.getElementById("menu-list");
    if (list) list.hidden = true;
    showCredits(focusInput);
  });

  return { vitals, effects, floaters };
}
