// The inventory and equipment tabs: rows in the game's order, containers that unfold, the
// purse and load, the worn slots in their sections, and the action menu of each row whose
// commands name exactly that item.

import type { MenuAction } from "../ItemMenu";
import { iconSvg, SLOT_ICONS, UI_ICONS } from "../panelIcons";
import { ptNumber } from "../character/vocabulary";
import { bareKeyword, itemKeyword } from "./keyword";
import { containerKey, type OpenContainers } from "./openContainers";
import { isContainer, itemCount, itemRow, span, vnumChip } from "./itemRow";
import type { ItemSheet } from "./ItemSheet";
import { SLOT_SECTIONS, typeAction } from "./itemTypes";

type Item = Record<string, unknown>;

export interface ItemListContext {
  status: Item | null;
  stats: Item | null;
  veldrane: boolean;
  /** Whose open containers apply: the character's name in lower case, or empty. */
  owner: string;
  open: OpenContainers;
  sheet: ItemSheet;
  /** Opens the action menu at the pointer. */
  menu(x: number, y: number, title: Node[], actions: MenuAction[]): void;
  /** A container was folded or unfolded: render again. */
  changed(): void;
}

/** What pressing a row or its unfold button does; the list's one set of listeners looks here. */
const rowMenus = new WeakMap<HTMLElement, (x: number, y: number) => void>();
const unfolders = new WeakMap<HTMLElement, () => void>();

/** The click listener of a list body: unfold buttons first, then a row's menu at the pointer. */
export function listClick(e: MouseEvent): void {
  const target = e.target as Element | null;
  const button = target?.closest<HTMLElement>("button.unfold");
  const unfold = button ? unfolders.get(button) : undefined;
  if (unfold) return unfold();
  const row = target?.closest<HTMLElement>(".item-row.actionable");
  const open = row ? rowMenus.get(row) : undefined;
  if (open) open(e.clientX, e.clientY);
}

/** Enter or Space on a focused row opens its menu below the icon. */
export function listKey(e: KeyboardEvent): void {
  if (e.key !== "Enter" && e.key !== " ") return;
  const row = e.target as HTMLElement;
  const open = row.classList?.contains("item-row") ? rowMenus.get(row) : undefined;
  if (!open) return;
  e.preventDefault();
  const r = row.getBoundingClientRect();
  open(r.left + 24, r.bottom);
}

const objects = (v: unknown): Item[] => (Array.isArray(v) ? v.filter((x): x is Item => typeof x === "object" && x !== null && !Array.isArray(x)) : []);

function div(className: string, text?: string): HTMLDivElement {
  const d = document.createElement("div");
  d.className = className;
  if (text !== undefined) d.textContent = text;
  return d;
}

/** The menu's title: the item's name (or keyword) and its vnum chip. */
function menuTitle(item: Item, keyword: string): Node[] {
  const nodes: Node[] = [document.createTextNode(typeof item.name === "string" ? item.name : keyword)];
  const chip = vnumChip(item.vnum);
  if (chip) nodes.push(document.createTextNode(" "), chip);
  return nodes;
}

/** What a carried item offers; drop protection asks for "certeza!" before losing a bound item or a bag. */
export function inventoryActions(item: Item, k: string, status: Item | null): MenuAction[] {
  const actions: MenuAction[] = [];
  const use = typeAction(item);
  if (use) actions.push({ label: use[0], command: `${use[1]} ${k}` });
  actions.push({ label: "Examine", command: `examine ${k}` });
  const engraved = item.engraved === true;
  const protect = status?.dropprotection !== false && (engraved || isContainer(item));
  const name = typeof item.name === "string" ? item.name : k;
  if (protect) {
    const n = `${name} ${engraved ? "is engraved" : "is a container"}`;
    actions.push({ label: "Drop", command: `drop ${k} certeza!`, separated: true, sure: `${n}. To drop it, type certeza!` });
    if (!engraved) {
      actions.push({ label: "Donate", command: `donate ${k} certeza!`, sure: `${n}. To donate it (it leaves your inventory), type certeza!` });
    }
    actions.push({ label: "Junk", command: `junk ${k} certeza!`, danger: true, sure: `${n}. To junk it (it will be destroyed), type certeza!` });
  } else {
    actions.push({ label: "Drop", command: `drop ${k}`, separated: true });
    if (!engraved) actions.push({ label: "Donate", command: `donate ${k}`, confirm: `Donate ${name}? It leaves your inventory.` });
    actions.push({ label: "Junk", command: `junk ${k}`, danger: true, confirm: `Junk ${name}? It will be destroyed.` });
  }
  return actions;
}

export function wornActions(k: string): MenuAction[] {
  return [
    { label: "Remove", command: `remove ${k}` },
    { label: "Examine", command: `examine ${k}` },
  ];
}

/** Taking something out of a carried container `c`. */
export function takeOutActions(item: Item, k: string, c: string): MenuAction[] {
  const actions: MenuAction[] = [{ label: "Take out", command: `get ${k} ${c}` }];
  const count = itemCount(item);
  if (count > 1) actions.push({ label: `Take out all ${count}`, command: `get all.${bareKeyword(k)} ${c}` });
  return actions;
}

interface Where {
  /** The list the item is in, for its keyword. */
  list: Item[];
  /** The container key prefix of this list ("inv", "eq.wield", or the enclosing container's key). */
  prefix: string;
  /** The card's scope. */
  scope: string;
  /** The actions of an item in this list, given its keyword; none for no menu. */
  actions: ((item: Item, k: string) => MenuAction[]) | null;
  /** Whether the contents of containers here may be taken out. */
  takeOut: boolean;
}

