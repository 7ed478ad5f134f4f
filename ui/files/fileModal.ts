// The small modal dialogs of importing and exporting. Each is its own <dialog> shown over
// whatever is open (the settings dialog is itself modal), keeps the keyboard focus inside,
// treats Escape and every other way of closing as Cancel, and is labelled by its heading.

let nextId = 0;

export interface FileModal<T> {
  dialog: HTMLDialogElement;
  body: HTMLElement;
  heading: HTMLElement;
  action: HTMLButtonElement;
  cancel: HTMLButtonElement;
  /** Resolves the dialog with a value (null = cancelled) and removes it. */
  finish(value: T | null): void;
  result: Promise<T | null>;
}

export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  cls?: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>("input, select, button, textarea, [tabindex]")].filter(
    (e) => !(e as HTMLInputElement).disabled && !e.hidden && !e.closest("[hidden]") && e.tabIndex >= 0,
  );
}

/** Builds the frame; the caller fills `body`, then calls `open()` with what `Import`/`Export` yields. */
export function fileModal<T>(headingText: string, actionText: string, onAction: () => T): FileModal<T> & { open(first?: HTMLElement | null): Promise<T | null> } {
  const id = `file-modal-${++nextId}`;
  const dialog = el("dialog", "file-modal");
  dialog.setAttribute("aria-labelledby", `${id}-heading`);
  dialog.setAttribute("aria-modal", "true");
  const heading = el("h2", "file-modal-heading", headingText);
  heading.id = `${id}-heading`;
  const body = el("div", "file-modal-body");
  const buttons = el("div", "confirm-buttons");
  const cancel = el("button", "confirm-cancel", "Cancel");
  cancel.type = "button";
  const action = el("button", "confirm-action primary", actionText);
  action.type = "button";
  buttons.append(cancel, action);
  dialog.append(heading, body, buttons);

  let resolve!: (v: T | null) => void;
  const result = new Promise<T | null>((r) => (resolve = r));
  const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  let done = false;
  const finish = (value: T | null) => {
    if (done) return;
    done = true;
    dialog.removeEventListener("keydown", onKey);
    if (typeof dialog.close === "function" && dialog.open) dialog.close();
    dialog.remove();
    // The menu item that opened the dialog has gone; its menu button stands in for it.
    const gone = previous?.closest<HTMLElement>("[hidden]");
    const back = gone?.id ? document.querySelector<HTMLElement>(`[aria-controls="${CSS.escape(gone.id)}"]`) : previous;
    if (back?.isConnected) back.focus();
    resolve(value);
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      finish(null);
    } else if (e.key === "Tab") {
      const stops = focusables(dialog);
      if (!stops.length) return;
      const i = stops.indexOf(document.activeElement as HTMLElement);
      e.preventDefault();
      const next = i < 0 ? (e.shiftKey ? stops.length - 1 : 0) : (i + (e.shiftKey ? stops.length - 1 : 1)) % stops.length;
      stops[next].focus();
    }
  };
  dialog.addEventListener("keydown", onKey);
  // Closing by the browser's own means (Escape on a modal <dialog>) is a Cancel too.
  dialog.addEventListener("cancel", (e) => {
    e.preventDefault();
    finish(null);
  });
  dialog.addEventListener("close", () => finish(null));
  cancel.addEventListener("click", () => finish(null));
  action.addEventListener("click", () => {
    if (!action.disabled) finish(onAction());
  });
  const open = (first?: HTMLElement | null) => {
    document.body.appendChild(dialog);
    if (typeof dialog.showModal === "function") {
      try {
        dialog.showModal();
      } catch {
        dialog.setAttribute("open", "");
      }
    } else dialog.setAttribute("open", "");
    (first ?? action).focus();
    return result;
  };
  return { dialog, body, heading, action, cancel, finish, result, open };
}

/** A checkbox with its label and an optional hint under it, the hint tied to the box. */
export function checkRow(label: string, hint?: string, checked = true): { row: HTMLElement; box: HTMLInputElement } {
  const row = el("div", "file-modal-check");
  const box = el("input");
  box.type = "checkbox";
  box.checked = checked;
  box.id = `file-modal-box-${++nextId}`;
  const lab = el("label", undefined, label);
  lab.htmlFor = box.id;
  row.append(box, lab);
  if (hint) {
    const h = el("div", "file-modal-hint", hint);
    h.id = `${box.id}-hint`;
    box.setAttribute("aria-describedby", h.id);
    row.appendChild(h);
  }
  return { row, box };
}

/** A labelled <select> with the given options. */
export function selectRow(label: string, options: readonly [string, string][], value: string): { row: HTMLElement; select: HTMLSelectElement } {
  const row = el("div", "file-modal-field");
  const select = el("select");
  select.id = `file-modal-select-${++nextId}`;
  for (const [v, text] of options) {
    const o = el("option", undefined, text);
    o.value = v;
    select.appendChild(o);
  }
  select.value = value;
  const lab = el("label", undefined, label);
  lab.htmlFor = select.id;
  row.append(lab, select);
  return { row, select };
}
