// Browser transport (veldrane-serve): one WebSocket to /ws with the page's token, text frames
// carrying the same message objects as the desktop transport.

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

export class BrowserTransport implements Transport {
  readonly knownLabel = null;
  private readonly socket: WebSocket;
  // Messages sent before the socket opened, in order.
  private queue: string[] | null = [];

  constructor(
    url: string,
    onMessage: (message: IncomingMessage) => void,
    onClosed: (reason: string) => void,
  ) {
    this.socket = new WebSocket(url);
    this.socket.addEventListener("open", () => {
      const queued = this.queue ?? [];
      this.queue = null;
      for (const text of queued) this.socket.send(text);
    });
    this.socket.addEventListener("message", (event) => {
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
