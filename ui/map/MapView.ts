// The automap panel in the corner of the main window: the section of the player's room in an
// isometric projection, drawn pixel by pixel into its own frame and copied to the canvas once
// per animation frame. Other levels fade behind the current one; rooms hidden under another
// layer fade out over a short animation. Drag, three zoom steps, hover names, double-click to
// recentre, and a context menu with the reset.

import { Frame } from "../terminal/Frame";
import { COMPASS, cellKey, type MapModel, type MapRoom, OFFSET } from "./MapModel";
import { CELL, mapPoint, type Projection, projectionFor } from "./projection";
import { RoomRenderer } from "./roomRenderer";

/** CSS pixels of the map area. */
export const PANEL_WIDTH = 300;
export const PANEL_HEIGHT = 200;
export const MIN_ZOOM = 1;
export const MAX_ZOOM = 3;
/** A room's fade between shown and covered takes this long. */
export const FADE_MS = 450;
/** Accumulated wheel distance per zoom step (a line or page counts 100). */
export const WHEEL_STEP = 50;
/** Rings of same-sheet neighbours faded around rooms hidden under another layer. */
export const COVERED_RINGS = 2;
export const COVERED_ALPHA = 0.25;
export const OTHER_LEVEL_ALPHA = 0.3;
export const PLAYER_COLOR = 0xffffff;
/** The player marker's half-widths for rows -2 to 2: a small diamond. */
const MARKER_ROWS = [0, 2, 4, 2, 0];
/** Tips and the menu keep this far inside the panel. */
const INSET = 4;

export const RESET_QUESTION =
  "Reset the map? Every room explored so far is forgotten, and the map starts again from the room you are in.";

/** Asks the player to confirm; resolves whether to go ahead. */
export type Confirm = (question: string, options: { action: string; danger?: boolean }) => Promise<boolean>;

interface Fade {
  from: number;
  to: number;
  t0: number;
}

export function clampZoom(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return MIN_ZOOM;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Math.round(value)));
}

/** The room's label for the hover tip, or "" for none. */
export function roomLabel(room: MapRoom): string {
  const label = room.unseen ? "Too dark to see" : room.name;
  if (!room.deathtrap) return label;
  return label ? `${label} (death trap)` : "Death trap";
}

/** A room number as the small "#" chip shown beside names. */
export function vnumChip(doc: Document, vnum: number): HTMLElement {
  const chip = doc.createElement("span");
  chip.className = "vnum";
  chip.textContent = `#${vnum}`;
  chip.title = `vnum ${vnum}`;
  return chip;
}

export class MapView {
  store: MapModel;
  readonly box: HTMLElement;
  readonly canvas: HTMLCanvasElement;
  readonly ctx: CanvasRenderingContext2D | null;
  readonly zoomIn: HTMLButtonElement;
  readonly zoomOut: HTMLButtonElement;
  readonly tip: HTMLElement;
  readonly menu: HTMLElement;
  visible = false;
  scale: number;
  pan = { x: 0, y: 0 };
  centeredOn: number | null = null;
  frame = 0;
  readonly fades = new Map<number, Fade>();
  lastFocus: MapRoom | null = null;

  private buffer = new Frame(1, 1);
  private image: ImageData | null = null;
  private readonly renderer = new RoomRenderer();
  private drag: { x: number; y: number } | null = null;
  private wheel = 0;
  private readonly win: Window & typeof globalThis;

  constructor(
    parent: HTMLElement,
    model: MapModel,
    zoom: unknown,
    private readonly onScale: (zoom: number) => void,
    private readonly onRelease: () => void,
    private readonly onReset: () => void,
    private readonly confirm: Confirm,
  ) {
    const doc = parent.ownerDocument;
    this.win = doc.defaultView as Window & typeof globalThis;
    this.store = model;
    this.scale = clampZoom(zoom);

    this.box = doc.createElement("div");
    this.box.className = "automap";
    this.box.hidden = true;
    this.canvas = doc.createElement("canvas");
    this.canvas.className = "automap-canvas";
    this.ctx = this.canvas.getContext?.("2d") ?? null;
    const holder = doc.createElement("div");
    holder.className = "automap-zoom";
    this.zoomIn = this.button(doc, "+", "Zoom in", () => this.setScale(this.scale + 1));
    this.zoomOut = this.button(doc, "\u2212", "Zoom out", () => this.setScale(this.scale - 1));
    holder.append(this.zoomIn, this.zoomOut);
    this.tip = doc.createElement("div");
    this.tip.className = "automap-tip";
    this.tip.hidden = true;
    this.menu = doc.createElement("div");
    this.menu.className = "automap-menu";
    this.menu.hidden = true;
    this.menu.setAttribute("role", "menu");
    const reset = this.button(doc, "Reset map", "", () => void this.askReset());
    reset.setAttribute("role", "menuitem");
    this.menu.appendChild(reset);
    this.box.append(this.canvas, holder, this.tip, this.menu);
    parent.appendChild(this.box);

    this.bindPointer(doc);
    this.watchPixelRatio();
    this.layout();
  }

