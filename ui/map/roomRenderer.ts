// Draws one group of rooms (one level of a section, or its covered part) into the map view's
// frame. The rooms are first rasterised into a grid of map units (floors, blockers), the walls
// are derived from that grid, and everything is then projected and plotted pixel by pixel with
// the frame's own blending: pale translucent floors, wall lines only where a room borders empty
// space or a room it does not open into, gaps where exits lead out, short door bars, dotted
// walls outdoors.

import { Frame } from "../terminal/Frame";
import { COMPASS, type Dir, type MapRoom, OFFSET } from "./MapModel";
import { CELL, mapPoint, type Projection, screenX, screenY, visibleUnits } from "./projection";

export const WALL = 0xb8ad8c;
export const DOOR = 0xe0b040;
export const LOCKED_DOOR = 0xd23a3a;
export const SKULL = 0xe8e0cc;
export const TRAP_FLOOR = 0xd23a3a;
/** Floors are the wall colour at this share of the room's alpha. */
export const FLOOR_ALPHA = 0.16;
export const TRAP_FLOOR_ALPHA = 0.3;
/** Outdoor walls plot one pixel in this many (by screen x). */
export const OUTDOOR_DOTTING = 4;
/** Outlines of rooms never seen lit plot one pixel in this many, at half alpha. */
export const DARK_DASHING = 3;
/** A door bar runs along its side from this unit to DOOR_TO. */
export const DOOR_FROM = 2;
export const DOOR_TO = 6;
export const SKULL_PATTERN = ["..###..", ".#####.", "#######", "#..#..#", "#######", ".##.##.", ".#.#.#."];
/** Alphas are quantised to this many steps per room, so runs of equal walls merge. */
const ALPHA_STEPS = 64;
/**
 * Rooms farther than this many cells outside the visible area are left out: they cannot reach
 * a visible pixel (a room's walls and stubs depend on neighbours one cell away), and a large
 * section then costs only what is on screen.
 */
const CULL_MARGIN_CELLS = 2;

const EMPTY = 0;
const INDOOR = 1;
const OUTDOOR = 2;
const BLOCKER = 3;

interface DoorBar {
  room: number;
  dir: Dir;
  state: string;
}

/** Alpha of a room between 0 and 1. */
export type AlphaOf = (room: MapRoom) => number;

/** A colour with an alpha of 0-1 as the frame blends it: round(alpha × 255). */
function alphaByte(alpha: number): number {
  return Math.round(Math.min(1, Math.max(0, alpha)) * 255);
}

/** Reuses its scratch buffers from call to call; one renderer per view. */
export class RoomRenderer {
  private stamp = new Uint32Array(0);
  private generation = 0;
  private frame!: Frame;

  /** Draws the rooms of one group. The first plot of a pixel wins within one call. */
  drawGroup(frame: Frame, rooms: readonly MapRoom[], proj: Projection, alphaOf: AlphaOf): void {
    this.begin(frame);
    const view = visibleUnits(proj, frame.width, frame.height);
    const margin = CULL_MARGIN_CELLS;
    const cx0 = Math.floor(view.minX / CELL) - margin;
    const cx1 = Math.floor(view.maxX / CELL) + margin;
    const cy0 = Math.floor(view.minY / CELL) - margin;
    const cy1 = Math.floor(view.maxY / CELL) + margin;
    const group = rooms.filter((r) => r.x >= cx0 && r.x <= cx1 && r.y >= cy0 && r.y <= cy1);
    if (group.length === 0) return;
    new GroupRaster(group, alphaOf).draw(this, proj);
  }

  private begin(frame: Frame): void {
    this.frame = frame;
    const size = frame.width * frame.height;
    if (this.stamp.length !== size) {
      this.stamp = new Uint32Array(size);
      this.generation = 0;
    }
    if (++this.generation === 0xffffffff) {
      this.stamp.fill(0);
      this.generation = 1;
    }
  }

  get target(): Frame {
    return this.frame;
  }

  /** Plots one pixel unless it is outside or was plotted already in this call. */
  plot(x: number, y: number, color: number, alpha: number): void {
    const f = this.frame;
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return;
    const i = y * f.width + x;
    if (this.stamp[i] === this.generation) return;
    this.stamp[i] = this.generation;
    if (alpha > 0) f.blend(i * 4, color, alpha);
  }

