// The strip above the command line: hit points, mana and movement as bars, any further vital
// the game reports, level and remort chips, the experience bar and, for administrators, a row
// of chips for the game's administration (body switching, snooping, invisibility, OLC,
// prayers, nohassle, system log, uptime), each with the game command it sends.

import { frames } from "../frames";
import { ItemMenu, type MenuAction } from "../ItemMenu";
import { isObject, type Obj } from "../../controller/gmcpValues";
import {
  ADMIN_LEVEL,
  barText,
  duration,
  extraBar,
  extraVitals,
  fraction,
  invisMenu,
  invisName,
  MAIN_BARS,
  numberField,
  prayerKey,
  prayersMenu,
  rememberedSyslog,
  rememberSyslog,
  syslogCommand,
  syslogName,
  unsavedMenu,
  waitingPrayers,
  XP_FILL,
  XP_REMORT_FILL,
  xpBar,
  type BarSpec,
} from "./vitalsModel";

/** Uptime and prayer ages are refreshed this often while administration data exists. */
const TICK_MS = 30_000;
/** Bars that change again sooner than this jump instead of sliding: a slide that never ends
 * keeps the compositor drawing every frame for nothing anyone can follow. */
const STEADY_MS = 250;

export interface VitalsActions {
  /** Send a game command now (the controller sends only when connected). */
  command(text: string): void;
  /** Put a text into the command line. */
  insert(text: string): void;
  /** Give the focus back to the command line. */
  focusInput(): void;
}

