// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FightPanel } from "./FightPanel";
import { TRAIL_HOLD_MS, TrailingBar } from "./TrailingBar";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("trailing bar", () => {
  it("holds after a loss, then slides to the latest value; rises and jumps move at once", () => {
    const moves: [number, string][] = [];
    const bar = new TrailingBar((trail, motion) => moves.push([trail, motion]));
    bar.set(100);
    bar.set(80);
    vi.advanceTimersByTime(TRAIL_HOLD_MS - 1);
    bar.set(60);
    expect(bar.trail).toBe(100);
    vi.advanceTimersByTime(1);
    expect(bar.trail).toBe(60);
    bar.set(90);
    bar.set(40, true);
    expect(moves).toEqual([[100, "jump"], [60, "slide"], [90, "jump"], [40, "jump"]]);
  });
});

describe("fight panel", () => {
  let now = 0;
  const spawn = vi.fn();
  const panel = () => {
    const stage = document.createElement("div");
    const p = new FightPanel(stage, () => ({ spawn }), () => now);
    p.setVisible(true);
    return p;
  };
  const trailWidth = (p: FightPanel) => (p.el.querySelector(".fight-trail") as HTMLElement).style.width;

  beforeEach(() => {
    now = 0;
    spawn.mockClear();
  });

  it("shows hits that came up to 600 ms before their target and drops older ones", () => {
    const p = panel();
    p.hit(12, 2);
    now = 200;
    p.set({ target: { name: "um goblin", hp: 90 } });
    expect(spawn).toHaveBeenCalledTimes(1);
    expect(spawn.mock.calls[0].slice(1)).toEqual(["damage", 12, 2]);
    p.set({});
    vi.advanceTimersByTime(1600);
    expect(p.el.hidden).toBe(true);
    p.hit(5, 1);
    now = 1000;
    p.set({ target: { name: "um lobo", hp: 100 } });
    expect(spawn).toHaveBeenCalledTimes(1);
  });

  it("lingers after the fight and a new target cancels the fade", () => {
    const p = panel();
    p.set({ target: { name: "um rato", hp: 20 } });
    expect(p.el.classList.contains("low")).toBe(true);
    p.set({ target: null });
    vi.advanceTimersByTime(1500);
    expect(p.el.hidden).toBe(false);
    p.set({ target: { name: "um rato", hp: 15 } });
    vi.advanceTimersByTime(2000);
    expect(p.el.hidden).toBe(false);
    expect(p.el.querySelector(".fight-pct")!.textContent).toBe("15%");
  });

  it("slides the trail for the same target and jumps for a new one", () => {
    const p = panel();
    p.set({ target: { name: "um boneco", hp: 100 } });
    p.set({ target: { name: "um boneco", hp: 70 } });
    expect(trailWidth(p)).toBe("100%");
    vi.advanceTimersByTime(TRAIL_HOLD_MS);
    expect(trailWidth(p)).toBe("70%");
    p.set({ target: { name: "um goblin", hp: 50 } });
    expect(trailWidth(p)).toBe("50%");
  });

  it("ignores hits while hidden and clamps health", () => {
    const p = panel();
    p.setVisible(false);
    p.hit(3, 1);
    p.setVisible(true);
    p.set({ target: { name: "x", hp: 250 } });
    expect(spawn).not.toHaveBeenCalled();
    expect(p.el.querySelector(".fight-pct")!.textContent).toBe("100%");
    p.set({ target: { name: "x", hp: "muito" } });
    expect(p.el.querySelector(".fight-pct")!.textContent).toBe("0%");
  });
});
