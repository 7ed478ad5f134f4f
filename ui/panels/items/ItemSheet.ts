// The item card: everything the game told about an item, shown beside its row while the
// pointer rests on it. It never takes pointer input, and it follows its item across re-renders
// of the list (a new inventory arrives every time anything moves).

import { ptNumber } from "../character/vocabulary";
import { foldType, typeLabel } from "./itemTypes";
import { vnumChip } from "./itemRow";

/** The pointer must rest this long on a row before the card shows. */
export const CARD_DELAY_MS = 280;
const GAP_PX = 10;
const EDGE_PX = 8;
const ABOVE_PX = 6;

type Item = Record<string, unknown>;

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const chipText = (v: unknown) => String(v).toLowerCase().replace(/_/g, " ");

function identity(scope: string, item: Item): string {
  const where = typeof item.slot === "string" ? item.slot : String(list(item.at)[0] ?? "");
  return `${scope}|${String(item.vnum ?? "")}|${String(item.name ?? "")}|${where}`;
}

function el(tag: string, className: string, text?: string): HTMLElement {
  const e = document.createElement(tag);
  e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

export class ItemSheet {
  readonly el: HTMLElement;
  private shownId: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private rows = new Map<string, { row: HTMLElement; item: Item }>();
  private ids = new WeakMap<HTMLElement, string>();
  private redrawing = false;

  constructor(parent: HTMLElement = document.body) {
    this.el = el("div", "item-card");
    this.el.hidden = true;
    this.el.setAttribute("role", "tooltip");
    parent.appendChild(this.el);
    window.addEventListener("blur", () => this.hide());
  }

  get shown(): boolean {
    return !this.el.hidden;
  }

  /** Lets `row` show the card of `item`; `scope` tells apart equal items in different lists. */
  attach(row: HTMLElement, item: Item, scope: string): void {
    if (item.unseen === true) return;
    const id = identity(scope, item);
    this.rows.set(id, { row, item });
    this.ids.set(row, id);
  }

  /**
   * The pointer entered `row` (the list delegates its pointer events here: rows come by the
   * hundred). Leaving or pressing a row goes to `hide`.
   */
  enter(row: HTMLElement): void {
    const id = this.ids.get(row);
    this.cancel();
    if (id === undefined) return this.hide();
    if (this.shown) this.show(id);
    else this.timer = setTimeout(() => this.show(id), CARD_DELAY_MS);
  }

  hide(): void {
    this.cancel();
    this.shownId = null;
    this.el.hidden = true;
  }

  /** The list is about to be rebuilt: the rows attached so far are gone. */
  beginRedraw(): void {
    this.rows = new Map();
    this.redrawing = true;
  }

  /** The list was rebuilt: a shown card moves to its item's new row, or hides without one. */
  endRedraw(): void {
    this.redrawing = false;
    const id = this.shownId;
    if (id === null) return;
    requestAnimationFrame(() => {
      if (this.shownId !== id || this.redrawing) return;
      if (this.rows.has(id)) this.show(id);
      else this.hide();
    });
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private show(id: string): void {
    this.timer = null;
    const entry = this.rows.get(id);
    if (!entry || !entry.row.isConnected) return this.hide();
    this.shownId = id;
    fillCard(this.el, entry.item);
    this.el.hidden = false;
    this.place(entry.row.getBoundingClientRect());
  }

  private place(row: DOMRect): void {
    const w = this.el.offsetWidth;
    const h = this.el.offsetHeight;
    const left = row.left - GAP_PX - w >= EDGE_PX ? row.left - GAP_PX - w : row.right + GAP_PX;
    const x = Math.max(EDGE_PX, Math.min(left, window.innerWidth - EDGE_PX - w));
    const y = Math.max(EDGE_PX, Math.min(row.top - ABOVE_PX, window.innerHeight - EDGE_PX - h));
    this.el.style.left = `${Math.round(x)}px`;
    this.el.style.top = `${Math.round(y)}px`;
  }
}

const plural = (n: number, word: string) => `${n} more ${word}${n > 1 ? "s" : ""}`;

/** Fills the card with the item's name, type, and what identifying it told. */
export function fillCard(card: HTMLElement, item: Item): void {
  card.replaceChildren();
  const head = el("div", "item-card-name", typeof item.name === "string" ? item.name : "?");
  const chip = vnumChip(item.vnum);
  if (chip) head.append(" ", chip);
  card.appendChild(head);
  const sub = [typeLabel(item.type), typeof item.keyword === "string" ? `“${item.keyword}”` : ""].filter((s) => s !== "");
  if (sub.length > 0) card.appendChild(el("div", "item-card-sub", sub.join(" · ")));

  const needLevel = num(item.needlevel) ?? 0;
  const needRemort = num(item.needremort) ?? 0;
  const id = typeof item.id === "object" && item.id !== null ? (item.id as Item) : null;
  if (!id) {
    card.appendChild(el("p", "item-card-note", "Not identified yet: cast identify on it, or ask the wiseman."));
    if (needRemort > 0) card.appendChild(el("p", "item-card-need", `Needs ${plural(needRemort, "remort")} than you have.`));
    else if (needLevel > 0) card.appendChild(el("p", "item-card-need", `Needs ${plural(needLevel, "level")} than you have.`));
    return;
  }
  const table = el("div", "item-card-table");
  const row = (label: string, value: string | undefined, unmet = false) => {
    if (value === undefined) return;
    table.append(el("span", "item-card-label", label), el("span", unmet ? "item-card-value unmet" : "item-card-value", value));
  };
  const n = (v: unknown) => (num(v) === undefined ? undefined : ptNumber(v));
  row("Nível mín.", n(id.level), needLevel > 0);
  row("Remort mín.", n(id.remort), needRemort > 0);
  row("Peso", num(id.weight) === undefined ? undefined : `${ptNumber(id.weight)} kg`);
  row("Valor", n(id.cost));
  const damage = typeof id.damage === "object" && id.damage !== null ? (id.damage as Item) : null;
  if (damage) {
    row("Dano", num(damage.dice) !== undefined && num(damage.sides) !== undefined ? `${ptNumber(damage.dice)}d${ptNumber(damage.sides)}` : undefined);
    row("Dano médio", n(damage.avg));
  }
  row("Armadura", n(id.ac));
  row("Capacidade", num(id.capacity) === undefined ? undefined : `${ptNumber(id.capacity)} kg`);
  const charges = typeof id.charges === "object" && id.charges !== null ? (id.charges as Item) : null;
  if (charges) row("Cargas", `${ptNumber(charges.left)} / ${ptNumber(charges.max)}`);
  if (table.childElementCount > 0) card.appendChild(table);

  const section = (title: string, chips: HTMLElement[]) => {
    if (chips.length === 0) return;
    const box = el("div", "item-card-section");
    box.append(el("div", "item-card-heading", title), ...chips);
    card.appendChild(box);
  };
  section(
    "Afeta",
    list(id.applies).flatMap((a) => {
      if (typeof a !== "object" || a === null) return [];
      const { apply, modifier } = a as Item;
      const m = num(modifier) ?? 0;
      const lowerIsBetter = /^(ARMADURA|SAVING_)/.test(foldType(apply));
      const good = lowerIsBetter ? m < 0 : m > 0;
      return [el("span", good ? "chip good" : "chip", `${chipText(apply)} ${m > 0 ? "+" : ""}${ptNumber(m)}`)];
    }),
  );
  const chips = (v: unknown, mark?: (t: string) => string) =>
    list(v).map((t) => el("span", mark ? `chip ${mark(String(t))}`.trim() : "chip", chipText(t)));
  section("Invoca", chips(id.spells));
  section("Pode ser usado em", chips(id.wear));
  section("Habilidades", chips(id.abilities));
  section("O item é", chips(id.extra, (t) => (foldType(t).startsWith("ANTI") ? "restriction" : "")));
  section("Pode paralisar", chips(id.paralyzes));
}
