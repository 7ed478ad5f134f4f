// The row of round effect icons in the output's top-right corner: spells, afflictions, counters
// and bonus hours, each with its remaining time, a detail card on hover, and the full list
// behind a "+N" chip that a click pins open.

import type { ActiveBonus } from "../../controller/GameState";
import { frames } from "../frames";
import { countdown, displayItems, visibleItems, type DisplayItem } from "./effectItems";

/** A hovered icon's card opens after this long (at once when another card is open). */
const OPEN_DELAY_MS = 120;
/** The card closes this long after the pointer left, so moving onto it keeps it. */
const CLOSE_DELAY_MS = 220;
/** How often the bonus countdowns are refreshed. */
const TICK_MS = 1000;
/** The key of the full list (the "+N" chip). */
const ALL = "all";

export class EffectsOverlay {
  readonly el: HTMLElement;
  readonly pop: HTMLElement;
  afflictions: unknown[] = [];
  bonuses: ActiveBonus[] = [];
  items: DisplayItem[] = [];
  shown = 3;
  visible = false;
  popFor: string | null = null;
  pinned = false;
  private timer: ReturnType<typeof setInterval> | null = null;
  private hoverTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    parent: HTMLElement,
    private readonly onIcon: () => void,
    private readonly onDispel: (name: string) => void,
    private readonly now: () => number = () => Date.now(),
  ) {
    this.el = document.createElement("div");
    this.el.className = "effects";
    this.el.hidden = true;
    this.pop = document.createElement("div");
    this.pop.className = "effects-pop";
    this.pop.hidden = true;
    parent.prepend(this.el);
    parent.appendChild(this.pop);

    this.el.addEventListener("mouseleave", () => this.request(null));
    this.pop.addEventListener("mouseenter", () => this.request(this.popFor));
    this.pop.addEventListener("mouseleave", () => this.request(null));
    document.addEventListener(
      "mousedown",
      (e) => {
        const t = e.target as Node;
        if (this.popFor !== null && !this.el.contains(t) && !this.pop.contains(t)) {
          this.pinned = false;
          this.showCard(null);
        }
      },
      true,
    );
  }

  setVisible(on: boolean): void {
    this.visible = on;
    this.schedule();
  }

  /** How many beneficial icons show before the rest fold into the "+N" chip. */
  setShown(n: number): void {
    if (n === this.shown) return;
    this.shown = n;
    this.schedule();
  }

  setAfflictions(list: unknown): void {
    this.afflictions = Array.isArray(list) ? list : [];
    this.schedule();
  }

  setBonuses(list: readonly ActiveBonus[]): void {
    this.bonuses = [...list];
    this.schedule();
  }

  clear(): void {
    this.afflictions = [];
    this.bonuses = [];
    this.schedule();
  }

  /** Builds the icons now (the page does it in the next frame). */
  render(): void {
    frames.cancel(this);
    this.items = displayItems(this.afflictions, this.bonuses, this.now());
    const { icons, hidden } = visibleItems(this.items, this.shown);
    const show = this.visible && icons.length + hidden > 0;
    this.el.hidden = !show;
    if (!show) {
      this.pinned = false;
      this.showCard(null);
      this.el.replaceChildren();
      this.tick(false);
      return;
    }
    this.el.replaceChildren(...icons.map((item) => this.icon(item)));
    if (hidden > 0) this.el.appendChild(this.moreChip(hidden));
    this.tick(icons.some((i) => i.group === 0));
    if (this.popFor !== null) {
      if (this.popFor === ALL || this.items.some((i) => i.key === this.popFor)) this.fillCard(this.popFor);
      else this.showCard(null);
    }
  }

  private schedule(): void {
    frames.request(this, () => this.render());
  }

  private icon(item: DisplayItem): HTMLElement {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "effect";
    b.dataset.key = item.key;
    if (item.group === 0) b.classList.add("bonus");
    if (item.group === 1) b.classList.add("harmful");
    if (item.expiring) b.classList.add("expiring");
    b.style.setProperty("--hue", String(item.hue));
    b.setAttribute("aria-label", item.time ? `${item.name}, ${item.time}` : item.name);
    b.appendChild(disc(item));
    if (item.badge) {
      const badge = document.createElement("span");
      badge.className = "effect-badge";
      badge.textContent = item.badge;
      b.appendChild(badge);
    }
    const time = document.createElement("span");
    time.className = "effect-time";
    time.textContent = item.time;
    time.hidden = item.time === "";
    if (item.ends !== undefined) time.dataset.ends = String(item.ends);
    b.appendChild(time);
    b.addEventListener("mouseenter", () => this.request(item.key));
    b.addEventListener("focus", () => this.request(item.key));
    b.addEventListener("blur", () => this.request(null));
    b.addEventListener("click", () => this.onIcon());
    return b;
  }

  private moreChip(hidden: number): HTMLElement {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "effect more";
    b.dataset.key = ALL;
    b.title = "All effects";
    const d = document.createElement("span");
    d.className = "effect-disc";
    d.textContent = `+${hidden}`;
    b.appendChild(d);
    b.addEventListener("mouseenter", () => this.request(ALL));
    b.addEventListener("click", () => {
      this.pinned = !this.pinned;
      if (this.pinned) this.showCard(ALL);
      else this.showCard(null);
    });
    return b;
  }

  /** Hover asks for a card (a key) or for none; the timings keep a pass over the row calm. */
  request(key: string | null): void {
    if (this.pinned) return;
    if (this.hoverTimer !== null) clearTimeout(this.hoverTimer);
    this.hoverTimer = null;
    if (key === this.popFor) return;
    if (key === null) {
      this.hoverTimer = setTimeout(() => this.showCard(null), CLOSE_DELAY_MS);
    } else if (this.popFor !== null) {
      this.showCard(key);
    } else {
      this.hoverTimer = setTimeout(() => this.showCard(key), OPEN_DELAY_MS);
    }
  }

  private showCard(key: string | null): void {
    if (this.hoverTimer !== null) clearTimeout(this.hoverTimer);
    this.hoverTimer = null;
    this.popFor = key;
    if (key === null) {
      this.pop.hidden = true;
      this.pop.replaceChildren();
      return;
    }
    this.fillCard(key);
  }

  private fillCard(key: string): void {
    const all = key === ALL;
    const rows = all ? this.items : this.items.filter((i) => i.key === key);
    this.pop.classList.toggle("all", all);
    this.pop.replaceChildren(...rows.map((item) => this.row(item, all)));
    this.pop.hidden = rows.length === 0;
    // Under the icon row, at the right.
    this.pop.style.top = `${this.el.offsetTop + this.el.offsetHeight + 6}px`;
  }

  private row(item: DisplayItem, all: boolean): HTMLElement {
    const row = document.createElement("div");
    row.className = "effects-row";
    if (item.expiring) row.classList.add("expiring");
    row.appendChild(disc(item));
    const text = document.createElement("div");
    text.className = "effects-text";
    const name = document.createElement("div");
    name.className = "effects-name";
    name.textContent = item.name.charAt(0).toUpperCase() + item.name.slice(1);
    text.appendChild(name);
    if (item.detail) {
      const detail = document.createElement("div");
      detail.className = "effects-detail";
      detail.textContent = item.detail;
      text.appendChild(detail);
    }
    row.appendChild(text);
    const time = document.createElement("span");
    time.className = "effects-time";
    time.textContent = item.time;
    if (item.ends !== undefined) time.dataset.ends = String(item.ends);
    row.appendChild(time);
    if (item.dispel) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "effects-dispel";
      b.textContent = "Dispel";
      b.title = `Dispel ${item.name} (dissipar)`;
      b.addEventListener("click", (e) => {
        e.stopPropagation();
        this.onDispel(item.name);
      });
      if (all) row.classList.add("hover-dispel");
      row.appendChild(b);
    }
    return row;
  }

  private tick(on: boolean): void {
    if (on && this.timer === null) {
      this.timer = setInterval(() => this.refreshCountdowns(), TICK_MS);
    } else if (!on && this.timer !== null) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }

  private refreshCountdowns(): void {
    const now = this.now();
    for (const el of [...this.el.querySelectorAll<HTMLElement>("[data-ends]"), ...this.pop.querySelectorAll<HTMLElement>("[data-ends]")]) {
      el.textContent = countdown(Number(el.dataset.ends), now);
    }
  }
}

/** The round picture over its tint, or the glyph over the item's hue when there is none. */
function disc(item: DisplayItem): HTMLElement {
  const d = document.createElement("span");
  d.className = "effect-disc";
  const glyph = () => {
    d.classList.add("glyph");
    d.style.background = `hsl(${item.hue} 70% 55%)`;
    d.textContent = item.glyph;
  };
  if (item.icon) {
    d.style.background = item.icon.tint;
    const img = document.createElement("img");
    img.alt = "";
    img.src = item.icon.src;
    img.draggable = false;
    img.addEventListener("error", () => {
      img.remove();
      glyph();
    });
    d.appendChild(img);
  } else {
    glyph();
  }
  return d;
}
