// What a key press means while a macro row waits for its key, and which saved keys became
// unusable after the walking keys changed.

import { keyLabel, keyString, reservedReason, type KeyPress } from "../controller/keys";
import type { WalkKeys } from "./settings";

const MODIFIER_CODES = new Set([
  "ControlLeft", "ControlRight", "AltLeft", "AltRight", "ShiftLeft", "ShiftRight",
  "MetaLeft", "MetaRight", "OSLeft", "OSRight",
]);

export type CaptureOutcome =
  | { kind: "cancel" }
  /** A lone modifier: keep waiting for the key it goes with. */
  | { kind: "wait" }
  | { kind: "error"; message: string }
  | { kind: "take"; key: string };

export interface CaptureContext {
  walkKeys: WalkKeys;
  mac: boolean;
  layout?: ReadonlyMap<string, string>;
  /** Keys of the other macro rows. */
  otherKeys: readonly string[];
}

export function capturePress(press: KeyPress, ctx: CaptureContext): CaptureOutcome {
  const modified = press.ctrlKey || press.altKey || press.shiftKey || press.metaKey;
  if (press.code === "Escape" && !modified) return { kind: "cancel" };
  const key = keyString(press, ctx.mac);
  if (key === null) {
    return MODIFIER_CODES.has(press.code) ? { kind: "wait" } : { kind: "error", message: "That key can't be used." };
  }
  const label = keyLabel(key, ctx.mac, ctx.layout);
  const reason = reservedReason(key, ctx.walkKeys, ctx.mac);
  if (reason) return { kind: "error", message: `${label} is taken: ${reason}.` };
  if (ctx.otherKeys.includes(key)) return { kind: "error", message: `${label} already runs another macro.` };
  return { kind: "take", key };
}

/** The message for a saved key that the walking keys now take, or null when it is still free. */
export function recheckKey(key: string, ctx: Omit<CaptureContext, "otherKeys">): string | null {
  if (!key) return null;
  const reason = reservedReason(key, ctx.walkKeys, ctx.mac);
  return reason ? `${keyLabel(key, ctx.mac, ctx.layout)} is taken: ${reason}. Pick another key.` : null;
}