  private button(doc: Document, text: string, title: string, action: () => void): HTMLButtonElement {
    const b = doc.createElement("button");
    b.type = "button";
    b.textContent = text;
    if (title) {
      b.title = title;
      b.setAttribute("aria-label", title);
    }
    // The command line keeps the focus: the panel is driven by the pointer only.
    b.tabIndex = -1;
    b.addEventListener("pointerdown", (e) => e.preventDefault());
    b.addEventListener("click", action);
    return b;
  }

  // --- what the controller calls ---

  setVisible(flag: boolean): void {
    this.visible = flag;
    const shown = flag && this.store.size > 0;
    this.box.hidden = !shown;
    if (!shown) this.hideMenus();
    else this.schedule();
  }

  /** The frame the view draws into (one buffer pixel per zoom × zoom device pixels). */
  get pixels(): Frame {
    return this.buffer;
  }

  /** The alpha a room is drawn with at `now` (1 for a room never drawn). */
  fadeValue(num: number, now = performance.now()): number {
    const f = this.fades.get(num);
    return f ? f.from + (f.to - f.from) * Math.min(1, Math.max(0, (now - f.t0) / FADE_MS)) : 1;
  }

  get shown(): boolean {
    return !this.box.hidden;
  }

  setStore(model: MapModel): void {
    this.store = model;
    this.lastFocus = null;
    this.changed();
  }

  /** The model took a Room.Info. */
  changed(): void {
    if (this.store.current !== this.centeredOn) {
      this.centeredOn = this.store.current;
      this.pan = { x: 0, y: 0 };
    }
    this.setVisible(this.visible);
  }

  setScale(zoom: unknown): void {
    const next = clampZoom(zoom);
    if (next === this.scale) return;
    const ratio = next / this.scale;
    this.pan = { x: this.pan.x / ratio, y: this.pan.y / ratio };
    this.scale = next;
    this.onScale(next);
    this.layout();
  }

  private pixelRatio(): number {
    return this.win?.devicePixelRatio || 1;
  }

  layout(): void {
    const r = this.pixelRatio();
    const width = Math.max(1, Math.round((PANEL_WIDTH * r) / this.scale));
    const height = Math.max(1, Math.round((PANEL_HEIGHT * r) / this.scale));
    if (this.buffer.width !== width || this.buffer.height !== height) {
      this.buffer = new Frame(width, height);
      this.image =
        typeof ImageData === "undefined" ? null : new ImageData(this.buffer.data as Uint8ClampedArray<ArrayBuffer>, width, height);
    }
    this.canvas.width = width;
    this.canvas.height = height;
    this.canvas.style.width = `${(width * this.scale) / r}px`;
    this.canvas.style.height = `${(height * this.scale) / r}px`;
    this.zoomIn.disabled = this.scale >= MAX_ZOOM;
    this.zoomOut.disabled = this.scale <= MIN_ZOOM;
    this.schedule();
  }

  /** A change of the device pixel ratio: a media query matches one ratio, so each change re-arms it. */
  private watchPixelRatio(): void {
    if (typeof this.win?.matchMedia !== "function") return;
    const query = this.win.matchMedia(`(resolution: ${this.pixelRatio()}dppx)`);
    query.addEventListener?.(
      "change",
      () => {
        this.layout();
        this.watchPixelRatio();
      },
      { once: true },
    );
  }

  // --- drawing ---

  private schedule(): void {
    if (this.frame !== 0 || !this.shown) return;
    const raf = this.win?.requestAnimationFrame?.bind(this.win);
    if (raf) this.frame = raf(() => this.render());
    else this.frame = setTimeout(() => this.render(), 16) as unknown as number;
  }