function appendItem(ctx: ItemListContext, parent: HTMLElement, item: Item, where: Where, label?: string): void {
  const row = itemRow(item, label);
  parent.appendChild(row);
  ctx.sheet.attach(row, item, where.scope);
  const k = itemKeyword(item, where.list);
  if (k !== null && where.actions) {
    const actions = where.actions;
    row.classList.add("actionable");
    row.tabIndex = 0;
    rowMenus.set(row, (x, y) => ctx.menu(x, y, menuTitle(item, k), actions(item, k)));
  }
  if (!isContainer(item)) return;
  const key = containerKey(where.prefix, item, where.list);
  const ctl = row.firstElementChild as HTMLElement;
  if (item.closed === true) {
    const lock = iconSvg(UI_ICONS.lock, "icon lock");
    ctl.appendChild(lock);
    ctl.title = item.locked === true ? "Trancado" : "Fechado";
    return;
  }
  const opened = ctx.open.isOpen(ctx.owner, key);
  const button = document.createElement("button");
  button.type = "button";
  button.className = opened ? "unfold open" : "unfold";
  button.title = opened ? "Collapse" : "Show what's inside";
  button.setAttribute("aria-expanded", String(opened));
  button.appendChild(iconSvg(UI_ICONS.chevron));
  unfolders.set(button, () => {
    ctx.open.toggle(ctx.owner, key);
    ctx.changed();
  });
  ctl.appendChild(button);
  if (!opened) return;
  const block = div("item-contents");
  const contents = objects(item.contents);
  if (contents.length === 0) block.appendChild(div("item-empty", "Vazio."));
  const c = k;
  const inner: Where = {
    list: contents,
    prefix: key,
    scope: key,
    actions: where.takeOut && c !== null ? (it, ik) => takeOutActions(it, ik, c) : null,
    takeOut: where.takeOut,
  };
  for (const content of contents) appendItem(ctx, block, content, inner);
  parent.appendChild(block);
}

function purse(ctx: ItemListContext, body: HTMLElement): void {
  const { status, stats } = ctx;
  if (!status && !stats) return;
  const box = div("purse");
  const coin = (label: string, value: unknown) => {
    const c = div("coin");
    c.append(span("coin-label", label), span("coin-value", ptNumber(value)));
    box.appendChild(c);
  };
  if (ctx.veldrane) {
    if (status) {
      coin("Ouro", status.gold);
      coin("Banco", status.bank);
    }
    if (stats) {
      const weight = typeof stats.weight === "number" ? stats.weight : 0;
      const max = typeof stats.maxweight === "number" ? stats.maxweight : 0;
      const fraction = max === 0 ? 0 : Math.min(1, weight / max);
      const load = div(fraction >= 0.9 ? "load heavy" : "load");
      const track = div("load-track");
      const fill = div("load-fill");
      fill.style.width = `${fraction * 100}%`;
      track.appendChild(fill);
      load.append(span("coin-label", "Peso"), track, span("load-text", `${ptNumber(stats.weight)} / ${ptNumber(stats.maxweight)} kg`));
      box.appendChild(load);
    }
  } else if (status && ("gold" in status || "bank" in status)) {
    coin("Gold", status.gold);
    coin("Bank", status.bank);
  }
  if (box.childElementCount > 0) body.appendChild(box);
}

export function renderInventory(ctx: ItemListContext, body: HTMLElement, inv: Item[]): void {
  ctx.sheet.beginRedraw();
  if (inv.length === 0) body.appendChild(div("pane-empty", "Você não está carregando nada."));
  const list = div("item-list");
  const where: Where = {
    list: inv,
    prefix: "inv",
    scope: "inv",
    actions: (item, k) => inventoryActions(item, k, ctx.status),
    takeOut: true,
  };
  for (const item of inv) appendItem(ctx, list, item, where);
  body.appendChild(list);
  purse(ctx, body);
  ctx.sheet.endRedraw();
}

export function renderEquipment(ctx: ItemListContext, body: HTMLElement, eq: Item[]): void {
  ctx.sheet.beginRedraw();
  if (eq.length === 0) {
    body.appendChild(div("pane-empty", ctx.veldrane ? "Você não está usando nada." : "Nothing worn."));
  } else if (ctx.veldrane) {
    for (const section of SLOT_SECTIONS) {
      const box = div("item-section");
      for (const [slot, label] of section.slots) {
        const item = eq.find((i) => i.slot === slot);
        if (!item) continue;
        const where: Where = { list: eq, prefix: `eq.${slot}`, scope: "eq", actions: (_i, k) => wornActions(k), takeOut: false };
        const before = box.childElementCount;
        appendItem(ctx, box, item, where, label);
        const row = box.children[before] as HTMLElement;
        row.querySelector(".item-sub")?.prepend(iconSvg(SLOT_ICONS[slot] ?? "", "icon slot"));
      }
      if (box.childElementCount === 0) continue;
      body.append(div("pane-heading", section.title), box);
    }
  } else {
    const list = div("item-list generic");
    for (const item of eq) {
      const row = itemRow(item);
      row.querySelector(".item-sub")?.remove();
      row.querySelector(".item-name")?.before(span("slot-prefix", typeof item.slot === "string" ? item.slot : "?"));
      list.appendChild(row);
      ctx.sheet.attach(row, item, "eq");
    }
    body.appendChild(list);
  }
  ctx.sheet.endRedraw();
}
