// The colour chooser of the trigger form: a swatch, the sixteen named colours, an entry for
// "none" and, where allowed, any other colour from the system's colour box.

import { el, uid } from "./dom";

export const NAMED_COLOURS: readonly [string, number][] = [
  ["Black", 0x000000],
  ["Red", 0xc00000],
  ["Green", 0x00c000],
  ["Yellow", 0xc0c000],
  ["Blue", 0x0000c0],
  ["Magenta", 0xc000c0],
  ["Cyan", 0x00c0c0],
  ["White", 0xc0c0c0],
  ["Gray", 0x808080],
  ["Bright red", 0xff0000],
  ["Bright green", 0x00ff00],
  ["Bright yellow", 0xffff00],
  ["Bright blue", 0x0000ff],
  ["Bright magenta", 0xff00ff],
  ["Bright cyan", 0x00ffff],
  ["Bright white", 0xffffff],
];

export const hexOf = (colour: number): string => `#${colour.toString(16).padStart(6, "0")}`;

export interface ColourPickerOptions {
  label: string;
  /** What the empty choice is called ("Any", "Unchanged"). */
  none: string;
  value: number | null;
  custom: boolean;
  /** Prefix of the controls' accessible names, e.g. "Only in color". */
  group: string;
  onChange(value: number | null): void;
}

const OTHER = "other";
const CUSTOM = "custom";

export function colourPicker(o: ColourPickerOptions): HTMLElement {
  const id = uid("colour");
  const swatch = el("span", { class: "swatch", "aria-hidden": "true" });
  const select = el("select", { id, "aria-label": `${o.group}: ${o.label}` });
  const box = el("input", { type: "color", "aria-label": `${o.group}: ${o.label}, other color`, hidden: true });
  let value = o.value;

  const fill = () => {
    select.replaceChildren(el("option", { value: "", text: o.none }));
    for (const [name, colour] of NAMED_COLOURS) select.append(el("option", { value: String(colour), text: name }));
    const named = value === null || NAMED_COLOURS.some(([, c]) => c === value);
    if (!named && value !== null) select.append(el("option", { value: CUSTOM, text: `Other (${hexOf(value)})` }));
    if (o.custom) select.append(el("option", { value: OTHER, text: "Other…" }));
    select.value = value === null ? "" : named ? String(value) : CUSTOM;
    swatch.classList.toggle("none", value === null);
    swatch.style.background = value === null ? "" : hexOf(value);
    if (value !== null) box.value = hexOf(value);
  };
  const set = (v: number | null) => {
    value = v;
    o.onChange(v);
    fill();
  };

  select.addEventListener("change", () => {
    if (select.value === OTHER) {
      box.hidden = false;
      box.focus();
      set(parseInt(box.value.slice(1), 16) || 0);
      return;
    }
    if (select.value === CUSTOM) return;
    box.hidden = true;
    set(select.value === "" ? null : Number(select.value));
  });
  box.addEventListener("input", () => set(parseInt(box.value.slice(1), 16)));
  fill();
  return el("div", { class: "colour-picker" }, el("label", { for: id, text: o.label }), swatch, select, box);
}
