// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { MapModel, type MapRoom } from "./MapModel";
import { MapView, RESET_QUESTION, roomLabel } from "./MapView";

const lit = (num: number, exits: Record<string, number> = {}, extra: Record<string, unknown> = {}) => ({
  num,
  name: `Room ${num}`,
  exits,
  ...extra,
});

function setup(zoom = 1) {
  document.body.replaceChildren();
  const parent = document.createElement("div");
  document.body.appendChild(parent);
  const model = new MapModel();
  const onScale = vi.fn();
  const onRelease = vi.fn();
  const onReset = vi.fn();
  const confirm = vi.fn(async () => true);
  const view = new MapView(parent, model, zoom, onScale, onRelease, onReset, confirm);
  // happy-dom lays nothing out: the canvas covers the panel at its CSS size.
  view.canvas.getBoundingClientRect = () => ({ left: 0, top: 0, width: 300, height: 200 }) as DOMRect;
  const feed = (...messages: unknown[]) => {
    for (const m of messages) model.update(m);
    view.changed();
  };
  return { view, model, feed, onScale, onRelease, onReset, confirm };
}

function pixel(view: MapView, x: number, y: number): number[] {
  const f = view.pixels;
  const p = (y * f.width + x) * 4;
  return Array.from(f.data.subarray(p, p + 4));
}

afterEach(() => document.body.replaceChildren());

