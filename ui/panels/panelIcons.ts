// The pictures of the character pane, the room header and the fight panel, named by what they
// stand for. Each name maps to an icon of the open sets the client carries (game-icons for
// classes, attributes, item categories and slots; tabler for interface marks); their drawings
// reach the page through the build's icon assets, handed to `registerIcons`.

import type { Category } from "./items/itemTypes";
import type { ClassKey } from "./character/vocabulary";

export const CATEGORY_ICONS: Record<Category, string> = {
  weapon: "game-icons:broadsword", armor: "game-icons:checked-shield", light: "game-icons:lantern-flame",
  scroll: "game-icons:scroll-unfurled", wand: "game-icons:crystal-wand", potion: "game-icons:potion-ball",
  container: "game-icons:knapsack", drink: "game-icons:water-flask", food: "game-icons:bread",
  money: "game-icons:two-coins", key: "game-icons:key", treasure: "game-icons:cut-diamond",
  note: "game-icons:quill-ink", boat: "game-icons:sailboat", junk: "game-icons:trash-can", other: "tabler:question-mark",
};

export const CLASS_ICONS: Record<ClassKey | "unknown", string> = {
  mage: "game-icons:pointy-hat", cleric: "game-icons:holy-symbol", thief: "game-icons:robber",
  warrior: "game-icons:visored-helm", ranger: "game-icons:bow-arrow", alchemist: "game-icons:bubbling-flask",
  blacksmith: "game-icons:anvil", paladin: "game-icons:templar-shield", necromancer: "game-icons:death-skull",
  druid: "game-icons:oak-leaf", assassin: "game-icons:hooded-assassin", unknown: "tabler:question-mark",
};

export const ATTRIBUTE_ICONS: Record<string, string> = {
  str: "game-icons:biceps", int: "game-icons:brain", wis: "game-icons:owl", dex: "game-icons:feather",
  con: "game-icons:heart-plus", cha: "game-icons:smitten",
};

export const SLOT_ICONS: Record<string, string> = {
  wield: "game-icons:broadsword", dwield: "game-icons:crossed-sabres", shield: "game-icons:round-shield",
  hold: "game-icons:hand", light: "game-icons:torch", head: "game-icons:crested-helmet",
  body: "game-icons:chest-armor", about: "game-icons:cloak", arms: "game-icons:shoulder-armor",
  wrist_r: "game-icons:bracers", wrist_l: "game-icons:bracers", hands: "game-icons:gauntlet",
  waist: "game-icons:belt-armor", legs: "game-icons:leg-armor", feet: "game-icons:boots",
  neck_1: "game-icons:gem-pendant", neck_2: "game-icons:gem-pendant", ear_r: "game-icons:earrings",
  ear_l: "game-icons:earrings", finger_r: "game-icons:diamond-ring", finger_l: "game-icons:diamond-ring",
  clan: "game-icons:knight-banner",
};

export const UI_ICONS = {
  swords: "game-icons:crossed-swords",
  chevron: "tabler:chevron-right",
  lock: "tabler:lock",
  crown: "tabler:crown",
  close: "tabler:x",
  person: "tabler:user",
} as const;

/** Every icon this module may ask for, for the build's icon step. */
export function panelIconNames(): string[] {
  return [
    ...new Set([
      ...Object.values(CATEGORY_ICONS), ...Object.values(CLASS_ICONS), ...Object.values(ATTRIBUTE_ICONS),
      ...Object.values(SLOT_ICONS), ...Object.values(UI_ICONS),
    ]),
  ];
}

/** An icon's drawing: the SVG inner markup and its view box. */
export interface IconBody {
  body: string;
  viewBox: string;
}

const bodies = new Map<string, IconBody>();
const templates = new Map<string, SVGSVGElement>();

export function registerIcons(icons: Record<string, IconBody>): void {
  for (const [name, body] of Object.entries(icons)) bodies.set(name, body);
  templates.clear();
}

/**
 * A fresh SVG of the named icon (an empty one when the drawing is unknown, so a row keeps its
 * layout). Built once per name and cloned: rows are rendered by the hundred.
 */
export function iconSvg(name: string, className = "icon"): SVGSVGElement {
  let template = templates.get(name);
  if (!template) {
    template = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    const icon = bodies.get(name);
    template.setAttribute("viewBox", icon?.viewBox ?? "0 0 24 24");
    template.setAttribute("aria-hidden", "true");
    if (icon) template.innerHTML = icon.body;
    templates.set(name, template);
  }
  const svg = template.cloneNode(true) as SVGSVGElement;
  svg.setAttribute("class", className);
  return svg;
}