  /** The room the view centres on: the current room when the model knows it, else the last one. */
  focusRoom(): MapRoom | null {
    const current = this.store.current === null ? undefined : this.store.rooms.get(this.store.current);
    if (current) return current;
    return this.lastFocus && this.store.rooms.get(this.lastFocus.num) === this.lastFocus ? this.lastFocus : null;
  }

  projection(focus: MapRoom): Projection {
    return projectionFor(focus, this.buffer.width, this.buffer.height, this.pan);
  }

  /** Draws one frame now; returns whether a fade is still running. */
  render(now = performance.now()): boolean {
    this.frame = 0;
    if (!this.shown) return false;
    const buf = this.buffer;
    buf.clear(0);
    let animating = false;
    const focus = this.focusRoom();
    if (focus) {
      this.lastFocus = focus;
      const proj = this.projection(focus);
      const covered = this.coveredRooms(focus.section);
      const levels = new Map<number, { covered: MapRoom[]; shown: MapRoom[] }>();
      // The model's insertion order, so "the first room at a position" is the same every frame.
      for (const room of this.store.rooms.values()) {
        if (room.section !== focus.section) continue;
        let level = levels.get(room.z);
        if (!level) levels.set(room.z, (level = { covered: [], shown: [] }));
        (covered.has(room) ? level.covered : level.shown).push(room);
      }
      const order = [...levels.keys()].sort((a, b) => Math.abs(b - focus.z) - Math.abs(a - focus.z) || a - b);
      for (const z of order) {
        const level = levels.get(z)!;
        const multiplier = z === focus.z ? 1 : OTHER_LEVEL_ALPHA;
        const alphaOf = (room: MapRoom) => {
          const { value, running } = this.fade(room, covered.has(room) ? COVERED_ALPHA : 1, now);
          if (running) animating = true;
          return value * multiplier;
        };
        if (level.covered.length > 0) this.renderer.drawGroup(buf, level.covered, proj, alphaOf);
        if (level.shown.length > 0) this.renderer.drawGroup(buf, level.shown, proj, alphaOf);
      }
      if (focus.num === this.store.current) this.drawMarker(Math.round(proj.cx), Math.round(proj.cy));
    }
    if (this.ctx && this.image) this.ctx.putImageData(this.image, 0, 0);
    if (animating) this.schedule();
    return animating;
  }

  private drawMarker(cx: number, cy: number): void {
    MARKER_ROWS.forEach((half, i) => this.buffer.fillRect(cx - half, cy - 2 + i, 2 * half + 1, 1, PLAYER_COLOR));
  }

  /** A room's alpha on its way to `target`; a room seen for the first time starts there. */
  private fade(room: MapRoom, target: number, now: number): { value: number; running: boolean } {
    const fade = this.fades.get(room.num);
    if (!fade) {
      this.fades.set(room.num, { from: target, to: target, t0: now });
      return { value: target, running: false };
    }
    if (fade.to !== target) {
      const from = this.fadeValue(room.num, now);
      this.fades.set(room.num, { from, to: target, t0: now });
      return { value: from, running: true };
    }
    return { value: this.fadeValue(room.num, now), running: fade.from !== fade.to && now - fade.t0 < FADE_MS };
  }

  /**
   * Rooms to fade because another layer is shown over them: the rooms hidden in shared cells,
   * and up to two rings of their same-sheet neighbours visited before the room shown on top, so
   * a hidden layer recedes as a region rather than as single holes.
   */
  coveredRooms(section: number): Set<MapRoom> {
    const store = this.store;
    let seeds: { room: MapRoom; ref: number }[] = [];
    for (const [key, shown] of store.topRooms()) {
      if (shown.section !== section) continue;
      const ref = store.visitedAt(shown);
      for (const room of store.cells.get(key) ?? []) if (room !== shown) seeds.push({ room, ref });
    }
    const covered = new Set(seeds.map((s) => s.room));
    for (let ring = 0; ring < COVERED_RINGS && seeds.length > 0; ring++) {
      const next: typeof seeds = [];
      for (const { room, ref } of seeds) {
        for (const d of COMPASS) {
          const [dx, dy] = OFFSET[d];
          for (const other of store.cells.get(cellKey(room.section, room.x + dx, room.y + dy, room.z)) ?? []) {
            if (other.sheet !== room.sheet || covered.has(other) || other.num === store.current) continue;
            if (store.visitedAt(other) >= ref) continue;
            covered.add(other);
            next.push({ room: other, ref });
          }
        }
      }
      seeds = next;
    }
    return covered;
  }

  // --- pointer ---

