// What an engine decided for one line, one typed command or one timer firing. The controller
// carries it out; the engines never act themselves.

import type { StyledRun, TextStyle } from "../../terminal/types";
import type { SendTo, SoundKind, TriggerSetItem } from "./triggerSet";

export type { StyledRun };

/** Style of one run as the terminal view holds it: colours 0xRRGGBB, absent = default. */
export type RunStyle = TextStyle;

export interface SendAction {
  to: SendTo;
  text: string;
  item: TriggerSetItem;
}

export interface SoundAction {
  sound: Exclude<SoundKind, "none">;
  file: string;
  inactiveOnly: boolean;
}

export interface ActionResult {
  omit: boolean;
  /** The restyled runs of the line, or null when no trigger restyled it. */
  runs: StyledRun[] | null;
  sends: SendAction[];
  sounds: SoundAction[];
  flash: boolean;
  fired: TriggerSetItem[];
}

export function emptyResult(): ActionResult {
  return { omit: false, runs: null, sends: [], sounds: [], flash: false, fired: [] };
}
