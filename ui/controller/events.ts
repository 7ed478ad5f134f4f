// The messages of a connection's event channel and the output events they carry, as the core
// writes them.

import type { TextStyle } from "../terminal/types";

export type { StyledRun, TextStyle } from "../terminal/types";

/** One output event: `t` is its kind, `sink` is "main" or "comm" (channel talk). */
export interface OutputEvent {
  sink: string;
  channel?: string;
  t: string;
  text?: string;
  style?: TextStyle;
  masked?: boolean;
  package?: string;
  data?: unknown;
  compressed?: boolean;
  gmcp?: boolean;
  parts?: { text: string; strong: boolean }[];
  [key: string]: unknown;
}

export type ConnEvent =
  | { kind: "connecting" }
  | { kind: "connected" }
  | { kind: "events"; events: OutputEvent[] }
  | { kind: "disconnected"; reason?: string | null };
