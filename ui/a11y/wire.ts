// Connects the screen reader's regions to the window: whether the desktop runs assistive
// technology, the read-back keys, and the names of the status bar's badges.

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
