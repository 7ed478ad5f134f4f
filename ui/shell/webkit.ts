// Desktop transport: WebKitGTK's script message handler "veldrane" out, and
// window.__veldrane.deliver(<message literal>) in.

import type { IncomingMessage, OutgoingMessage, Transport } from "./wire";

interface WebKitHost {
  webkit?: { messageHandlers?: { veldrane?: { postMessage(message: unknown): void } } };
  __veldrane_label?: string;
}

export function hasWebKitHandler(win: object): boolean {
  return !!(win as WebKitHost).webkit?.messageHandlers?.veldrane;
}

export class WebKitTransport implements Transport {
  readonly knownLabel: string | null;

  constructor(private readonly win: object) {
    this.knownLabel = (win as WebKitHost).__veldrane_label ?? null;
  }

  send(message: OutgoingMessage): void {
    // postMessage serialises plain values only; a JSON round trip turns channels into their
    // {"__channel": n} form and drops functions and undefined.
    const plain: unknown = JSON.parse(JSON.stringify(message));
    (this.win as WebKitHost).webkit!.messageHandlers!.veldrane!.postMessage(plain);
  }
}

/** Installs window.__veldrane.deliver for the core to call. */
export function installDeliver(win: object, deliver: (message: IncomingMessage) => void): void {
  (win as { __veldrane?: unknown }).__veldrane = {
    deliver: (message: IncomingMessage | string) =>
      deliver(typeof message === "string" ? (JSON.parse(message) as IncomingMessage) : message),
  };
}
