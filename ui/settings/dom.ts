// Small builders for the dialog's DOM: plain elements, labelled fields and choosers, each with
// a unique id so that every control has a label a screen reader can read.

let nextId = 0;

/** A page-unique id for label and description links. */
export function uid(prefix: string): string {
  nextId += 1;
  return `${prefix}-${nextId}`;
}

type Props = Record<string, unknown> & { class?: string; text?: string; dataset?: Record<string, string> };

/** An element with properties (class, text, attributes written as "aria-*" or "data-*"). */
export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  props: Props = {},
  ...children: (Node | string | null | undefined | false)[]
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === "class") node.className = String(value);
    else if (key === "text") node.textContent = String(value);
    else if (key === "dataset") Object.assign(node.dataset, value);
    else if (key.startsWith("aria-") || key.startsWith("data-") || key === "role" || key === "for" || key === "list") {
      node.setAttribute(key, value === true ? "true" : String(value));
    } else (node as unknown as Record<string, unknown>)[key] = value;
  }
  for (const child of children) if (child !== null && child !== undefined && child !== false) node.append(child);
  return node;
}

/** A `<label>` holding a checkbox and its text. */
export function checkbox(text: string, checked: boolean, onChange: (on: boolean) => void): { row: HTMLLabelElement; box: HTMLInputElement } {
  const box = el("input", { type: "checkbox", checked });
  box.addEventListener("change", () => onChange(box.checked));
  const row = el("label", { class: "check" }, box, el("span", { text }));
  return { row, box };
}

export interface Choice<T extends string> {
  value: T;
  label: string;
}

/** A `<select>` of the choices with `value` selected. */
export function chooser<T extends string>(choices: readonly Choice<T>[], value: string, onChange: (v: T) => void): HTMLSelectElement {
  const select = el("select");
  for (const c of choices) select.append(el("option", { value: c.value, text: c.label, selected: c.value === value }));
  select.value = value;
  select.addEventListener("change", () => onChange(select.value as T));
  return select;
}

/** A labelled field row: the label text above or beside the control, and an optional hint. */
export function field(label: string, control: HTMLElement, hint?: string): HTMLDivElement {
  const id = control.id || uid("f");
  control.id = id;
  const row = el("div", { class: "field" }, el("label", { for: id, text: label }), control);
  if (hint) {
    const hintId = uid("hint");
    row.append(el("div", { class: "hint", id: hintId, text: hint }));
    control.setAttribute("aria-describedby", hintId);
  }
  return row;
}

/** Everything inside `root` that takes the focus with Tab, in document order. */
export function focusables(root: HTMLElement): HTMLElement[] {
  const all = root.querySelectorAll<HTMLElement>(
    'button, input, select, textarea, [tabindex]:not([tabindex="-1"]), a[href]',
  );
  return [...all].filter((e) => {
    if ((e as HTMLButtonElement).disabled || e.tabIndex < 0) return false;
    if (e.closest("[hidden]")) return false;
    return !(e instanceof HTMLInputElement && e.type === "hidden");
  });
}