describe("MapView", () => {
  it("stays hidden while the model is empty and shows with the first room", () => {
    const t = setup();
    t.view.setVisible(true);
    expect(t.view.box.hidden).toBe(true);
    t.feed(lit(1));
    expect(t.view.box.hidden).toBe(false);
    t.view.setVisible(false);
    expect(t.view.box.hidden).toBe(true);
  });

  it("zooms in whole steps: the buffer and the pan shrink with the zoom, and the buttons stop at the ends", () => {
    const t = setup();
    expect([t.view.canvas.width, t.view.canvas.height]).toEqual([300, 200]);
    expect(t.view.zoomOut.disabled).toBe(true);
    t.view.pan = { x: 40, y: -20 };
    t.view.setScale(2);
    expect([t.view.canvas.width, t.view.canvas.height]).toEqual([150, 100]);
    expect(t.view.canvas.style.width).toBe("300px");
    expect(t.view.pan).toEqual({ x: 20, y: -10 });
    expect(t.onScale).toHaveBeenCalledWith(2);
    t.view.setScale(7.4);
    expect([t.view.scale, t.view.zoomIn.disabled]).toEqual([3, true]);
    t.view.setScale("big");
    expect(t.view.scale).toBe(1);
  });

  it("zooms once per 50 of accumulated wheel distance", () => {
    const t = setup();
    const wheel = (deltaY: number, deltaMode = 0) => t.view.box.dispatchEvent(new WheelEvent("wheel", { deltaY, deltaMode, cancelable: true }));
    wheel(-20);
    wheel(-20);
    expect(t.view.scale).toBe(1);
    wheel(-20);
    expect(t.view.scale).toBe(2);
    wheel(1, 1);
    expect(t.view.scale).toBe(1);
  });

  it("centres on the player, marks them, and keeps the last room when the new one is not on the map", () => {
    const t = setup();
    t.view.setVisible(true);
    t.feed(lit(1, { e: 2 }), lit(2, { w: 1 }));
    t.view.render(0);
    expect(pixel(t.view, 150, 100)).toEqual([255, 255, 255, 255]);
    expect(t.view.focusRoom()?.num).toBe(2);
    // A dark room nothing leads to is not placed: the map stays on room 2, without a marker.
    t.feed({ num: 99, dark: true });
    t.view.render(0);
    expect(t.view.focusRoom()?.num).toBe(2);
    expect(pixel(t.view, 150, 100)).not.toEqual([255, 255, 255, 255]);
  });

  it("resets the pan when the player moves, and on a double click", () => {
    const t = setup();
    t.view.setVisible(true);
    t.feed(lit(1, { e: 2 }));
    t.view.pan = { x: 5, y: 5 };
    t.feed(lit(1, { e: 2 }));
    expect(t.view.pan).toEqual({ x: 5, y: 5 });
    t.feed(lit(2, { w: 1 }));
    expect(t.view.pan).toEqual({ x: 0, y: 0 });
    t.view.pan = { x: 5, y: 5 };
    t.view.canvas.dispatchEvent(new MouseEvent("dblclick"));
    expect(t.view.pan).toEqual({ x: 0, y: 0 });
  });

  it("finds the room under the pointer in the focus room's level", () => {
    const t = setup();
    t.view.setVisible(true);
    t.feed(lit(1, { e: 2, u: 3 }), lit(2, { w: 1 }), lit(1, { e: 2, u: 3 }));
    expect(t.view.roomAt({ clientX: 150, clientY: 100 })?.num).toBe(1);
    // Room 2's centre is 8 units east: 24 pixels right and 12 down.
    expect(t.view.roomAt({ clientX: 174, clientY: 112 })?.num).toBe(2);
    expect(t.view.roomAt({ clientX: 150, clientY: 20 })).toBeUndefined();
  });

  it.each([
    ["a named room", { name: "Praça" }, "Praça"],
    ["a room never seen lit", { unseen: true }, "Too dark to see"],
    ["a named death trap", { name: "Abismo", deathtrap: true }, "Abismo (death trap)"],
    ["an unnamed death trap", { name: "", deathtrap: true }, "Death trap"],
    ["a room without a name", { name: "" }, ""],
  ])("labels %s for the hover tip", (_name, extra, label) => {
    expect(roomLabel({ num: 1, name: "", ...extra } as MapRoom)).toBe(label);
  });

  it("fades the other sheet's rooms around an overlap to 0.25 over 450 ms", () => {
    const t = setup();
    t.view.setVisible(true);
    t.feed(lit(1, { e: 2, n: 3 }), lit(2, { w: 1 }), lit(1, { e: 2, n: 3 }), lit(3, { s: 1, e: 6 }));
    t.view.render(0);
    expect(t.view.fadeValue(1, 0)).toBe(1);
    // 6 → 5 → 4 runs back over the cells of 2 and 1 on a second sheet.
    t.feed(lit(6, { w: 3, s: 5 }), lit(5, { n: 6, w: 4 }), lit(4, { e: 5 }));
    expect(t.view.render(1000)).toBe(true);
    expect(t.view.fadeValue(1, 1225)).toBeCloseTo(0.625);
    expect(t.view.fadeValue(2, 1450)).toBeCloseTo(0.25);
    expect(t.view.fadeValue(4, 1225)).toBe(1);
    expect(t.view.render(1450)).toBe(false);
    expect([...t.view.coveredRooms(1)].map((r) => r.num).sort()).toEqual([1, 2, 3, 6]);
  });

  it("resets the map from its context menu only once the player confirms", async () => {
    const t = setup();
    t.view.setVisible(true);
    t.feed(lit(1));
    t.view.canvas.dispatchEvent(new MouseEvent("contextmenu", { clientX: 290, clientY: 195, cancelable: true }));
    expect(t.view.menu.hidden).toBe(false);
    const reset = t.view.menu.querySelector("button")!;
    expect(reset.textContent).toBe("Reset map");
    reset.click();
    await vi.waitFor(() => expect(t.onRelease).toHaveBeenCalled());
    expect(t.confirm).toHaveBeenCalledWith(RESET_QUESTION, { action: "Reset map", danger: true });
    expect(t.onReset).toHaveBeenCalledTimes(1);
    expect(t.view.menu.hidden).toBe(true);
    t.confirm.mockResolvedValueOnce(false);
    reset.click();
    await vi.waitFor(() => expect(t.onRelease).toHaveBeenCalledTimes(2));
    expect(t.onReset).toHaveBeenCalledTimes(1);
  });
});
