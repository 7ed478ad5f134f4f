import { describe, expect, it } from "vitest";
import { Frame } from "../terminal/Frame";
import type { MapRoom } from "./MapModel";
import { projectionFor } from "./projection";
import { DOOR, LOCKED_DOOR, RoomRenderer, SKULL, TRAP_FLOOR, WALL } from "./roomRenderer";

// With the focus on (0, 0) in a 120 × 80 buffer, room (0, 0) is the diamond with corners
// top (60, 28), right (84, 40), bottom (60, 52), left (36, 40); its east side runs from
// (84, 40) to (60, 52), its north side from (60, 28) to (84, 40).
const W = 120;
const H = 80;

function room(num: number, x: number, y: number, extra: Partial<MapRoom> = {}): MapRoom {
  return { num, name: "", area: "", env: "indoor", exits: {}, doors: {}, section: 1, sheet: 1, x, y, z: 0, ...extra };
}

function draw(rooms: MapRoom[], alpha = 1, background = 0): Frame {
  const frame = new Frame(W, H);
  frame.clear(background);
  new RoomRenderer().drawGroup(frame, rooms, projectionFor({ x: 0, y: 0 }, W, H, { x: 0, y: 0 }), () => alpha);
  return frame;
}

const rgba = (color: number, a: number) => [(color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff, a];

function pixel(frame: Frame, x: number, y: number): number[] {
  const p = (y * frame.width + x) * 4;
  return Array.from(frame.data.subarray(p, p + 4));
}

const OPAQUE_WALL = rgba(WALL, 255);
const FLOOR = rgba(WALL, 41);

describe("RoomRenderer", () => {
  it("draws a single room: pale floor inside, solid walls on its sides, nothing outside", () => {
    const f = draw([room(1, 0, 0)]);
    expect(pixel(f, 60, 40)).toEqual(FLOOR);
    expect(pixel(f, 72, 34)).toEqual(OPAQUE_WALL);
    expect(pixel(f, 72, 46)).toEqual(OPAQUE_WALL);
    expect(pixel(f, 60, 28)).toEqual(OPAQUE_WALL);
    expect(pixel(f, 10, 10)).toEqual([0, 0, 0, 0]);
    expect(pixel(f, 60, 60)).toEqual([0, 0, 0, 0]);
  });

  it.each([
    ["linked both ways: an opening", { e: 2 }, { w: 1 }, false],
    ["one side leads back: an opening", { e: 9 }, { w: 1 }, false],
    ["both exits lead elsewhere: a wall", { e: 9 }, { w: 8 }, true],
    ["no exits: a wall", {}, {}, true],
  ])("two rooms side by side, %s", (_name, east, west, wall) => {
    const f = draw([room(1, 0, 0, { exits: east }), room(2, 1, 0, { exits: west })]);
    expect(pixel(f, 72, 46)).toEqual(wall ? OPAQUE_WALL : FLOOR);
    // The outer walls stay.
    expect(pixel(f, 72, 34)).toEqual(OPAQUE_WALL);
  });

  it("opens the whole side for an exit to a room not drawn, and units 2-5 with a door bar when it has a door", () => {
    const open = draw([room(1, 0, 0, { exits: { e: 9 } })]);
    for (const [x, y] of [[72, 46], [82, 41], [62, 51]]) expect(pixel(open, x!, y!)[3]).toBeLessThan(255);
    expect(pixel(open, 72, 34)).toEqual(OPAQUE_WALL);
    const door = draw([room(1, 0, 0, { exits: { e: 9 }, doors: { e: "closed" } })]);
    expect(pixel(door, 72, 46)).toEqual(rgba(DOOR, 255));
    expect(pixel(door, 72, 47)).toEqual(rgba(DOOR, 255));
    expect(pixel(door, 84, 40)).toEqual(OPAQUE_WALL);
  });

  it("draws a locked door between linked rooms once, two pixels thick, inside wall pieces", () => {
    const f = draw([
      room(1, 0, 0, { exits: { e: 2 }, doors: { e: "locked" } }),
      room(2, 1, 0, { exits: { w: 1 }, doors: { w: "locked" } }),
    ]);
    expect(pixel(f, 72, 46)).toEqual(rgba(LOCKED_DOOR, 255));
    expect(pixel(f, 72, 47)).toEqual(rgba(LOCKED_DOOR, 255));
    // Units 0-1 and 6-7 of the side are wall.
    expect(pixel(f, 84, 40)).toEqual(OPAQUE_WALL);
    expect(pixel(f, 60, 52)).toEqual(OPAQUE_WALL);
  });

  it("draws an open door as two dots at the ends of its bar, with the wall winning where they meet", () => {
    const f = draw([room(1, 0, 0, { exits: { e: 2 }, doors: { e: "open" } }), room(2, 1, 0, { exits: { w: 1 } })]);
    expect(pixel(f, 66, 49)).toEqual(OPAQUE_WALL);
    expect(pixel(f, 67, 49)).toEqual(rgba(DOOR, 255));
    expect(pixel(f, 67, 48)).toEqual(rgba(DOOR, 255));
    expect(pixel(f, 72, 46)).toEqual(FLOOR);
  });

  it("outlines a room never seen lit with a dashed line at half alpha and no floor", () => {
    const f = draw([room(1, 0, 0, { unseen: true })]);
    expect(pixel(f, 72, 34)).toEqual(rgba(WALL, 128));
    expect(pixel(f, 74, 35)).toEqual([0, 0, 0, 0]);
    expect(pixel(f, 60, 40)).toEqual([0, 0, 0, 0]);
  });

  it("dots outdoor walls one pixel in four", () => {
    const f = draw([room(1, 0, 0, { env: "outdoor" })]);
    expect(pixel(f, 72, 34)).toEqual(OPAQUE_WALL);
    expect(pixel(f, 62, 29)).toEqual(FLOOR);
  });

  it("marks stairs with three strokes and a death trap with a red floor and a skull", () => {
    const stairs = draw([room(1, 0, 0, { exits: { u: 2 } })]);
    expect(pixel(stairs, 60, 40)).toEqual(rgba(DOOR, 255));
    const trap = draw([room(1, 0, 0, { deathtrap: true })]);
    expect(pixel(trap, 60, 37)).toEqual(rgba(SKULL, 255));
    expect(pixel(trap, 57, 37)).toEqual(rgba(TRAP_FLOOR, 77));
    expect(pixel(trap, 50, 40)).toEqual(rgba(TRAP_FLOOR, 77));
  });

  it("blends with the room's alpha, over see-through and opaque pixels alike", () => {
    const faded = draw([room(1, 0, 0)], 0.25);
    // The wall (alpha 64) over the faded floor (alpha 10): 64 + 10 × (1 − 64/255) ≈ 71.
    expect(pixel(faded, 72, 34)).toEqual(rgba(WALL, 71));
    expect(pixel(faded, 60, 40)).toEqual(rgba(WALL, 10));
    const onBlack = draw([room(1, 0, 0)], 1, 255);
    expect(pixel(onBlack, 60, 40)).toEqual([30, 28, 23, 255]);
  });
});