  /** A Bresenham line, both ends included; with a period only pixels whose x is a multiple of it. */
  line(x0: number, y0: number, x1: number, y1: number, color: number, alpha: number, period = 1, thick = false): void {
    const f = this.frame;
    // Lines wholly outside the buffer are the common case in a large section.
    if ((x0 < 0 && x1 < 0) || (y0 < -1 && y1 < -1) || (x0 >= f.width && x1 >= f.width) || (y0 >= f.height && y1 >= f.height)) {
      return;
    }
    const dx = Math.abs(x1 - x0);
    const dy = -Math.abs(y1 - y0);
    const sx = x0 < x1 ? 1 : -1;
    const sy = y0 < y1 ? 1 : -1;
    let err = dx + dy;
    let x = x0;
    let y = y0;
    for (;;) {
      if (period === 1 || ((x % period) + period) % period === 0) {
        this.plot(x, y, color, alpha);
        if (thick) this.plot(x, y + 1, color, alpha);
      }
      if (x === x1 && y === y1) break;
      const e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
  }
}

/** One group rasterised into map units. */
class GroupRaster {
  private readonly a64: Uint8Array;
  /** Grid origin in map units, and size. */
  private readonly ux0: number;
  private readonly uy0: number;
  private readonly w: number;
  private readonly h: number;
  private readonly kind: Uint8Array;
  /** Index + 1 of the room owning each unit; 0 for none. */
  private readonly owner: Int32Array;
  /** Cell → index + 1 of the first room of the group there. */
  private readonly cellRoom: Int32Array;
  /** Cell → index + 1 of the last room of the group there: the one whose units stay. */
  private readonly cellLast: Int32Array;
  private readonly cx0: number;
  private readonly cy0: number;
  private readonly cw: number;
  private readonly ch: number;
  private readonly passages = new Set<number>();
  private readonly doors: DoorBar[] = [];
  private readonly stairs: number[] = [];
  private readonly skulls: number[] = [];
  private readonly unseen: number[] = [];
  /** Best wall edge per unit side: 0 none, else a score (indoor beats outdoor, then higher alpha). */
  private readonly hEdge: Uint8Array;
  private readonly vEdge: Uint8Array;

  constructor(
    private readonly rooms: readonly MapRoom[],
    alphaOf: AlphaOf,
  ) {
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    this.a64 = new Uint8Array(rooms.length);
    rooms.forEach((r, i) => {
      minX = Math.min(minX, r.x);
      maxX = Math.max(maxX, r.x);
      minY = Math.min(minY, r.y);
      maxY = Math.max(maxY, r.y);
      const a = alphaOf(r);
      this.a64[i] = Math.round(Math.min(1, Math.max(0, Number.isFinite(a) ? a : 0)) * ALPHA_STEPS);
    });
    // One empty cell on every side, so stubs and walls never fall off the grid.
    this.cx0 = minX - 1;
    this.cy0 = minY - 1;
    this.cw = maxX - minX + 3;
    this.ch = maxY - minY + 3;
    this.ux0 = this.cx0 * CELL;
    this.uy0 = this.cy0 * CELL;
    this.w = this.cw * CELL;
    this.h = this.ch * CELL;
    this.kind = new Uint8Array(this.w * this.h);
    this.owner = new Int32Array(this.w * this.h);
    this.cellRoom = new Int32Array(this.cw * this.ch);
    this.cellLast = new Int32Array(this.cw * this.ch);
    this.hEdge = new Uint8Array(this.w * (this.h + 1));
    this.vEdge = new Uint8Array((this.w + 1) * this.h);
    rooms.forEach((r, i) => {
      const c = this.cellIndex(r.x, r.y);
      if (this.cellRoom[c] === 0) this.cellRoom[c] = i + 1;
      this.cellLast[c] = i + 1;
    });
    this.rasterise();
    this.collectWalls();
  }

  private cellIndex(x: number, y: number): number {
    return (y - this.cy0) * this.cw + (x - this.cx0);
  }

  /** The first room of the group in a cell, as an index, or -1. */
  private roomIn(x: number, y: number): number {
    if (x < this.cx0 || y < this.cy0 || x >= this.cx0 + this.cw || y >= this.cy0 + this.ch) return -1;
    return this.cellRoom[this.cellIndex(x, y)]! - 1;
  }

