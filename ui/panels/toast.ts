// Short messages that float over the bottom of the page and go by themselves: the outcome of
// something the player asked for outside the game (an update, a file imported or refused).

/** How long a toast stays, and how many may stand at once (the oldest goes first). */
export const TOAST_MS = 6000;
export const MAX_TOASTS = 4;

export type ToastKind = "info" | "error";

function stack(): HTMLElement {
  let el = document.getElementById("toasts");
  if (!el) {
    el = document.createElement("div");
    el.id = "toasts";
    // Announced politely by screen readers; errors interrupt (role=alert on the toast itself).
    el.setAttribute("aria-live", "polite");
    document.body.appendChild(el);
  }
  return el;
}

/** Shows `text`; a toast closes after TOAST_MS or when pressed. */
export function showToast(text: string, kind: ToastKind = "error"): HTMLElement {
  const host = stack();
  while (host.childElementCount >= MAX_TOASTS) host.firstElementChild?.remove();
  const toast = document.createElement("div");
  toast.className = `toast ${kind}`;
  toast.setAttribute("role", kind === "error" ? "alert" : "status");
  toast.textContent = text;
  const close = () => toast.remove();
  toast.addEventListener("click", close);
  setTimeout(close, TOAST_MS);
  host.appendChild(toast);
  return toast;
}
