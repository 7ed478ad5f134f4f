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
    // The message goes as its JSON text, which turns channels into their {"__channel": n} form
    // and drops functions and undefined. The core reads it as written; a posted object would be
    // copied and written out again by WebKit, at a cost for a large map and in an order of its
    // own, which keeps a map from being stored as the page sent it.
    (this.win as WebKitHost).webkit!.messageHandlers!.veldrane!.postMessage(JSON.stringify(message));
  }
}

/** Where the page pulls its connections' event batches from (same origin as the page). */
export const EVENTS_URL = "veldrane://app/__events";

/**
 * Installs window.__veldrane for the core to call: `deliver` takes one message, `pull` tells
 * the page that event batches wait. The page then fetches batches until it gets an empty one;
 * each fetch tells the core the previous batch has been handled.
 */
export function installDeliver(
  win: object,
  deliver: (message: IncomingMessage) => void,
  onBatch?: (batch: ArrayBuffer) => void,
  fetchBatch: () => Promise<ArrayBuffer> = () => fetch(EVENTS_URL, { cache: "no-store" }).then((r) => r.arrayBuffer()),
): void {
  let pulling = false;
  let again = false;
  const pull = async (): Promise<void> => {
    if (pulling) {
      again = true;
      return;
    }
    pulling = true;
    try {
      do {
        again = false;
        for (;;) {
          const batch = await fetchBatch();
          if (batch.byteLength === 0) break;
          try {
            onBatch?.(batch);
          } catch (error) {
            console.error("the core sent a batch the page cannot read", error);
          }
        }
      } while (again);
    } catch (error) {
      console.error("pulling events from the core failed", error);
    } finally {
      pulling = false;
    }
  };
  (win as { __veldrane?: unknown }).__veldrane = {
    deliver: (message: IncomingMessage | string) =>
      deliver(typeof message === "string" ? (JSON.parse(message) as IncomingMessage) : message),
    pull: () => void pull(),
  };
  // Whatever was posted before the page was ready waits for a first pull.
  if (onBatch) void pull();
}
