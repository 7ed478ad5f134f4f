// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { FloaterLayer, MAX_LIVE } from "../FloaterLayer";
import { EffectsOverlay } from "./EffectsOverlay";

afterEach(() => {
  document.body.replaceChildren();
  vi.useRealTimers();
});

function overlay() {
  const corner = document.createElement("div");
  document.body.appendChild(corner);
  const onIcon = vi.fn();
  const onDispel = vi.fn();
  const o = new EffectsOverlay(corner, onIcon, onDispel, () => 0);
  o.setVisible(true);
  return { o, onIcon, onDispel };
}
const keys = (o: EffectsOverlay) => [...o.el.querySelectorAll<HTMLElement>(".effect")].map((e) => e.dataset.key);

describe("EffectsOverlay", () => {
  it("shows harmful and counters always and folds the rest into a chip", () => {
    const { o } = overlay();
    o.setAfflictions([
      ...["armor", "bless", "fly", "strength", "sneak"].map((name, i) => ({ name, hours: i + 2 })),
      { name: "poison", hours: 2 },
      { name: "stoneskin", kind: "stoneskin", count: 3 },
    ]);
    o.render();
    expect(keys(o)).toEqual(["aff:poison", "aff:stoneskin", "aff:armor", "aff:bless", "aff:fly", "all"]);
    expect(o.el.querySelector(".effect.more")!.textContent).toBe("+2");
    o.setShown(4);
    o.render();
    expect(keys(o)).not.toContain("all");
  });

  it("draws pictures over their tint and glyphs otherwise, with times and badges", () => {
    const { o } = overlay();
    o.setAfflictions([{ name: "armor", hours: 1 }, { name: "mystery aura" }]);
    o.setBonuses([{ type: "exp", multiplier: 2, endsAt: 90_000 }]);
    o.render();
    const [bonus, armor, mystery] = [...o.el.querySelectorAll<HTMLElement>(".effect")];
    expect(bonus!.querySelector(".effect-badge")!.textContent).toBe("x2");
    expect(bonus!.querySelector(".effect-time")!.textContent).toBe("1:30");
    expect(bonus!.classList.contains("bonus")).toBe(true);
    expect(armor!.querySelector("img")!.getAttribute("src")).toBe("effects/armor.png");
    expect(armor!.classList.contains("expiring")).toBe(true);
    expect(armor!.querySelector(".effect-time")!.textContent).toBe("1h");
    expect(mystery!.querySelector(".effect-disc")!.textContent).toBe("MAu");
    expect(mystery!.querySelector<HTMLElement>(".effect-time")!.hidden).toBe(true);
  });

  it("falls back to the glyph when a picture fails to load", () => {
    const { o } = overlay();
    o.setAfflictions([{ name: "fly", hours: 3 }]);
    o.render();
    o.el.querySelector("img")!.dispatchEvent(new Event("error"));
    expect(o.el.querySelector(".effect-disc")!.textContent).toBe("Fly");
  });

  it("opens a card on hover after a delay, pins the full list and dispels", () => {
    vi.useFakeTimers();
    const { o, onIcon, onDispel } = overlay();
    o.setShown(0);
    o.setAfflictions([
      { name: "armor", hours: 4, dispel: true },
      { name: "bless", hours: 3, modifier: 2, apply: "HITROLL" },
    ]);
    o.render();
    const icon = o.el.querySelector<HTMLElement>(".effect")!;
    expect(icon.dataset.key).toBe("all");
    icon.dispatchEvent(new MouseEvent("mouseenter"));
    expect(o.pop.hidden).toBe(true);
    vi.advanceTimersByTime(120);
    expect(o.pop.hidden).toBe(false);
    expect([...o.pop.querySelectorAll(".effects-name")].map((e) => e.textContent)).toEqual(["Bless", "Armor"]);
    icon.click();
    expect(o.pinned).toBe(true);
    o.el.dispatchEvent(new MouseEvent("mouseleave"));
    vi.advanceTimersByTime(500);
    expect(o.pop.hidden).toBe(false);
    const dispel = o.pop.querySelector<HTMLButtonElement>(".effects-dispel")!;
    expect(dispel.title).toBe("Dispel armor (dissipar)");
    dispel.click();
    expect(onDispel).toHaveBeenCalledWith("armor");
    document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(o.pinned).toBe(false);
    expect(o.pop.hidden).toBe(true);
    expect(onIcon).not.toHaveBeenCalled();
  });

  it("hides without icons or when not visible", () => {
    const { o } = overlay();
    o.render();
    expect(o.el.hidden).toBe(true);
    o.setAfflictions([{ name: "fly" }]);
    o.setVisible(false);
    o.render();
    expect(o.el.hidden).toBe(true);
  });
});

describe("FloaterLayer", () => {
  function anchor() {
    const a = document.createElement("div");
    document.body.appendChild(a);
    a.getBoundingClientRect = () => ({ left: 100, top: 200, width: 80, height: 8, right: 180, bottom: 208, x: 100, y: 200, toJSON: () => ({}) });
    return a;
  }

  it("keeps at most five per anchor and fans a burst over the offsets", () => {
    let now = 0;
    const layer = new FloaterLayer(document.body, () => now, () => 0.5);
    const a = anchor();
    const spots: string[] = [];
    for (let i = 0; i < 10; i++) {
      const el = layer.spawn(a, "damage", 1234, i === 0 ? 2 : 1)!;
      spots.push(`${el.style.left},${el.style.top}`);
      now += 20;
    }
    expect(layer.layer.children).toHaveLength(MAX_LIVE);
    expect(new Set(spots.slice(0, 7)).size).toBe(7);
    expect(spots[7]).toBe(spots[0]);
    expect(spots[0]).toBe("140px,198px");
    const first = layer.spawn(a, "heal", 5);
    expect(first!.style.animationDelay).toBe("280ms");
    now += 1000;
    expect(layer.spawn(a, "regen", 5)!.style.animationDelay).toBe("0ms");
  });

  it.each([
    ["a zero amount", 0, true],
    ["a disabled layer", 5, false],
  ])("shows nothing for %s", (_name, amount, enabled) => {
    const layer = new FloaterLayer(document.body);
    layer.setEnabled(enabled);
    expect(layer.spawn(anchor(), "heal", amount)).toBeNull();
    expect(layer.layer.children).toHaveLength(0);
  });

  it("writes signed, grouped amounts with the hit count", () => {
    const layer = new FloaterLayer(document.body);
    expect(layer.spawn(anchor(), "damage", 12345, 3)!.textContent).toBe("\u221212,345×3");
    expect(layer.spawn(anchor(), "heal", 7)!.textContent).toBe("+7");
    expect(layer.spawn(null, "heal", 7)).toBeNull();
  });
});
