// A generated area large enough to stress an automapper: two levels of catacombs, each a maze
// with extra passages that close loops, a few stairs between the levels, doors, dark and deadly
// rooms, and a handful of passages that do not lead back the way they came (twisted and one-way
// exits). Nothing walks into it from the village: immortals reach it with `ir 20000`.
//
// The layout comes from a fixed seed, so every start of the server builds the same area.

import type { Dir } from "./directions.js";
import type { DoorDef, DoorState, RoomDef } from "./world-data.js";

export const CATACOMBS_ENTRY = 20000;
/** Rooms per row and rows per level; two levels make 2,304 rooms. */
export const CATACOMBS_WIDTH = 48;
export const CATACOMBS_HEIGHT = 24;
const LEVELS = 2;
/** Room numbers of a level start this far apart. */
const LEVEL_STRIDE = 2000;
/** Share of the maze's missing passages that are opened anyway, closing loops. */
const LOOP_SHARE = 0.12;
const STAIRS = 10;
const TWISTED = 6;
const ONE_WAY = 4;
const DOORS = 24;
const DARK_SHARE = 0.02;
const SEED = 0x5eed_cafe;

const AREAS = ["Catacumbas Esquecidas", "Ruínas Submersas"];
const PLACES = ["Galeria", "Cripta", "Corredor", "Salão", "Nicho", "Passagem", "Ossuário", "Câmara", "Túnel", "Escadaria"];
const QUALITIES = ["Úmido", "das Ossadas", "Estreito", "Desabado", "dos Ecos", "Antigo", "das Raízes", "Gelado", "Silencioso", "Musgoso"];

const STEP: Record<"n" | "e" | "s" | "w", [number, number]> = { n: [0, -1], e: [1, 0], s: [0, 1], w: [-1, 0] };
const BACK: Record<Dir, Dir> = { n: "s", e: "w", s: "n", w: "e", u: "d", d: "u", ne: "sw", sw: "ne", nw: "se", se: "nw", in: "out", out: "in" };

/** mulberry32: small, fast and the same everywhere. */
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function catacombRoomNum(level: number, x: number, y: number): number {
  return CATACOMBS_ENTRY + level * LEVEL_STRIDE + y * CATACOMBS_WIDTH + x;
}

