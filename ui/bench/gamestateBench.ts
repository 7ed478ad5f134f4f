// Throughput of the GMCP path of a page: 10,000 messages (vitals, status, afflictions and room
// info, mixed) through the dialect translator and the game-state handler into the game state,
// then the one coalesced render of the vitals bar and the effects overlay that the next frame
// runs. Measured for the native dialect and for IRE (where every message is translated).

import { GameState } from "../controller/GameState";
import { GameStateHandler, type GameHost } from "../controller/GameStateHandler";
import { frames } from "../panels/frames";
import { mountGamePanels, type GamePanelsHost } from "../panels/gamePanels";
import { defaultSettings } from "../settings/settings";

export const MESSAGES = 10_000;

type Message = [string, unknown];

function nativeMessage(i: number): Message {
  switch (i % 4) {
    case 0:
      return ["Char.Vitals", { hp: 500 - (i % 300), maxhp: 500, mana: 200 + (i % 50), maxmana: 300, moves: 90, maxmoves: 100 }];
    case 1:
      return ["Char.Status", { name: "Tester", level: 42, remort: 1, exp: 10_000 + i, exptolevel: 5000 - (i % 5000), levelstart: 9000 }];
    case 2:
      return [
        "Char.Afflictions.List",
        [
          { name: "armor", hours: 4, modifier: -10, apply: "ARMADURA", dispel: true },
          { name: "bless", hours: 2 + (i % 3), modifier: 2, apply: "HITROLL" },
          { name: "poison", harmful: true, hours: 1 },
          { name: "stoneskin", kind: "stoneskin", count: i % 5 },
          { name: "fly", hours: 3 },
          { name: "sanctuary", hours: 1 },
        ],
      ];
    default:
      return ["Room.Info", { num: 3000 + (i % 50), name: `Sala ${i % 50}`, area: "Vila", environment: "cidade", exits: { n: 3001, s: 2999 } }];
  }
}

function ireMessage(i: number): Message {
  switch (i % 4) {
    case 0:
      return ["Char.Vitals", { hp: String(500 - (i % 300)), maxhp: "500", mp: String(200 + (i % 50)), maxmp: "300" }];
    case 1:
      return ["Char.Status", { name: "Tester", level: "42", class: "Mage", gold: String(i) }];
    case 2:
      return i % 8 === 2 ? ["Char.Afflictions.Add", { name: `aff${i % 6}`, cure: "eat kelp" }] : ["Char.Defences.Add", { name: `def${i % 5}` }];
    default:
      return ["Room.Info", { num: String(3000 + (i % 50)), name: `Room ${i % 50}`, area: "Town", environment: "urban", exits: { n: "3001" } }];
  }
}

export interface BenchFigures {
  dialect: string;
  messages: number;
  ms: number;
  renderMs: number;
  messagesPerSecond: number;
}

function run(dialect: string, make: (i: number) => Message, now: () => number): BenchFigures {
  document.body.replaceChildren();
  for (const id of ["corner", "vitals"]) {
    const el = document.createElement("div");
    el.id = id;
    document.body.appendChild(el);
  }
  const state = new GameState();
  const panelsHost: GamePanelsHost = {
    gameState: state,
    life: { state: "connected" },
    input: { insert: () => undefined, focus: () => undefined },
    submit: () => undefined,
    settings: defaultSettings(false),
    displayed: null,
    veldrane: true,
  };
  const panels = mountGamePanels(panelsHost);
  panels.vitals.setVisible(true);
  panels.effects.setVisible(true);
  const host: GameHost = {
    flashTaskbar: () => "off",
    charName: () => "Tester",
    attention: () => undefined,
    character: () => undefined,
    roomInfo: () => undefined,
    expectGlow: () => undefined,
    bonusesChanged: () => undefined,
    leaveNative: () => {
      panelsHost.veldrane = false;
    },
    immortalChanged: () => undefined,
    veldrane: () => panelsHost.veldrane,
  };
  const handler = new GameStateHandler(state, host);
  const messages = Array.from({ length: MESSAGES }, (_, i) => make(i));
  frames.flush();

  const start = now();
  for (const [pkg, data] of messages) handler.receive(pkg, data);
  const renderStart = now();
  frames.flush();
  // Reading layout makes the browser do the style and layout work of the render now.
  void document.body.offsetHeight;
  const end = now();
  panels.vitals.clear();
  panels.effects.clear();
  const ms = end - start;
  return { dialect, messages: MESSAGES, ms, renderMs: end - renderStart, messagesPerSecond: Math.round((MESSAGES / ms) * 1000) };
}

export function runGameStateBench(now: () => number): BenchFigures[] {
  // Warm up the code paths once, as a page that has been playing for a while has.
  run("warm-up", nativeMessage, now);
  return [run("native", nativeMessage, now), run("ire", ireMessage, now)];
}
