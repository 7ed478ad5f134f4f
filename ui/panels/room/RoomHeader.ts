// The room header above the output: where the character stands (name, area, the room number for
// immortals) and one button per exit that walks through it, or opens a closed door first.

import { vnumChip } from "../items/itemRow";

export const EXITS: [key: string, word: string][] = [
  ["n", "norte"], ["e", "leste"], ["s", "sul"], ["w", "oeste"], ["u", "cima"], ["d", "baixo"],
  ["ne", "ne"], ["nw", "nw"], ["se", "se"], ["sw", "sw"], ["in", "in"], ["out", "out"],
];

const DOOR_TEXT: Record<string, string> = { open: "porta aberta", closed: "porta fechada", locked: "porta trancada" };

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);

export interface ExitButton {
  key: string;
  label: string;
  command: string;
  door?: string;
  tooltip?: string;
}

/** The exit buttons of a room, in display order, with what each sends. */
export function exitButtons(room: Obj, veldrane: boolean): ExitButton[] {
  const exits = isObj(room.exits) ? room.exits : {};
  const doors = isObj(room.doors) ? room.doors : {};
  const out: ExitButton[] = [];
  for (const [key, word] of EXITS) {
    if (!(key in exits)) continue;
    const name = veldrane ? word : key;
    const door = typeof doors[key] === "string" && doors[key] in DOOR_TEXT ? (doors[key] as string) : undefined;
    out.push({
      key,
      label: capital(name),
      command: door === "closed" ? `abrir ${name}` : name,
      door,
      tooltip: door ? capital(DOOR_TEXT[door]) : undefined,
    });
  }
  return out;
}

export class RoomHeader {
  readonly el: HTMLElement;
  room: Obj | null = null;
  visible = false;
  veldrane = true;
  private readonly name: HTMLElement;
  private readonly area: HTMLElement;
  private readonly vnum: HTMLElement;
  private readonly exits: HTMLElement;

  constructor(el: HTMLElement, private readonly command: (text: string) => void) {
    this.el = el;
    el.classList.add("room-header");
    el.replaceChildren();
    const place = document.createElement("div");
    place.className = "room-place";
    this.name = document.createElement("span");
    this.name.className = "room-name";
    this.area = document.createElement("span");
    this.area.className = "room-area";
    this.vnum = document.createElement("span");
    this.vnum.className = "room-vnum";
    place.append(this.name, this.vnum, this.area);
    this.exits = document.createElement("div");
    this.exits.className = "room-exits";
    el.append(place, this.exits);
    // The panels floating over the output (corner, fight) sit below the header, however
    // many rows its exits wrap to.
    if (typeof ResizeObserver === "function" && el.parentElement) {
      const stage = el.parentElement;
      new ResizeObserver(() => stage.style.setProperty("--room-height", `${el.hidden ? 0 : el.offsetHeight}px`)).observe(el);
    }
    this.render();
  }

  set(data: unknown): void {
    this.room = isObj(data) ? data : null;
    this.render();
  }

  setVisible(on: boolean): void {
    this.visible = on;
    this.render();
  }

  setVeldrane(on: boolean): void {
    this.veldrane = on;
    this.render();
  }

  clear(): void {
    this.room = null;
    this.render();
  }

  private render(): void {
    const room = this.room;
    this.el.hidden = !this.visible || room === null;
    if (this.el.hidden || room === null) return;
    this.exits.replaceChildren();
    this.vnum.replaceChildren();
    if (room.dark === true) {
      this.name.textContent = "Está escuro demais para ver";
      this.name.classList.add("dark");
      this.name.title = "";
      this.area.hidden = true;
      return;
    }
    this.name.classList.remove("dark");
    const name = typeof room.name === "string" ? room.name : "";
    this.name.textContent = name;
    this.name.title = typeof room.environment === "string" && room.environment !== "" ? `${name} (${room.environment})` : "";
    const area = typeof room.area === "string" ? room.area : "";
    this.area.textContent = area;
    this.area.hidden = area === "";
    const chip = vnumChip(room.num);
    if (chip) this.vnum.appendChild(chip);
    for (const exit of exitButtons(room, this.veldrane)) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = exit.door ? `exit door-${exit.door}` : "exit";
      b.textContent = exit.label;
      b.dataset.exit = exit.key;
      if (exit.tooltip) b.title = exit.tooltip;
      b.addEventListener("click", () => this.command(exit.command));
      this.exits.appendChild(b);
    }
  }
}