function buildCatacombs(): RoomDef[] {
  const rnd = random(SEED);
  const pick = <T>(list: readonly T[]) => list[Math.floor(rnd() * list.length)]!;
  const rooms = new Map<number, RoomDef>();
  const W = CATACOMBS_WIDTH;
  const H = CATACOMBS_HEIGHT;

  for (let level = 0; level < LEVELS; level++) {
    // Caves (outdoor ground, so their walls show dotted) in a band across each level.
    const caveFrom = Math.floor(rnd() * (W - 16));
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        const cave = x >= caveFrom && x < caveFrom + 14 && y > H / 3;
        rooms.set(catacombRoomNum(level, x, y), {
          num: catacombRoomNum(level, x, y),
          name: cave ? `Caverna ${pick(QUALITIES)}` : `${pick(PLACES)} ${pick(QUALITIES)}`,
          area: AREAS[level]!,
          environment: cave ? "Caverna" : "Dentro",
          desc: cave
            ? "Estalactites pingam sobre o chão de pedra. O eco confunde a direção dos seus passos."
            : "Paredes de pedra cobertas de nichos. O ar é frio e cheira a terra úmida.",
          exits: {},
        });
      }
    }
    const at = (x: number, y: number) => rooms.get(catacombRoomNum(level, x, y))!;
    const link = (x: number, y: number, d: "n" | "e" | "s" | "w") => {
      const [dx, dy] = STEP[d];
      at(x, y).exits[d] = at(x + dx, y + dy).num;
      at(x + dx, y + dy).exits[BACK[d]] = at(x, y).num;
    };
    // A maze: a depth-first spanning tree over the grid.
    const seen = new Uint8Array(W * H);
    const stack: [number, number][] = [[0, 0]];
    seen[0] = 1;
    while (stack.length > 0) {
      const [x, y] = stack[stack.length - 1]!;
      const open = (Object.keys(STEP) as ("n" | "e" | "s" | "w")[]).filter((d) => {
        const nx = x + STEP[d][0];
        const ny = y + STEP[d][1];
        return nx >= 0 && ny >= 0 && nx < W && ny < H && !seen[ny * W + nx];
      });
      if (open.length === 0) {
        stack.pop();
        continue;
      }
      const d = pick(open);
      link(x, y, d);
      const nx = x + STEP[d][0];
      const ny = y + STEP[d][1];
      seen[ny * W + nx] = 1;
      stack.push([nx, ny]);
    }
    // Loops: some walls of the maze are broken through.
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        if (x + 1 < W && at(x, y).exits.e === undefined && rnd() < LOOP_SHARE) link(x, y, "e");
        if (y + 1 < H && at(x, y).exits.s === undefined && rnd() < LOOP_SHARE) link(x, y, "s");
      }
    }
  }

  const all = [...rooms.values()];
  const twoWay = (r: RoomDef, d: Dir) => {
    const to = r.exits[d];
    return to !== undefined && rooms.get(to)!.exits[BACK[d]] === r.num;
  };
  const compass: Dir[] = ["n", "e", "s", "w"];

  // Stairs between the levels, at the same spot.
  for (let i = 0; i < STAIRS; i++) {
    const x = Math.floor(rnd() * W);
    const y = Math.floor(rnd() * H);
    const below = rooms.get(catacombRoomNum(0, x, y))!;
    const above = rooms.get(catacombRoomNum(1, x, y))!;
    below.exits.u = above.num;
    above.exits.d = below.num;
  }
  // Doors on two-way passages, in every state; both sides share one door.
  const states: DoorState[] = ["open", "closed", "locked"];
  for (let i = 0; i < DOORS; i++) {
    const room = pick(all);
    const d = pick(compass);
    if (!twoWay(room, d) || room.doors?.[d]) continue;
    const other = rooms.get(room.exits[d]!)!;
    const door: DoorDef = { id: `catacumba-${room.num}-${d}`, name: "porta", feminine: true, state: states[i % states.length]! };
    (room.doors ??= {})[d] = door;
    (other.doors ??= {})[BACK[d]] = door;
  }
  const doorless = (r: RoomDef, d: Dir) => !r.doors?.[d];
  // Twisted passages: the way back leads somewhere else than where you came from.
  for (let i = 0; i < TWISTED; i++) {
    const room = pick(all);
    const d = pick(compass);
    if (!twoWay(room, d) || !doorless(room, d)) continue;
    const other = rooms.get(room.exits[d]!)!;
    const elsewhere = pick(all.filter((r) => r.area === room.area && r.num !== room.num && r.num !== other.num).slice(0, 400));
    other.exits[BACK[d]] = elsewhere.num;
  }
  // One-way passages: no way back at all.
  for (let i = 0; i < ONE_WAY; i++) {
    const room = pick(all);
    const d = pick(compass);
    if (!twoWay(room, d) || !doorless(room, d)) continue;
    delete rooms.get(room.exits[d]!)!.exits[BACK[d]];
  }
  for (const room of all) {
    if (room.num !== CATACOMBS_ENTRY && rnd() < DARK_SHARE) room.dark = true;
  }
  const trap = rooms.get(catacombRoomNum(0, W - 1, H - 1))!;
  trap.name = "Poço sem Fundo";
  trap.deathtrap = true;
  trap.desc = "O chão cede sob seus pés.";
  const entry = rooms.get(CATACOMBS_ENTRY)!;
  entry.name = "Entrada das Catacumbas";
  entry.desc = "Degraus gastos descem da superfície. Corredores partem em todas as direções, escuros e úmidos.";
  return all;
}

export const CATACOMB_ROOMS: RoomDef[] = buildCatacombs();
