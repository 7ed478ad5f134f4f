// Browser transport (veldrane-serve): one WebSocket to /ws with the page's token. Text frames
// carry the same message objects as the desktop transport; binary frames carry batches of
// connection events, which the page acknowledges once handled so that the core reads on.

import { ackFrame } from "./eventFrame";
import type { IncomingMessage, OutgoingMessage, Transport } from "./wire";

/** The socket address for a page served at `href`, carrying the page's token. */
export function socketUrl(href: string): string {
  const page = new URL(href);
  const token = page.searchParams.get("token") ?? "";
  const scheme = page.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${page.host}/ws?token=${encodeURIComponent(token)}`;
}

/** Handled batches are acknowledged in sums of at least this many bytes: each send costs the
 * page a round through the browser, and the core reads on as long as no more than its low-water
 * mark (256 KiB) is unacknowledged, which this stays under. */
export const ACK_EVERY_BYTES = 128 * 1024;

export class BrowserTransport implements Transport {
  readonly knownLabel = null;
  private readonly socket: WebSocket;
  // Messages sent before the socket opened, in order.
  private queue: string[] | null = [];
  /** Bytes of handled batches not yet acknowledged. */
  private unacknowledged = 0;

  constructor(
    url: string,
    onMessage: (message: IncomingMessage) => void,
    onClosed: (reason: string) => void,
    onBatch: (batch: ArrayBuffer) => void = () => {},
  ) {
    this.socket = new WebSocket(url);
    this.socket.binaryType = "arraybuffer";
    this.socket.addEventListener("open", () => {
      const queued = this.queue ?? [];
      this.queue = null;
      for (const text of queued) this.socket.send(text);
    });
    this.socket.addEventListener("message", (event) => {
      if (event.data instanceof ArrayBuffer) {
        try {
          onBatch(event.data);
        } catch (error) {
          console.error("the core sent a batch the page cannot read", error);
        }
        // Acknowledged even when unreadable: the core must not wait for it forever.
        this.unacknowledged += event.data.byteLength;
        if (this.unacknowledged >= ACK_EVERY_BYTES && this.socket.readyState === WebSocket.OPEN) {
          this.socket.send(ackFrame(this.unacknowledged));
          this.unacknowledged = 0;
        }
        return;
      }
      if (typeof event.data !== "string") return;
      let message: IncomingMessage;
      try {
        message = JSON.parse(event.data) as IncomingMessage;
      } catch {
        console.error("the core sent a message that is not JSON");
        return;
      }
      onMessage(message);
    });
    this.socket.addEventListener("close", () => {
      this.queue = null;
      onClosed("the connection to the core was closed");
    });
  }

  send(message: OutgoingMessage): void {
    const text = JSON.stringify(message);
    if (this.queue) this.queue.push(text);
    else if (this.socket.readyState === WebSocket.OPEN) this.socket.send(text);
    else throw new Error("the connection to the core is closed");
  }
}
