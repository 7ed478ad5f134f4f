// The fight panel over the output: the combat target's name and health with a trailing bar, and
// the damage the character deals rising from it as floating numbers. It lingers a moment after
// the fight so the killing blow can be seen.

import { iconSvg, UI_ICONS } from "../panelIcons";
import { TrailingBar } from "./TrailingBar";

/** The panel stays this long after the target is gone. */
export const LINGER_MS = 1600;
/** A hit may arrive this long before its target and still be shown. */
export const PENDING_HIT_MS = 600;
/** Below this percentage the bar is marked low. */
export const LOW_PERCENT = 30;

/** The floating numbers' layer as the panel uses it. */
export interface DamageFloaters {
  spawn(anchor: HTMLElement, kind: "damage", amount: number, hits: number): void;
}

interface Target {
  name: string;
  hp: number;
}

export class FightPanel {
  readonly el: HTMLElement;
  visible = false;
  target: Target | null = null;
  private fading = false;
  private lingerTimer: ReturnType<typeof setTimeout> | null = null;
  private pending: { amount: number; hits: number; at: number }[] = [];
  private readonly name: HTMLElement;
  private readonly pct: HTMLElement;
  private readonly track: HTMLElement;
  private readonly fill: HTMLElement;
  private readonly trail: HTMLElement;
  private readonly trailing: TrailingBar;

  constructor(
    stage: HTMLElement,
    private readonly floaters: () => DamageFloaters | null | undefined,
    private readonly now: () => number = () => performance.now(),
  ) {
    this.el = document.createElement("div");
    this.el.className = "fight-panel";
    this.el.hidden = true;
    const head = document.createElement("div");
    head.className = "fight-head";
    this.name = document.createElement("span");
    this.name.className = "fight-name";
    this.pct = document.createElement("span");
    this.pct.className = "fight-pct";
    head.append(iconSvg(UI_ICONS.swords, "icon swords"), this.name, this.pct);
    this.track = document.createElement("div");
    this.track.className = "fight-track";
    this.trail = document.createElement("div");
    this.trail.className = "fight-trail";
    this.fill = document.createElement("div");
    this.fill.className = "fight-fill";
    this.track.append(this.trail, this.fill);
    this.el.append(head, this.track);
    stage.appendChild(this.el);
    this.trailing = new TrailingBar((trail, motion) => {
      this.trail.classList.toggle("sliding", motion === "slide");
      this.trail.style.width = `${trail}%`;
    });
  }

  set(data: unknown): void {
    const t = typeof data === "object" && data !== null ? (data as Record<string, unknown>).target : undefined;
    const name = typeof t === "object" && t !== null ? (t as Record<string, unknown>).name : undefined;
    if (typeof name !== "string") return this.ended();
    this.cancelLinger();
    const raw = (t as Record<string, unknown>).hp;
    const hp = Math.min(100, Math.max(0, typeof raw === "number" && Number.isFinite(raw) ? raw : 0));
    const fresh = this.target === null || this.target.name !== name || this.fading;
    this.fading = false;
    this.target = { name, hp };
    this.render(fresh);
    const now = this.now();
    const pending = this.pending;
    this.pending = [];
    for (const p of pending) if (now - p.at < PENDING_HIT_MS) this.hit(p.amount, p.hits);
  }

  /** Damage the character dealt to the target. */
  hit(amount: number, hits: number): void {
    if (!this.visible) return;
    if (this.target === null) {
      this.pending.push({ amount, hits, at: this.now() });
      return;
    }
    this.floaters()?.spawn(this.track, "damage", amount, hits);
  }

  setVisible(on: boolean): void {
    this.visible = on;
    this.render(false);
  }

  clear(): void {
    this.cancelLinger();
    this.trailing.cancel();
    this.fading = false;
    this.target = null;
    this.pending = [];
    this.render(true);
  }

  private ended(): void {
    if (this.target === null || this.lingerTimer !== null) return;
    this.fading = true;
    this.el.classList.add("fading");
    this.lingerTimer = setTimeout(() => {
      this.lingerTimer = null;
      this.fading = false;
      this.target = null;
      this.render(true);
    }, LINGER_MS);
  }

  private cancelLinger(): void {
    if (this.lingerTimer !== null) clearTimeout(this.lingerTimer);
    this.lingerTimer = null;
    this.el.classList.remove("fading");
  }

  private render(jump: boolean): void {
    const t = this.target;
    this.el.hidden = !this.visible || t === null;
    if (t === null) return;
    this.name.textContent = t.name;
    this.name.title = t.name;
    this.pct.textContent = `${Math.round(t.hp)}%`;
    this.fill.style.width = `${t.hp}%`;
    this.el.classList.toggle("low", t.hp < LOW_PERCENT);
    this.trailing.set(t.hp, jump);
  }
}
