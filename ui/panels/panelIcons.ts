// The pictures of the character pane, the room header and the fight panel, named by what they
// stand for (panelIcons.json). Each is an icon of the open sets the client carries (game-icons
// for classes, attributes, item categories and slots; tabler for interface marks), copied into
// the page's assets at build time and drawn as a CSS mask, so it takes the element's colour.

import table from "./panelIcons.json";
import type { Category } from "./items/itemTypes";
import type { ClassKey } from "./character/vocabulary";

export const CATEGORY_ICONS = table.categories as Record<Category, string>;
export const CLASS_ICONS = table.classes as Record<ClassKey | "unknown", string>;
export const ATTRIBUTE_ICONS: Record<string, string> = table.attributes;
export const SLOT_ICONS: Record<string, string> = table.slots;
export const UI_ICONS = table.ui as { swords: string; chevron: string; lock: string; crown: string; close: string; person: string };

/** Where the build puts an icon: "game-icons:key" in icons/game/, "tabler:x" in icons/. */
export function iconUrl(name: string): string {
  const [set, icon] = name.split(":");
  return set === "game-icons" ? `icons/game/${icon}.svg` : `icons/${icon}.svg`;
}

const templates = new Map<string, HTMLElement>();

/**
 * An element showing the named icon. Built once per name and cloned: rows are rendered by the
 * hundred. The icon's set is a class too (`game` icons are filled, `tabler` ones are lines).
 */
export function iconSvg(name: string, className = "icon"): HTMLElement {
  let template = templates.get(name);
  if (!template) {
    template = document.createElement("span");
    template.setAttribute("aria-hidden", "true");
    if (name !== "") template.style.setProperty("--icon", `url(${iconUrl(name)})`);
    templates.set(name, template);
  }
  const el = template.cloneNode(false) as HTMLElement;
  el.className = `${className} picon`;
  return el;
}
