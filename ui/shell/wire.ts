// The message shapes of the page <-> core protocol, shared by both transports.

/** A message the page sends: a command, or a call on its own window. */
export type OutgoingMessage =
  | { id: number; cmd: string; args: unknown }
  | { id: number; win: string; args: unknown };

/** A message the core delivers to the page. */
export type IncomingMessage =
  | { id: number; ok: unknown }
  | { id: number; err: string }
  | { id: number; bytes: string }
  | { channel: number; message: unknown }
  | { event: string; payload: unknown }
  | { hello: { label: string } };

/** Carries page messages to the core and hands core messages to `deliver`. */
export interface Transport {
  /** Sends one message; messages reach the core in the order they were sent. */
  send(message: OutgoingMessage): void;
  /** The window label when the transport knows it without asking, else null. */
  readonly knownLabel: string | null;
}

/** Decodes the base64 of a binary reply into a fresh ArrayBuffer. */
export function base64ToArrayBuffer(text: string): ArrayBuffer {
  const raw = atob(text);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
  return out.buffer;
}
