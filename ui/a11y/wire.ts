// Connects the screen reader's regions to the window: whether the desktop runs assistive
// technology, the read-back keys, F6 between the parts of the window, and the names of the
// status bar's badges.

import { readBackKey, readerWanted, type ScreenReader } from "./ScreenReader";
import type { Settings } from "../settings/settings";

export interface ReaderHost {
  reader: ScreenReader;
  desktopReader: boolean;
  settings: Settings;
  displayed: Settings | null;
}

type Invoke = <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export function wireReader(host: ReaderHost, invoke: Invoke, target: Window = window): void {
  // Asked once at start; a page without the command (or a browser) counts as none running.
  invoke<unknown>("assistive_technology")
    .then((active) => {
      host.desktopReader = active === true;
      host.reader.setEnabled(readerWanted((host.displayed ?? host.settings).screenReader, host.desktopReader));
    })
    .catch(() => undefined);
  target.addEventListener("keydown", (e) => {
    if (e.key === "F6" && !e.ctrlKey && !e.altKey && !e.metaKey && !e.defaultPrevented) {
      // Tab completes words on the command line, so F6 is the way out of it and back.
      if (moveRegion(target.document, e.shiftKey ? -1 : 1)) e.preventDefault();
      return;
    }
    const n = readBackKey(e);
    if (n === null || e.defaultPrevented || !host.reader.on) return;
    e.preventDefault();
    if (!e.repeat) host.reader.readBack(n);
  });
}

const BADGE_NAMES: Record<string, string> = {
  Veldranal: "Veldranal mode: the game's panels are on",
  MCCP: "MCCP: the connection is compressed",
  GMCP: "GMCP: the game sends its data",
};

/** The spoken name of a status bar badge. */
export function badgeName(label: string): string {
  return BADGE_NAMES[label] ?? label;
}

/** The parts of the window F6 moves between, in order. */
export const REGIONS = ["#command", "#sidebar", "#status-bar"];

const FOCUSABLE = "button, select, input, textarea, a[href], [tabindex]:not([tabindex='-1']), [contenteditable='true'], [contenteditable='plaintext-only']";

function firstFocusable(region: Element): HTMLElement | null {
  const candidates = region.matches(FOCUSABLE) ? [region] : [...region.querySelectorAll(FOCUSABLE)];
  for (const el of candidates) {
    const h = el as HTMLElement;
    if (h.closest("[hidden]") || (h as HTMLButtonElement).disabled) continue;
    const visible = (h as HTMLElement & { checkVisibility?: () => boolean }).checkVisibility?.() ?? true;
    if (!visible) continue;
    return h;
  }
  return null;
}

/** Focuses the first control of the next (or previous) part of the window that has one. */
export function moveRegion(doc: Document, step: 1 | -1): boolean {
  const regions = REGIONS.map((sel) => doc.querySelector(sel)).filter((r): r is Element => r !== null);
  if (regions.length === 0) return false;
  const active = doc.activeElement;
  let at = regions.findIndex((r) => active !== null && r.contains(active));
  if (at < 0) at = step === 1 ? -1 : 0;
  for (let i = 1; i <= regions.length; i++) {
    const region = regions[(at + step * i + regions.length * 2) % regions.length]!;
    const el = firstFocusable(region);
    if (el && el !== active) {
      el.focus();
      return true;
    }
  }
  return false;
}
