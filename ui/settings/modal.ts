// Showing an element as a real modal dialog: the rest of the page goes inert, Tab and Shift+Tab
// cycle inside it, and Escape asks to cancel unless a control inside handled the key first.

import { focusables } from "./dom";

export interface ModalHandle {
  close(): void;
}

export function showModal(dialog: HTMLDialogElement, onEscape: () => void): ModalHandle {
  const before = document.activeElement as HTMLElement | null;
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape" && !e.defaultPrevented) {
      e.preventDefault();
      onEscape();
      return;
    }
    if (e.key !== "Tab" || e.defaultPrevented) return;
    const list = focusables(dialog);
    if (list.length === 0) return;
    const first = list[0];
    const last = list[list.length - 1];
    const active = document.activeElement;
    if (e.shiftKey && (active === first || !dialog.contains(active))) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (active === last || !dialog.contains(active))) {
      e.preventDefault();
      first.focus();
    }
  };
  // The browser's own Escape handling closes a modal dialog by itself; ours decides instead.
  const onCancel = (e: Event) => {
    e.preventDefault();
    onEscape();
  };
  dialog.addEventListener("keydown", onKey);
  dialog.addEventListener("cancel", onCancel);
  if (typeof dialog.showModal === "function") {
    try {
      dialog.showModal();
    } catch {
      dialog.setAttribute("open", "");
    }
  } else dialog.setAttribute("open", "");
  return {
    close() {
      dialog.removeEventListener("keydown", onKey);
      dialog.removeEventListener("cancel", onCancel);
      if (typeof dialog.close === "function" && dialog.open) dialog.close();
      dialog.removeAttribute("open");
      if (before?.isConnected) before.focus();
    },
  };
}
