// Builds the character pane, the room header, the group panel and the fight panel, and ties
// each to the parts of the game state it shows. The controller calls this once at start-up and
// drives the returned slots (visibility, clearing) like its other panels.

import type { GameState } from "../controller/GameState";
import type { Settings } from "../settings/settings";
import { CharacterPane } from "./character/CharacterPane";
import { FightPanel, type DamageFloaters } from "./fight/FightPanel";
import { GroupPanel } from "./group/GroupPanel";
import { ItemMenu } from "./ItemMenu";
import { RoomHeader } from "./room/RoomHeader";
import { watchSidebar } from "./sidebar";

export interface CharacterPanelsHost {
  readonly gameState: GameState;
  readonly life: { readonly state: string };
  readonly input: { insert(text: string): void; focus(): void };
  readonly panels: { floaters?: unknown };
  settings: Settings;
  submit(line: string): void;
  saveSettings(): void;
}

export interface CharacterPanels {
  character: CharacterPane;
  room: RoomHeader;
  group: GroupPanel;
  fight: FightPanel;
}

function byId(id: string): HTMLElement {
  const el = document.getElementById(id);
  if (!el) throw new Error(`the page has no element #${id}`);
  return el;
}

function floatersOf(host: CharacterPanelsHost): DamageFloaters | null {
  const f = host.panels.floaters as Partial<DamageFloaters> | undefined;
  return f && typeof f.spawn === "function" ? (f as DamageFloaters) : null;
}

export function mountCharacterPanels(host: CharacterPanelsHost): CharacterPanels {
  const send = (text: string) => {
    if (host.life.state === "connected") host.submit(text);
    host.input.focus();
  };
  const menu = new ItemMenu(
    { command: send, insert: (t) => host.input.insert(t), focusInput: () => host.input.focus() },
    "charpane-menu",
  );
  const character = new CharacterPane(byId("charpane"), byId("stage"), {
    onToggle: (open) => {
      host.settings.characterPaneOpen = open;
      host.saveSettings();
    },
    width: host.settings.characterPaneWidth,
    onWidth: (width) => {
      host.settings.characterPaneWidth = width;
      host.saveSettings();
    },
    menu,
  });
  if (host.settings.characterPaneOpen) character.setOpen(true);
  watchSidebar(byId("sidebar"));

  const room = new RoomHeader(byId("room"), send);
  const group = new GroupPanel(byId("corner"));
  const fight = new FightPanel(byId("stage"), () => floatersOf(host));

  const state = host.gameState;
  // Items of every location share one part: a new room list must not rebuild the inventory.
  const shownItems: unknown[] = [];
  state.subscribe(["who", "items", "status", "stats", "presentation"], (s, changed) => {
    if (changed.has("presentation")) {
      character.setVeldrane(s.get("presentation").veldrane);
      room.setVeldrane(s.get("presentation").veldrane);
    }
    if (changed.has("who")) character.setWho(s.get("who"));
    if (changed.has("items")) {
      const items = s.get("items");
      for (const [i, list] of [items.inv, items.eq].entries()) {
        if (list === shownItems[i]) continue;
        shownItems[i] = list;
        character.setItems(list);
      }
    }
    if (changed.has("status")) character.setStatus(s.get("status"));
    if (changed.has("stats")) character.setStats(s.get("stats"));
  });
  state.subscribe("room", (s) => room.set(s.get("room")));
  state.subscribe("group", (s) => group.set(s.get("group")));
  state.subscribe("combat", (s) => fight.set(s.get("combat")));
  state.on("damage", (e) => {
    if (e.to === "target") fight.hit(e.amount, e.hits);
  });

  // Ctrl+I opens and closes the pane from anywhere, the command line keeping the focus.
  window.addEventListener("keydown", (e) => {
    // The window's shortcut table may have taken the key already: one toggle per press.
    if (e.defaultPrevented || !e.ctrlKey || e.altKey || e.shiftKey || e.metaKey || e.code !== "KeyI") return;
    e.preventDefault();
    character.toggle();
    host.input.focus();
  });
  return { character, room, group, fight };
}