  /** The room under a pointer event, if any. */
  roomAt(e: { clientX: number; clientY: number }): MapRoom | undefined {
    const focus = this.focusRoom();
    if (!focus) return undefined;
    const rect = this.canvas.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) return undefined;
    const px = ((e.clientX - rect.left) * this.buffer.width) / rect.width;
    const py = ((e.clientY - rect.top) * this.buffer.height) / rect.height;
    const { X, Y } = mapPoint(this.projection(focus), px, py);
    return this.store.at(focus.section, Math.floor(X / CELL), Math.floor(Y / CELL), focus.z);
  }

  private bindPointer(doc: Document): void {
    const c = this.canvas;
    c.addEventListener("pointerdown", (e) => {
      if (e.button !== 0) return;
      this.drag = { x: e.clientX, y: e.clientY };
      c.setPointerCapture?.(e.pointerId);
      this.box.classList.add("dragging");
    });
    c.addEventListener("pointermove", (e) => {
      if (!this.drag) {
        this.hover(e);
        return;
      }
      this.tip.hidden = true;
      const k = this.pixelRatio() / this.scale;
      this.pan = { x: this.pan.x + (e.clientX - this.drag.x) * k, y: this.pan.y + (e.clientY - this.drag.y) * k };
      this.drag = { x: e.clientX, y: e.clientY };
      this.schedule();
    });
    const stop = () => {
      if (!this.drag) return;
      this.drag = null;
      this.box.classList.remove("dragging");
      this.onRelease();
    };
    c.addEventListener("pointerup", stop);
    c.addEventListener("pointercancel", stop);
    c.addEventListener("pointerleave", () => {
      this.tip.hidden = true;
    });
    c.addEventListener("dblclick", () => {
      this.pan = { x: 0, y: 0 };
      this.schedule();
    });
    c.addEventListener("contextmenu", (e) => {
      e.preventDefault();
      this.tip.hidden = true;
      this.openMenu(e.clientX, e.clientY);
    });
    doc.addEventListener(
      "pointerdown",
      (e) => {
        if (!this.menu.hidden && !this.menu.contains(e.target as Node)) this.menu.hidden = true;
      },
      true,
    );
    this.box.addEventListener("pointerleave", () => {
      this.menu.hidden = true;
    });
    this.box.addEventListener(
      "wheel",
      (e) => {
        e.preventDefault();
        this.wheel += e.deltaMode === 0 ? e.deltaY : e.deltaY * 100;
        if (Math.abs(this.wheel) >= WHEEL_STEP) {
          this.setScale(this.scale + (this.wheel < 0 ? 1 : -1));
          this.wheel = 0;
        }
      },
      { passive: false },
    );
  }

  private hover(e: PointerEvent): void {
    const room = this.roomAt(e);
    const label = room ? roomLabel(room) : "";
    if (!room || !label) {
      this.tip.hidden = true;
      return;
    }
    const doc = this.box.ownerDocument;
    const text = doc.createElement("span");
    text.textContent = label;
    this.tip.replaceChildren(text, vnumChip(doc, room.num));
    this.tip.hidden = false;
    const panel = this.box.getBoundingClientRect();
    const x = e.clientX - panel.left;
    const y = e.clientY - panel.top;
    const w = this.tip.offsetWidth;
    const h = this.tip.offsetHeight;
    const left = Math.max(INSET, Math.min(x + 10, panel.width - w - INSET));
    let top = y - 8 - h;
    if (top < INSET) top = y + 14;
    this.tip.style.left = `${left}px`;
    this.tip.style.top = `${top}px`;
  }

  private openMenu(clientX: number, clientY: number): void {
    this.menu.hidden = false;
    const panel = this.box.getBoundingClientRect();
    const w = this.menu.offsetWidth;
    const h = this.menu.offsetHeight;
    const keep = (v: number, size: number, room: number) => Math.max(INSET, Math.min(v, room - size - INSET));
    this.menu.style.left = `${keep(clientX - panel.left, w, panel.width)}px`;
    this.menu.style.top = `${keep(clientY - panel.top, h, panel.height)}px`;
  }

  private hideMenus(): void {
    this.menu.hidden = true;
    this.tip.hidden = true;
  }

  private async askReset(): Promise<void> {
    this.menu.hidden = true;
    try {
      if (await this.confirm(RESET_QUESTION, { action: "Reset map", danger: true })) this.onReset();
    } finally {
      this.onRelease();
    }
  }
}
