// Automap benchmark, run in a real browser page served by veldrane-serve: Room.Info messages of
// a random walk through the demo world's catacombs into the model, full redraws of the map view
// over the catacombs' section, and a 5,000-room map file saved and loaded through the storage
// commands of the core.

import { CATACOMB_ROOMS, CATACOMBS_ENTRY } from "../../tools/demo-world/src/catacombs";
import { MapModel } from "../map/MapModel";
import { MapView } from "../map/MapView";

const WALK_STEPS = 5_000;
const REDRAWS = 100;
/** Untimed redraws first, so the figures are those of compiled code. */
const WARM_UP = 30;
const FILE_ROOMS = 5_000;
const FILE_RUNS = 7;

type RoomDef = (typeof CATACOMB_ROOMS)[number];
const byNum = new Map(CATACOMB_ROOMS.map((r) => [r.num, r]));

/** The Room.Info the demo world sends for a room (with a light, dark rooms are seen too). */
function roomInfo(r: RoomDef, light = false): Record<string, unknown> {
  if (r.dark && !light) return { num: r.num, dark: true };
  const doors: Record<string, string> = {};
  for (const [d, door] of Object.entries(r.doors ?? {})) doors[d] = door!.state;
  return { num: r.num, name: r.name, area: r.area, environment: r.environment, exits: { ...r.exits }, doors, dark: false };
}

function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

/** A random walk along the exits, starting at the entrance. */
function randomWalk(steps: number, seed: number): Record<string, unknown>[] {
  const rnd = lcg(seed);
  const out: Record<string, unknown>[] = [];
  let room = byNum.get(CATACOMBS_ENTRY)!;
  for (let i = 0; i < steps; i++) {
    out.push(roomInfo(room));
    const exits = Object.values(room.exits);
    room = byNum.get(exits[Math.floor(rnd() * exits.length)]!) ?? room;
  }
  return out;
}

/**
 * A walk with a light that enters every room it can reach, stepping back along the way it came:
 * the whole area becomes one large section.
 */
function exploreAll(): Record<string, unknown>[] {
  const out: Record<string, unknown>[] = [];
  const seen = new Set<number>();
  const visit = (start: RoomDef) => {
    const stack: { room: RoomDef; next: number }[] = [{ room: start, next: 0 }];
    seen.add(start.num);
    out.push(roomInfo(start, true));
    while (stack.length > 0) {
      const top = stack[stack.length - 1]!;
      const exits = Object.values(top.room.exits);
      if (top.next >= exits.length) {
        stack.pop();
        if (stack.length > 0) out.push(roomInfo(stack[stack.length - 1]!.room, true));
        continue;
      }
      const to = byNum.get(exits[top.next++]!);
      if (!to || seen.has(to.num)) continue;
      seen.add(to.num);
      out.push(roomInfo(to, true));
      stack.push({ room: to, next: 0 });
    }
  };
  visit(byNum.get(CATACOMBS_ENTRY)!);
  return out;
}

/** A serpentine walk over a plain grid: a map of `rooms` rooms in one section. */
function gridModel(rooms: number): MapModel {
  const width = 100;
  const m = new MapModel();
  const num = (x: number, y: number) => 100_000 + y * width + x;
  for (let i = 0; i < rooms; i++) {
    const y = Math.floor(i / width);
    const x = y % 2 === 0 ? i % width : width - 1 - (i % width);
    const exits: Record<string, number> = {};
    if (x > 0) exits.w = num(x - 1, y);
    if (x < width - 1) exits.e = num(x + 1, y);
    if (y > 0) exits.n = num(x, y - 1);
    exits.s = num(x, y + 1);
    m.update({ num: num(x, y), name: `Sala ${i}`, area: "Grade", environment: i % 3 ? "Dentro" : "Campo", exits, doors: {} });
  }
  return m;
}

