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
  // A chat pop-up names the label its owner sends to.
  const label = page.searchParams.get("label");
  const wanted = label ? `&label=${encodeURIComponent(label)}` : "";
  return `${scheme}//${page.host}/ws?token=${encodeURIComponent(token)}${wanted}`;
}

/** Handled batches are acknowledged in sums of at least this many bytes: each send costs the
 * page a round through the browser, and the core reads on as long as no more than its low-water
 * mark (256 KiB) is unacknowledged, which this stays under. */
export const ACK_EVERY_BYTES = 128 * 1024;

/** Received frames are handled for at most about this long before the page yields to input and
 * painting. The browser may hand a page a backlog of frames in one go; handling it all at once
 * would leave a key typed meanwhile waiting for the whole backlog. */
export const HANDLE_SLICE_MS = 8;

export class BrowserTransport implements Transport {
  readonly knownLabel = null;
  private readonly socket: WebSocket;
  // Messages sent before the socket opened, in order.
  private queue: string[] | null = [];
  /** Bytes of handled batches not yet acknowledged. */
  private unacknowledged = 0;
  /** Frames received and not yet handled, in order; text and binary frames share it so that a
   * channel's JSON messages stay in order with its events. */
  private readonly inbox: (string | ArrayBuffer)[] = [];
  private handling = false;
  private readonly turn = typeof MessageChannel === "undefined" ? null : new MessageChannel();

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
    const handle = (data: string | ArrayBuffer): void => {
      if (data instanceof ArrayBuffer) {
        try {
          onBatch(data);
        } catch (error) {
          console.error("the core sent a batch the page cannot read", error);
        }
        // Acknowledged even when unreadable: the core must not wait for it forever.
        this.unacknowledged += data.byteLength;
        if (this.unacknowledged >= ACK_EVERY_BYTES && this.socket.readyState === WebSocket.OPEN) {
          this.socket.send(ackFrame(this.unacknowledged));
          this.unacknowledged = 0;
        }
        return;
      }
      let message: IncomingMessage;
      try {
        message = JSON.parse(data) as IncomingMessage;
      } catch {
        console.error("the core sent a message that is not JSON");
        return;
      }
      onMessage(message);
    };
    const handleSlice = (): void => {
      const until = performance.now() + HANDLE_SLICE_MS;
      do handle(this.inbox.shift()!);
      while (this.inbox.length > 0 && performance.now() < until);
      if (this.inbox.length > 0 && this.turn) this.turn.port2.postMessage(null);
      else this.handling = false;
    };
    if (this.turn) this.turn.port1.onmessage = handleSlice;
    this.socket.addEventListener("message", (event) => {
      const data = event.data as unknown;
      if (!(data instanceof ArrayBuffer) && typeof data !== "string") return;
      // Without a way to yield (no MessageChannel) every frame is handled as it comes.
      if (!this.turn) return handle(data);
      this.inbox.push(data);
      if (this.handling) return;
      this.handling = true;
      handleSlice();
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
