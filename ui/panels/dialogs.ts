// The two modal confirmations that menu actions may ask for: a plain question, and one the
// player answers by typing a word (for what cannot be undone). Both resolve to whether the
// player went ahead; Escape, Cancel and a press on the backdrop count as no.

/** The word typed to be sure. */
export const SURE_WORD = "certeza!";

export interface ConfirmOptions {
  /** The action button's text. */
  action: string;
  /** Danger styling for the action button (else primary). */
  danger?: boolean;
}

function button(text: string, cls: string): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = cls;
  b.textContent = text;
  return b;
}

/**
 * Shows a modal with the question, what `build` adds (it returns the element to focus first, or
 * null for Cancel) and the two buttons; resolves true when the action is taken.
 */
function modal(
  question: string,
  options: ConfirmOptions,
  build: (card: HTMLElement, accept: () => void, action: HTMLButtonElement) => HTMLElement | null,
): Promise<boolean> {
  return new Promise((resolve) => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const backdrop = document.createElement("div");
    backdrop.className = "modal confirm-backdrop";
    const card = document.createElement("div");
    card.className = "confirm";
    card.setAttribute("role", "dialog");
    card.setAttribute("aria-modal", "true");
    const text = document.createElement("p");
    text.textContent = question;
    card.appendChild(text);
    const cancel = button("Cancel", "confirm-cancel");
    const action = button(options.action, options.danger ? "confirm-action danger" : "confirm-action primary");
    let done = false;
    const finish = (ok: boolean) => {
      if (done) return;
      done = true;
      backdrop.remove();
      document.removeEventListener("keydown", onKey, true);
      // Back where the player was (the command line, normally): a refused action changes nothing.
      previous?.focus();
      resolve(ok);
    };
    const accept = () => {
      if (!action.disabled) finish(true);
    };
    const first = build(card, accept, action);
    const row = document.createElement("div");
    row.className = "confirm-buttons";
    row.append(cancel, action);
    card.appendChild(row);
    backdrop.appendChild(card);
    cancel.addEventListener("click", () => finish(false));
    action.addEventListener("click", accept);
    backdrop.addEventListener("mousedown", (e) => {
      if (e.target === backdrop) finish(false);
    });
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        finish(false);
      } else if (e.key === "Tab") {
        // Keep the focus inside the dialog.
        const stops = [...card.querySelectorAll<HTMLElement>("input, button:not(:disabled)")];
        const i = stops.indexOf(document.activeElement as HTMLElement);
        e.preventDefault();
        stops[(i + (e.shiftKey ? stops.length - 1 : 1)) % stops.length]?.focus();
      }
    };
    document.addEventListener("keydown", onKey, true);
    document.body.appendChild(backdrop);
    (first ?? cancel).focus();
  });
}

/** A plain question; the focus starts on Cancel so Enter alone never confirms. */
export function confirmDialog(question: string, options: ConfirmOptions): Promise<boolean> {
  return modal(question, options, () => null);
}

/**
 * A question answered by typing `word` (case and surrounding blanks ignored); the action button
 * is enabled only while the field holds it, and Enter in the field then accepts.
 */
export function sureDialog(question: string, options: ConfirmOptions, word = SURE_WORD): Promise<boolean> {
  return modal(question, options, (card, accept, action) => {
    const field = document.createElement("input");
    field.type = "text";
    field.className = "confirm-word";
    field.placeholder = word;
    field.spellcheck = false;
    field.autocomplete = "off";
    const matches = () => field.value.trim().toLowerCase() === word.toLowerCase();
    action.disabled = true;
    field.addEventListener("input", () => {
      action.disabled = !matches();
    });
    field.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        e.preventDefault();
        if (matches()) accept();
      }
    });
    card.appendChild(field);
    return field;
  });
}
