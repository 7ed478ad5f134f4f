// One item row of the inventory or equipment: icon by category, name, vnum chip, count and
// flag tags, the type or slot line with the container's state, and the level requirement.

import { CATEGORY_ICONS, iconUrl } from "../panelIcons";
import { type Category, CATEGORY_HUE, categoryOf, flagTag, typeLabel } from "./itemTypes";

type Item = Record<string, unknown>;

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

export function span(className: string, text?: string): HTMLSpanElement {
  const s = document.createElement("span");
  s.className = className;
  if (text !== undefined) s.textContent = text;
  return s;
}

/** "#3101", shown only while the page has the class `show-vnums`; none for a non-numeric vnum. */
export function vnumChip(vnum: unknown): HTMLElement | null {
  if (typeof vnum !== "number" || !Number.isFinite(vnum)) return null;
  const chip = span("vnum-chip", `#${vnum}`);
  chip.title = `vnum ${vnum}`;
  return chip;
}

export function itemCount(item: Item): number {
  return num(item.count) ?? 1;
}

/** Seen, and holding contents or closed: the row can unfold (or shows a padlock). */
export function isContainer(item: Item): boolean {
  return item.unseen !== true && (Array.isArray(item.contents) || item.closed === true);
}

/** "trancado", "fechado", or what the container holds; empty for other items. */
export function containerState(item: Item): string {
  if (item.locked === true) return "trancado";
  if (item.closed === true) return "fechado";
  if (!Array.isArray(item.contents)) return "";
  let n = 0;
  for (const inner of item.contents) n += typeof inner === "object" && inner !== null ? itemCount(inner as Item) : 1;
  return n === 0 ? "vazio" : n === 1 ? "1 item" : `${n} itens`;
}

/** The right-hand requirement: the minimum level (and remort) once identified, else what is missing. */
export function requirement(item: Item): { text: string; unmet: boolean } | null {
  const id = typeof item.id === "object" && item.id !== null ? (item.id as Item) : null;
  if (id) {
    const remort = num(id.remort) ?? 0;
    return { text: `${num(id.level) ?? "?"}${remort > 0 ? ` R${remort}` : ""}`, unmet: false };
  }
  const needRemort = num(item.needremort) ?? 0;
  if (needRemort > 0) return { text: `+${needRemort}R`, unmet: true };
  const needLevel = num(item.needlevel) ?? 0;
  if (needLevel > 0) return { text: `+${needLevel}L`, unmet: true };
  return item.unseen === true ? null : { text: "?", unmet: false };
}

let categoryRules: HTMLStyleElement | null = null;

/**
 * Each category's hue and picture as one page rule, so an icon is a single bare element whose
 * picture is its ::before: an inventory builds hundreds of them.
 */
function installCategoryRules(): void {
  if (categoryRules?.isConnected) return;
  categoryRules = document.createElement("style");
  categoryRules.textContent = (Object.keys(CATEGORY_ICONS) as Category[])
    .map((c) => {
      const hue = CATEGORY_HUE[c];
      return `.item-icon.cat-${c}{--icon:url(${iconUrl(CATEGORY_ICONS[c])})${hue === null ? "" : `;--hue:${hue}`}}`;
    })
    .join("\n");
  document.head.appendChild(categoryRules);
}

/** The category icon in its tinted square. */
export function categoryIcon(item: Item): HTMLElement {
  installCategoryRules();
  const category = categoryOf(item);
  const icon = document.createElement("span");
  icon.className = CATEGORY_HUE[category] === null ? `item-icon cat-${category} plain` : `item-icon cat-${category}`;
  return icon;
}

let rowTemplate: HTMLElement | null = null;

/** The row skeleton, cloned per row: cheaper than building each node of hundreds of rows. */
function skeleton(): HTMLElement {
  if (!rowTemplate) {
    rowTemplate = document.createElement("div");
    rowTemplate.className = "item-row";
    const main = span("item-main");
    const line = span("item-line");
    line.appendChild(span("item-name"));
    main.appendChild(line);
    rowTemplate.append(span("item-ctl"), main);
  }
  return rowTemplate.cloneNode(true) as HTMLElement;
}

/** Builds a row; `label` replaces the type on the second line (the slot of a worn item). */
export function itemRow(item: Item, label?: string): HTMLElement {
  const row = skeleton();
  if (item.unseen === true) row.classList.add("unseen");
  const main = row.lastChild as HTMLElement;
  const first = main.firstChild as HTMLElement;
  (first.firstChild as HTMLElement).textContent = typeof item.name === "string" ? item.name : "?";
  const chip = vnumChip(item.vnum);
  if (chip) first.appendChild(chip);
  const count = itemCount(item);
  if (count > 1) first.appendChild(span("tag count", `x${count}`));
  if (Array.isArray(item.flags)) for (const f of item.flags) if (typeof f === "string") first.appendChild(span("tag flag", flagTag(f)));
  const kind = label ?? typeLabel(item.type);
  if (label !== undefined || (typeof item.type === "string" && item.type !== "")) {
    const state = containerState(item);
    main.appendChild(span("item-sub", state ? `${kind} · ${state}` : kind));
  }
  row.insertBefore(categoryIcon(item), main);
  const req = requirement(item);
  if (req) {
    const r = span(req.unmet ? "item-req unmet" : "item-req", req.text);
    if (!req.unmet && req.text !== "?") r.title = "Nível mínimo";
    row.appendChild(r);
  }
  return row;
}