/** The storage commands over the page's own socket to veldrane-serve. */
function connectCore(): Promise<(cmd: string, args: unknown) => Promise<unknown>> {
  const page = new URL(location.href);
  const ws = new WebSocket(`ws://${page.host}/ws?token=${encodeURIComponent(page.searchParams.get("token") ?? "")}`);
  const waiting = new Map<number, { ok: (v: unknown) => void; fail: (e: unknown) => void }>();
  let next = 1_000_000;
  ws.addEventListener("message", (e) => {
    const msg = JSON.parse(String(e.data)) as { id?: number; ok?: unknown; err?: string };
    const w = msg.id === undefined ? undefined : waiting.get(msg.id);
    if (!w) return;
    waiting.delete(msg.id!);
    if ("err" in msg) w.fail(msg.err);
    else w.ok(msg.ok);
  });
  return new Promise((resolve, reject) => {
    ws.addEventListener("error", () => reject(new Error("no socket to the core")));
    ws.addEventListener("open", () =>
      resolve(
        (cmd, args) =>
          new Promise((ok, fail) => {
            const id = next++;
            waiting.set(id, { ok, fail });
            ws.send(JSON.stringify({ id, cmd, args }));
          }),
      ),
    );
  });
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

export async function runMapBench() {
  // 1. Room.Info into the model.
  const walk = randomWalk(WALK_STEPS, 7);
  const feedRuns: number[] = [];
  let distinct = 0;
  for (let run = 0; run < 5; run++) {
    const m = new MapModel();
    const t0 = performance.now();
    for (const info of walk) m.update(info);
    feedRuns.push(performance.now() - t0);
    distinct = m.size;
  }
  const feedMs = median(feedRuns);
  const feedMinMs = Math.min(...feedRuns);

  // 2. Full redraws of the view over the catacombs' section.
  const model = new MapModel();
  for (const info of exploreAll()) model.update(info);
  const counts = new Map<number, number>();
  for (const r of model.rooms.values()) counts.set(r.section, (counts.get(r.section) ?? 0) + 1);
  const [section, sectionRooms] = [...counts].sort((a, b) => b[1] - a[1])[0]!;
  const inSection = [...model.rooms.values()].filter((r) => r.section === section && r.z === 0);
  const xs = inSection.map((r) => r.x).sort((a, b) => a - b);
  const ys = inSection.map((r) => r.y).sort((a, b) => a - b);
  const centre = inSection.find((r) => r.x === median(xs) && r.y === median(ys)) ?? inSection[0]!;
  model.update(roomInfo(byNum.get(centre.num)!, true));
  const host = document.createElement("div");
  host.style.cssText = "position:fixed;right:0;top:0";
  document.body.appendChild(host);
  const view = new MapView(host, model, 3, () => undefined, () => undefined, () => undefined, async () => false);
  view.setVisible(true);
  const redraw: Record<number, { medianMs: number; minMs: number; maxMs: number; width: number; height: number }> = {};
  for (const zoom of [3, 1]) {
    view.setScale(zoom);
    for (let i = 0; i < WARM_UP; i++) view.render(performance.now());
    const times: number[] = [];
    for (let i = 0; i < REDRAWS; i++) {
      view.pan = { x: (i % 5) * 7, y: (i % 3) * 5 };
      const t0 = performance.now();
      view.render(t0);
      times.push(performance.now() - t0);
    }
    redraw[zoom] = { medianMs: median(times), minMs: Math.min(...times), maxMs: Math.max(...times), width: view.canvas.width, height: view.canvas.height };
  }

  // 3. A 5,000-room map through save_map and load_map.
  const invoke = await connectCore();
  const big = gridModel(FILE_ROOMS);
  const save: number[] = [];
  const load: number[] = [];
  const stringify: number[] = [];
  const small: number[] = [];
  let bytes = 0;
  for (let run = 0; run < FILE_RUNS; run++) {
    const t0 = performance.now();
    await invoke("save_map", { world: "bench", character: "bench", map: big.toJSON() });
    const t1 = performance.now();
    const back = MapModel.fromJSON(await invoke("load_map", { world: "bench", character: "bench" }));
    const t2 = performance.now();
    if (back.size !== big.size) throw new Error(`loaded ${back.size} rooms of ${big.size}`);
    save.push(t1 - t0);
    load.push(t2 - t1);
    const t3 = performance.now();
    bytes = JSON.stringify(big).length;
    stringify.push(performance.now() - t3);
    const t4 = performance.now();
    await invoke("save_map", { world: "bench", character: "tiny", map: new MapModel().toJSON() });
    small.push(performance.now() - t4);
  }
  await invoke("delete_map", { world: "bench", character: "bench" });
  await invoke("delete_map", { world: "bench", character: "tiny" });

  return {
    walkSteps: WALK_STEPS,
    distinct,
    feedMs,
    feedMinMs,
    roomsPerSecond: WALK_STEPS / (feedMs / 1000),
    sectionRooms,
    sectionSheets: new Set([...model.rooms.values()].filter((r) => r.section === section).map((r) => r.sheet)).size,
    redraw,
    fileRooms: big.size,
    fileBytes: bytes,
    saveMs: median(save),
    loadMs: median(load),
    saveMinMs: Math.min(...save),
    loadMinMs: Math.min(...load),
    stringifyMs: median(stringify),
    tinySaveMs: median(small),
  };
}