  private fillUnits(ux: number, uy: number, w: number, h: number, kind: number, owner: number, onlyEmpty = false): void {
    for (let y = uy - this.uy0; y < uy - this.uy0 + h; y++) {
      for (let x = ux - this.ux0; x < ux - this.ux0 + w; x++) {
        const i = y * this.w + x;
        if (onlyEmpty && this.kind[i] !== EMPTY) continue;
        this.kind[i] = kind;
        this.owner[i] = owner;
      }
    }
  }

  private rasterise(): void {
    const stubs: [number, number, number, number][] = [];
    const n = this.rooms.length;
    this.rooms.forEach((r, i) => {
      const ux = r.x * CELL;
      const uy = r.y * CELL;
      if (r.unseen) {
        this.fillUnits(ux, uy, CELL, CELL, BLOCKER, i + 1);
        this.unseen.push(i);
        return;
      }
      this.fillUnits(ux, uy, CELL, CELL, r.env === "outdoor" ? OUTDOOR : INDOOR, i + 1);
      if (r.exits.u !== undefined || r.exits.d !== undefined) this.stairs.push(i);
      if (r.deathtrap) this.skulls.push(i);
      for (const d of COMPASS) {
        const to = r.exits[d];
        if (to === undefined) continue;
        const [ox, oy] = OFFSET[d];
        const j = this.roomIn(r.x + ox, r.y + oy);
        const linked = j >= 0 && this.rooms[j]!.num === to;
        const door = r.doors[d];
        if (linked) {
          this.passages.add(i * n + j);
          this.passages.add(j * n + i);
        } else if (j < 0) {
          // An exit to somewhere not drawn: a one-unit strip outside the side keeps the wall open.
          const from = door ? DOOR_FROM : 0;
          const len = door ? DOOR_TO - DOOR_FROM : CELL;
          if (d === "n") stubs.push([ux + from, uy - 1, len, 1]);
          else if (d === "s") stubs.push([ux + from, uy + CELL, len, 1]);
          else if (d === "w") stubs.push([ux - 1, uy + from, 1, len]);
          else stubs.push([ux + CELL, uy + from, 1, len]);
        }
        // A door between two drawn rooms is drawn once, from its west or north room.
        if (door && (!linked || d === "e" || d === "s")) this.doors.push({ room: i, dir: d, state: door });
      }
    });
    for (const [x, y, w, h] of stubs) this.fillUnits(x, y, w, h, BLOCKER, 0, true);
  }

  private edgeScore(kind: number, a64: number): number {
    return kind === INDOOR ? ALPHA_STEPS + 2 + a64 : 1 + a64;
  }

  private collectWalls(): void {
    const { w, h, kind, owner, hEdge, vEdge, passages } = this;
    const n = this.rooms.length;
    // Whether the side of floor unit i towards unit j needs a wall: across it lies empty space
    // or another room it does not open into; blockers (dark rooms, exit stubs) leave a gap.
    const wall = (i: number, j: number) => {
      const k = kind[j]!;
      if (k === EMPTY) return true;
      if (k === BLOCKER) return false;
      const a = owner[i]!;
      const b = owner[j]!;
      return a !== b && !passages.has((a - 1) * n + (b - 1));
    };
    for (let y = 1; y < h - 1; y++) {
      for (let x = 1; x < w - 1; x++) {
        const i = y * w + x;
        const k = kind[i]!;
        if (k !== INDOOR && k !== OUTDOOR) continue;
        const o = owner[i]!;
        // Inside a room's square nothing borders anything else.
        if (owner[i - w] === o && owner[i + w] === o && owner[i - 1] === o && owner[i + 1] === o) continue;
        const score = this.edgeScore(k, this.a64[o - 1]!);
        const top = y * w + x;
        const bottom = (y + 1) * w + x;
        const left = y * (w + 1) + x;
        const right = left + 1;
        if (wall(i, i - w) && hEdge[top]! < score) hEdge[top] = score;
        if (wall(i, i + w) && hEdge[bottom]! < score) hEdge[bottom] = score;
        if (wall(i, i - 1) && vEdge[left]! < score) vEdge[left] = score;
        if (wall(i, i + 1) && vEdge[right]! < score) vEdge[right] = score;
      }
    }
    // A door always sits in a wall, even between two rooms that open into each other.
    for (const door of this.doors) {
      const r = this.rooms[door.room]!;
      const score = this.edgeScore(INDOOR, this.a64[door.room]!);
      const ux = r.x * CELL - this.ux0;
      const uy = r.y * CELL - this.uy0;
      for (const u of [0, 1, 6, 7]) {
        let idx: number;
        let edges: Uint8Array;
        if (door.dir === "n" || door.dir === "s") {
          edges = hEdge;
          idx = (uy + (door.dir === "s" ? CELL : 0)) * w + ux + u;
        } else {
          edges = vEdge;
          idx = (uy + u) * (w + 1) + ux + (door.dir === "e" ? CELL : 0);
        }
        if (edges[idx]! < score) edges[idx] = score;
      }
    }
  }

