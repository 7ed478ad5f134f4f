// The group panel in the output's corner: a health bar for every member but the character.


type Obj = Record<string, unknown>;

export interface Member {
  name: string;
  hp?: unknown;
  maxhp?: unknown;
  self?: unknown;
  leader?: unknown;
  away?: unknown;
}

/** Below this fraction a member's row is marked low. */
export const LOW_HEALTH = 0.3;

export function healthFraction(m: Member): number {
  const hp = typeof m.hp === "number" ? m.hp : 0;
  const max = typeof m.maxhp === "number" ? m.maxhp : 0;
  return max > 0 ? Math.min(1, Math.max(0, hp / max)) : 0;
}

/** Numbers in the page's own digit grouping; a missing one reads "?". */
const grouped = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v.toLocaleString() : "?");

export function memberTooltip(m: Member): string {
  return `${m.name}${m.leader === true ? " (leader)" : ""}: ${grouped(m.hp)} / ${grouped(m.maxhp)} hp${m.away === true ? ", elsewhere" : ""}`;
}

export class GroupPanel {
  readonly el: HTMLElement;
  members: Member[] = [];
  visible = false;

  constructor(corner: HTMLElement) {
    this.el = document.createElement("div");
    this.el.className = "group-panel";
    this.el.hidden = true;
    corner.appendChild(this.el);
  }

  set(data: unknown): void {
    const list = typeof data === "object" && data !== null ? (data as Obj).members : undefined;
    this.members = Array.isArray(list)
      ? list.filter((m): m is Member => typeof m === "object" && m !== null && typeof (m as Member).name === "string")
      : [];
    this.render();
  }

  setVisible(on: boolean): void {
    this.visible = on;
    this.render();
  }

  clear(): void {
    this.members = [];
    this.render();
  }

  private render(): void {
    const others = this.members.filter((m) => m.self !== true);
    this.el.hidden = !this.visible || others.length === 0;
    if (this.el.hidden) return;
    this.el.replaceChildren();
    for (const m of others) {
      const f = healthFraction(m);
      const row = document.createElement("div");
      row.className = "member";
      if (m.away === true) row.classList.add("away");
      if (f < LOW_HEALTH) row.classList.add("low");
      row.title = memberTooltip(m);
      const name = document.createElement("div");
      name.className = "member-name";
      name.textContent = m.leader === true ? `${m.name} ★` : m.name;
      const track = document.createElement("div");
      track.className = "member-track";
      const fill = document.createElement("div");
      fill.className = "member-fill";
      fill.style.width = `${f * 100}%`;
      track.appendChild(fill);
      row.append(name, track);
      this.el.appendChild(row);
    }
  }
}
