// Short-lived numbers that rise from a bar: damage taken and healing from the hit-point bar,
// damage dealt from the combat target's bar (the fight panel calls `spawn` with its own
// anchor). Hits that come in a burst fan out over a few offsets instead of stacking.

export type FloaterKind = "damage" | "heal" | "regen";

/** A floater that follows the previous one on the same anchor this soon belongs to its burst. */
const BURST_MS = 300;
/** Offsets (x, y px) from the anchor's top centre, by burst position. */
const OFFSETS: readonly (readonly [number, number])[] = [
  [0, 0], [-30, -9], [30, -4], [-15, -20], [15, -15], [-44, 2], [44, -12],
];
/** Random spread on each axis, px. */
const JITTER_PX = 3;
/** The floater's bottom sits this far above the anchor. */
const LIFT_PX = 2;
/** Each burst step waits this long before rising, up to `MAX_STAGGER` steps. */
const STAGGER_MS = 70;
const MAX_STAGGER = 4;
/** At most this many floaters per anchor; a new one removes the oldest. */
export const MAX_LIVE = 5;

const number = typeof Intl !== "undefined" ? new Intl.NumberFormat("en-US") : null;

export class FloaterLayer {
  readonly layer: HTMLElement;
  enabled = true;
  readonly live = new Map<Element, HTMLElement[]>();
  readonly burst = new Map<Element, { count: number; at: number }>();

  constructor(
    parent: HTMLElement = document.body,
    private readonly clock: () => number = () => performance.now(),
    private readonly random: () => number = Math.random,
  ) {
    this.layer = document.createElement("div");
    this.layer.className = "floaters";
    this.layer.setAttribute("aria-hidden", "true");
    parent.appendChild(this.layer);
  }

  get on(): boolean {
    return this.enabled;
  }

  setEnabled(on: boolean): void {
    this.enabled = on;
    if (!on) this.clear();
  }

  /** The controller's visibility switch (the `combatNumbers` feature and GMCP). */
  setVisible(on: boolean): void {
    this.setEnabled(on);
  }

  clear(): void {
    this.layer.replaceChildren();
    this.live.clear();
    this.burst.clear();
  }

  /** Floats `amount` from `anchor`; returns the element, or null when nothing shows. */
  spawn(anchor: Element | null, kind: FloaterKind, amount: number, hits = 1): HTMLElement | null {
    if (!this.enabled || !anchor || !(amount > 0)) return null;
    if (typeof document !== "undefined" && document.visibilityState === "hidden") return null;
    const r = anchor.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return null;

    const now = this.clock();
    const last = this.burst.get(anchor);
    const count = last && now - last.at < BURST_MS ? last.count + 1 : 0;
    this.burst.set(anchor, { count, at: now });

    const [ox, oy] = OFFSETS[count % OFFSETS.length]!;
    const jitter = () => Math.round((this.random() * 2 - 1) * JITTER_PX);
    const x = r.left + r.width / 2 + ox + jitter();
    const y = r.top + oy + jitter() - LIFT_PX;

    const el = document.createElement("div");
    el.className = `floater ${kind}`;
    el.style.left = `${Math.round(x)}px`;
    el.style.top = `${Math.round(y)}px`;
    el.style.animationDelay = `${Math.min(count, MAX_STAGGER) * STAGGER_MS}ms`;
    el.textContent = `${kind === "damage" ? "\u2212" : "+"}${number ? number.format(amount) : String(amount)}`;
    if (hits > 1) {
      const times = document.createElement("small");
      times.textContent = `×${hits}`;
      el.appendChild(times);
    }

    const list = this.live.get(anchor) ?? [];
    while (list.length >= MAX_LIVE) list.shift()!.remove();
    list.push(el);
    this.live.set(anchor, list);
    const done = () => {
      el.remove();
      const i = list.indexOf(el);
      if (i >= 0) list.splice(i, 1);
      if (list.length === 0 && this.live.get(anchor) === list) this.live.delete(anchor);
    };
    el.addEventListener("animationend", done, { once: true });
    el.addEventListener("animationcancel", done, { once: true });
    this.layer.appendChild(el);
    return el;
  }
}