  draw(out: RoomRenderer, proj: Projection): void {
    this.drawFloors(out.target, proj);
    this.drawWalls(out, proj);
    this.drawDoors(out, proj);
    this.drawStairs(out, proj);
    this.drawUnseen(out, proj);
    this.drawSkulls(out, proj);
  }

  /**
   * Floors, room by room: a room's floor is its whole square (unless a later room of the group
   * took its cell), so each pixel row of its diamond is one span of pixels whose centres fall
   * inside the square. Only floor pixels are visited.
   */
  private drawFloors(frame: Frame, proj: Projection): void {
    const data = frame.data;
    const width = frame.width;
    // Across a row the map point moves a sixth of a unit east and a sixth north per pixel.
    const perPixel = 6;
    this.rooms.forEach((r, i) => {
      if (r.unseen || this.cellLast[this.cellIndex(r.x, r.y)] !== i + 1) return;
      const c = r.deathtrap ? TRAP_FLOOR : WALL;
      const a = alphaByte(((r.deathtrap ? TRAP_FLOOR_ALPHA : FLOOR_ALPHA) * this.a64[i]!) / ALPHA_STEPS);
      if (a === 0) return;
      const red = (c >> 16) & 0xff;
      const green = (c >> 8) & 0xff;
      const blue = c & 0xff;
      const L = r.x * CELL;
      const T = r.y * CELL;
      const top = Math.max(0, Math.floor(screenY(proj, L, T)) - 1);
      const bottom = Math.min(frame.height - 1, Math.ceil(screenY(proj, L + CELL, T + CELL)) + 1);
      for (let py = top; py <= bottom; py++) {
        const { X, Y } = mapPoint(proj, 0.5, py + 0.5);
        // X + px/6 in [L, L + 8) and Y - px/6 in [T, T + 8).
        const from = Math.max(0, Math.ceil((L - X) * perPixel), Math.floor((Y - T - CELL) * perPixel) + 1);
        const to = Math.min(width - 1, Math.ceil((L + CELL - X) * perPixel) - 1, Math.floor((Y - T) * perPixel));
        let p = (py * width + from) * 4;
        for (let px = from; px <= to; px++, p += 4) {
          if (data[p + 3] === 0) {
            // Over an empty pixel (most of them): the floor colour with its alpha.
            data[p] = red;
            data[p + 1] = green;
            data[p + 2] = blue;
            data[p + 3] = a;
          } else {
            frame.blend(p, c, a);
          }
        }
      }
    });
  }

  private drawWalls(out: RoomRenderer, proj: Projection): void {
    const { w, h, hEdge, vEdge, ux0, uy0 } = this;
    const segment = (score: number, x0: number, y0: number, x1: number, y1: number) => {
      const indoor = score > ALPHA_STEPS + 1;
      const a64 = indoor ? score - ALPHA_STEPS - 2 : score - 1;
      out.line(
        screenX(proj, x0, y0),
        screenY(proj, x0, y0),
        screenX(proj, x1, y1),
        screenY(proj, x1, y1),
        WALL,
        alphaByte(a64 / ALPHA_STEPS),
        indoor ? 1 : OUTDOOR_DOTTING,
      );
    };
    for (let line = 0; line <= h; line++) {
      let x = 0;
      while (x < w) {
        const s = hEdge[line * w + x]!;
        if (s === 0) {
          x++;
          continue;
        }
        let end = x;
        while (end + 1 < w && hEdge[line * w + end + 1] === s) end++;
        segment(s, ux0 + x, uy0 + line, ux0 + end + 1, uy0 + line);
        x = end + 1;
      }
    }
    for (let line = 0; line <= w; line++) {
      let y = 0;
      while (y < h) {
        const s = vEdge[y * (w + 1) + line]!;
        if (s === 0) {
          y++;
          continue;
        }
        let end = y;
        while (end + 1 < h && vEdge[(end + 1) * (w + 1) + line] === s) end++;
        segment(s, ux0 + line, uy0 + y, ux0 + line, uy0 + end + 1);
        y = end + 1;
      }
    }
  }