interface Bar {
  el: HTMLElement;
  track: HTMLElement;
  fill: HTMLElement;
  value: HTMLElement;
  /** What was last written to the fill (the browser hands back its own spelling of it). */
  shift?: string;
  background?: string;
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, cls: string, text?: string): HTMLElementTagNameMap[K] {
  const e = document.createElement(tag);
  e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

function lineIcon(name: string): HTMLElement {
  const i = el("span", `line-icon i-${name}`);
  i.setAttribute("aria-hidden", "true");
  return i;
}

function makeBar(spec: BarSpec): Bar {
  const root = el("div", `vbar vbar-${spec.vital}`);
  root.dataset.vital = spec.vital;
  const label = el("span", "vbar-label", spec.label);
  const track = el("div", "vbar-track");
  const fill = el("div", "vbar-fill");
  fill.style.background = spec.fill;
  track.appendChild(fill);
  const value = el("span", "vbar-value");
  root.append(label, track, value);
  return { el: root, track, fill, value };
}

// The bars change with every prompt, many times a second in a fight or a flood: each write
// below happens only when the value differs, and the fill moves by a transform (the track
// clips it), which the compositor animates without laying out the page again.
function setBar(bar: Bar, f: number, text: string): void {
  const shift = `translateX(${(f * 100 - 100).toFixed(2)}%)`;
  if (bar.shift !== shift) bar.fill.style.transform = bar.shift = shift;
  if (bar.value.textContent !== text) bar.value.textContent = text;
  show(bar.value, text !== "");
}

function show(e: HTMLElement, on: boolean): void {
  if (e.hidden === on) e.hidden = !on;
}

function setText(e: HTMLElement, text: string): void {
  if (e.textContent !== text) e.textContent = text;
}

/** The page's local storage, or null where the page may not use it. */
function pageStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export class VitalsBar {
  readonly el: HTMLElement;
  values: Record<string, number> = {};
  status: Obj | null = null;
  admin: Obj | null = null;
  readonly dismissed = new Set<string>();
  clockOffset = 0;
  private ticker: ReturnType<typeof setInterval> | null = null;
  private visible = false;
  private lastRender = -Infinity;
  private readonly row: HTMLElement;
  private readonly bars: Bar[];
  readonly extras = new Map<string, Bar>();
  private readonly xp: Bar;
  private readonly chips: HTMLElement;
  private readonly level: HTMLElement;
  private readonly remort: HTMLElement;
  private readonly invis: HTMLButtonElement;
  private readonly adminRow: HTMLElement;
  private readonly adminChips: Record<string, HTMLElement> = {};
  readonly menu: ItemMenu;

  constructor(
    root: HTMLElement,
    private readonly actions: VitalsActions,
    private readonly storage: Storage | null = pageStorage(),
    private readonly clock: () => number = () => Date.now(),
  ) {
    this.el = root;
    this.el.classList.add("vitals");
    this.el.hidden = true;
    this.row = el("div", "vitals-row");
    this.bars = MAIN_BARS.map(makeBar);
    this.xp = makeBar({ vital: "xp", max: "", label: "Xp", fill: XP_FILL });
    this.xp.el.hidden = true;
    this.chips = el("div", "vchips");
    this.level = el("span", "vchip vchip-level");
    this.level.title = "Nível";
    this.remort = el("span", "vchip vchip-remort");
    this.remort.title = "Remort";
    this.invis = el("button", "vchip vchip-invis");
    this.invis.type = "button";
    this.invis.title = "Invisibility level";
    this.invis.addEventListener("click", () => this.openInvisMenu());
    this.chips.append(this.level, this.remort, this.invis);
    this.chips.hidden = true;
    this.row.append(...this.bars.map((b) => b.el), this.xp.el, this.chips);
    this.adminRow = el("div", "admin-row");
    this.adminRow.hidden = true;
    this.buildAdminChips();
    this.el.replaceChildren(this.row, this.adminRow);
    this.menu = new ItemMenu(actions, "admin-menu");
  }

  /** Merges the numeric fields of a `Char.Vitals` object. */
  update(vitals: unknown): void {
    if (!isObject(vitals)) return;
    for (const [k, v] of Object.entries(vitals)) if (typeof v === "number" && Number.isFinite(v)) this.values[k] = v;
    this.schedule();
  }

  setStatus(status: unknown): void {
    if (!isObject(status)) return;
    this.status = status;
    this.schedule();
  }

  setAdmin(admin: unknown): void {
    if (!isObject(admin)) return;
    this.admin = admin;
    const boot = numberField(admin, "boot");
    const uptime = numberField(admin, "uptime");
    if (boot !== undefined && uptime !== undefined) this.clockOffset = boot + uptime - this.clock() / 1000;
    const listed = new Set(Array.isArray(admin.prayers) ? admin.prayers.filter(isObject).map(prayerKey) : []);
    for (const key of [...this.dismissed]) if (!listed.has(key)) this.dismissed.delete(key);
    const syslog = numberField(admin, "syslog");
    if (syslog !== undefined && syslog > 0) rememberSyslog(this.characterName(), syslog, this.storage);
    this.ticker ??= setInterval(() => this.schedule(), TICK_MS);
    this.schedule();
  }

  setVisible(on: boolean): void {
    this.visible = on;
    this.schedule();
  }

  /** The hit-point bar's track, or null while the bar is hidden (floaters rise from it). */
  hpTrack(): HTMLElement | null {
    const hp = this.bars[0]!;
    return this.el.hidden || hp.el.hidden ? null : hp.track;
  }

  clear(): void {
    this.values = {};
    this.status = null;
    this.admin = null;
    if (this.ticker !== null) clearInterval(this.ticker);
    this.ticker = null;
    this.menu.close();
    for (const bar of this.extras.values()) bar.el.remove();
    this.extras.clear();
    frames.cancel(this);
    this.el.hidden = true;
    this.chips.hidden = true;
    this.adminRow.hidden = true;
    this.xp.el.hidden = true;
  }

  /** The game server's clock, in seconds. */
  serverNow(): number {
    return this.clock() / 1000 + this.clockOffset;
  }

  private schedule(): void {
    frames.request(this, () => this.render());
  }

  private characterName(): string | null {
    return typeof this.status?.name === "string" ? this.status.name : null;
  }

  private adminMode(): boolean {
    return this.admin !== null && (numberField(this.status, "level") ?? 0) >= ADMIN_LEVEL;
  }

  /** Applies everything to the DOM; the page calls it once per frame after changes. */
  render(): void {
    frames.cancel(this);
    const v = this.values;
    show(this.el, this.visible && v.hp !== undefined);
    if (this.el.hidden) return;
    const now = this.clock();
    this.el.classList.toggle("rapid", now - this.lastRender < STEADY_MS);
    this.lastRender = now;

    const adminMode = this.adminMode();
    const switched = adminMode && Boolean(this.admin?.switched);
    const barsShown = !adminMode || switched;

    MAIN_BARS.forEach((spec, i) => {
      const bar = this.bars[i]!;
      show(bar.el, barsShown);
      setBar(bar, fraction(v[spec.vital], v[spec.max]), barText(v[spec.vital], v[spec.max]));
    });
    for (const vital of extraVitals(v)) {
      let bar = this.extras.get(vital);
      if (!bar) {
        bar = makeBar(extraBar(vital));
        this.extras.set(vital, bar);
        this.row.insertBefore(bar.el, this.xp.el);
      }
      show(bar.el, barsShown);
      setBar(bar, fraction(v[vital], v[`max${vital}`]), barText(v[vital], v[`max${vital}`]));
    }
    this.renderXp(barsShown);
    this.renderChips(adminMode, switched);
    this.renderAdmin(adminMode, switched);
    // An administrator in its own body has no bars: the invisibility chip leads the admin row
    // instead of taking a row of its own.
    if (barsShown && this.invis.parentElement !== this.chips) this.chips.appendChild(this.invis);
    else if (!barsShown && this.invis.parentElement !== this.adminRow) this.adminRow.prepend(this.invis);
    show(this.row, barsShown || (!this.chips.hidden && [...this.chips.children].some((c) => !(c as HTMLElement).hidden)));
  }

  private renderXp(barsShown: boolean): void {
    const xp = xpBar(this.status);
    show(this.xp.el, barsShown && xp.shown);
    if (!xp.shown) return;
    setBar(this.xp, xp.fraction, xp.text);
    const fill = xp.canRemort ? XP_REMORT_FILL : XP_FILL;
    if (this.xp.background !== fill) this.xp.fill.style.background = this.xp.background = fill;
    this.xp.el.classList.toggle("can-remort", xp.canRemort);
    if (this.xp.el.title !== xp.title) this.xp.el.title = xp.title;
  }

  private renderChips(adminMode: boolean, switched: boolean): void {
    const status = this.status;
    const level = numberField(status, "level");
    const hasLevel = status !== null && status.level !== undefined && status.level !== null;
    show(this.chips, hasLevel && !switched);
    if (this.chips.hidden) return;
    setText(this.level, `L${level ?? "?"}`);
    show(this.level, level === undefined || level < ADMIN_LEVEL);
    setText(this.remort, `R${numberField(status, "remort") ?? 0}`);
    show(this.remort, !this.level.hidden && status!.remort !== undefined);
    show(this.invis, adminMode);
    if (adminMode) {
      const current = numberField(this.admin, "invis") ?? 0;
      this.invis.replaceChildren(lineIcon("eye"), document.createTextNode(`Invisibility: ${invisName(current, level)}`));
    }
  }

  private buildAdminChips(): void {
    const chip = (key: string, icon: string, title?: string, click?: () => void): HTMLElement => {
      const c = click ? el("button", `achip achip-${key}`) : el("span", `achip achip-${key}`);
      if (c instanceof HTMLButtonElement) c.type = "button";
      if (title) c.title = title;
      c.appendChild(lineIcon(icon));
      c.appendChild(el("span", "achip-text"));
      if (click) c.addEventListener("click", click);
      this.adminChips[key] = c;
      this.adminRow.appendChild(c);
      return c;
    };
    const withAction = (key: string, icon: string, label: string, command: string) => {
      const c = chip(key, icon);
      c.classList.add("warn");
      const b = el("button", "achip-action", label);
      b.type = "button";
      b.addEventListener("click", () => this.actions.command(command));
      c.appendChild(b);
    };
    withAction("switched", "user-check", "Return", "retornar");
    withAction("snooping", "eye", "Stop", "espiar");
    chip("editing", "pencil");
    chip("unsaved", "device-floppy", "OLC changes not saved yet (copyover and shutdown save them)", () => this.openUnsavedMenu());
    chip("prayers", "pray", "Prayers waiting for an answer", () => this.openPrayersMenu());
    chip("nohassle", "shield-check", "Nohassle: aggressive mobs leave you alone", () => this.actions.command("sembriga"));
    chip("syslog", "file-text", undefined, () => this.toggleSyslog());
    chip("uptime", "clock");
  }

  private setChip(key: string, shown: boolean, text = ""): HTMLElement {
    const c = this.adminChips[key]!;
    show(c, shown);
    setText(c.querySelector<HTMLElement>(".achip-text")!, text);
    return c;
  }

  private renderAdmin(adminMode: boolean, switched: boolean): void {
    show(this.adminRow, adminMode);
    if (!adminMode) return;
    const a = this.admin!;
    const named = (v: unknown, label: string) => (typeof v === "string" && v !== "" ? `${label}: ${v}` : label);
    this.setChip("switched", Boolean(a.switched), named(a.switched, "Switch"));
    const rest = !switched;
    this.setChip("snooping", rest && Boolean(a.snooping), named(a.snooping, "Snoop"));
    this.setChip("editing", rest && Boolean(a.editing), `Editing: ${typeof a.editing === "string" ? a.editing : "?"}`);
    const unsaved = Array.isArray(a.unsaved) ? a.unsaved : [];
    this.setChip("unsaved", rest && unsaved.length > 0, `Unsaved: ${unsaved.length}`).classList.add("warn");
    const prayers = waitingPrayers(a, this.dismissed);
    this.setChip("prayers", rest, `Pray: ${prayers.length}`).classList.toggle("warn", prayers.length > 0);
    this.setChip("nohassle", rest, "Nohassle").classList.toggle("on", Boolean(a.nohassle));
    const syslog = numberField(a, "syslog") ?? 0;
    const sys = this.setChip("syslog", rest, "Syslog");
    sys.classList.toggle("good", syslog > 0);
    sys.title = `Syslog: ${syslogName(syslog)} (click to turn ${syslog > 0 ? "off" : "on"})`;
    const boot = numberField(a, "boot");
    const up = this.setChip("uptime", rest && boot !== undefined, boot === undefined ? "" : `Uptime: ${duration(this.serverNow() - boot)}`);
    if (boot !== undefined) up.title = `Game started ${new Date(boot * 1000).toLocaleString()}`;
  }

  private openMenu(anchor: HTMLElement, title: string, actions: MenuAction[]): void {
    this.menu.openAbove(anchor, title, actions);
  }

  private openInvisMenu(): void {
    const own = numberField(this.status, "level") ?? ADMIN_LEVEL;
    this.openMenu(this.invis, "Invisibility level", invisMenu(own, numberField(this.admin, "invis") ?? 0));
  }

  private openUnsavedMenu(): void {
    const list = Array.isArray(this.admin?.unsaved) ? this.admin!.unsaved : [];
    this.openMenu(this.adminChips.unsaved!, "Not saved yet: click one to save it", unsavedMenu(list));
  }

  private openPrayersMenu(): void {
    const prayers = waitingPrayers(this.admin, this.dismissed);
    const { title, actions } = prayersMenu(prayers, this.serverNow(), () => {
      for (const p of prayers) this.dismissed.add(prayerKey(p));
      this.schedule();
    });
    this.openMenu(this.adminChips.prayers!, title, actions);
  }

  private toggleSyslog(): void {
    const current = numberField(this.admin, "syslog") ?? 0;
    this.actions.command(syslogCommand(current, rememberedSyslog(this.characterName(), this.storage)));
  }
}