  private drawDoors(out: RoomRenderer, proj: Projection): void {
    for (const door of this.doors) {
      const r = this.rooms[door.room]!;
      const alpha = alphaByte(this.a64[door.room]! / ALPHA_STEPS);
      const color = door.state === "locked" ? LOCKED_DOOR : DOOR;
      const ux = r.x * CELL;
      const uy = r.y * CELL;
      let ends: [number, number, number, number];
      if (door.dir === "n" || door.dir === "s") {
        const y = uy + (door.dir === "s" ? CELL : 0);
        ends = [ux + DOOR_FROM, y, ux + DOOR_TO, y];
      } else {
        const x = ux + (door.dir === "e" ? CELL : 0);
        ends = [x, uy + DOOR_FROM, x, uy + DOOR_TO];
      }
      const sx0 = screenX(proj, ends[0], ends[1]);
      const sy0 = screenY(proj, ends[0], ends[1]);
      const sx1 = screenX(proj, ends[2], ends[3]);
      const sy1 = screenY(proj, ends[2], ends[3]);
      if (door.state === "open") {
        for (const [sx, sy] of [
          [sx0, sy0],
          [sx1, sy1],
        ] as const) {
          out.plot(sx, sy, color, alpha);
          out.plot(sx + 1, sy, color, alpha);
          out.plot(sx, sy - 1, color, alpha);
          out.plot(sx + 1, sy - 1, color, alpha);
        }
      } else {
        out.line(sx0, sy0, sx1, sy1, color, alpha, 1, true);
      }
    }
  }

  private drawStairs(out: RoomRenderer, proj: Projection): void {
    for (const i of this.stairs) {
      const r = this.rooms[i]!;
      const alpha = alphaByte(this.a64[i]! / ALPHA_STEPS);
      const cx = r.x * CELL + CELL / 2;
      const cy = r.y * CELL + CELL / 2;
      for (const k of [-2, 0, 2]) {
        out.line(
          screenX(proj, cx - 2, cy + k),
          screenY(proj, cx - 2, cy + k),
          screenX(proj, cx + 2, cy + k),
          screenY(proj, cx + 2, cy + k),
          DOOR,
          alpha,
        );
      }
    }
  }

  private drawUnseen(out: RoomRenderer, proj: Projection): void {
    for (const i of this.unseen) {
      const r = this.rooms[i]!;
      const alpha = alphaByte(Math.round(this.a64[i]! * 0.5) / ALPHA_STEPS);
      const x0 = r.x * CELL;
      const y0 = r.y * CELL;
      const corners: [number, number][] = [
        [x0, y0],
        [x0 + CELL, y0],
        [x0 + CELL, y0 + CELL],
        [x0, y0 + CELL],
      ];
      for (let c = 0; c < 4; c++) {
        const [ax, ay] = corners[c]!;
        const [bx, by] = corners[(c + 1) % 4]!;
        out.line(screenX(proj, ax, ay), screenY(proj, ax, ay), screenX(proj, bx, by), screenY(proj, bx, by), WALL, alpha, DARK_DASHING);
      }
    }
  }

  private drawSkulls(out: RoomRenderer, proj: Projection): void {
    for (const i of this.skulls) {
      const r = this.rooms[i]!;
      const alpha = alphaByte(this.a64[i]! / ALPHA_STEPS);
      const X = r.x * CELL + CELL / 2;
      const Y = r.y * CELL + CELL / 2;
      const sx = screenX(proj, X, Y) - 3;
      const sy = screenY(proj, X, Y) - 3;
      SKULL_PATTERN.forEach((row, dy) => {
        for (let dx = 0; dx < row.length; dx++) if (row[dx] === "#") out.plot(sx + dx, sy + dy, SKULL, alpha);
      });
    }
  }
}
