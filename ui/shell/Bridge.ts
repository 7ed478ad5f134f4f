// The page's end of the command table: numbered requests, their replies, channel messages and
// named events, over whichever transport the page runs on.

import { deliverToChannel } from "./Channel";
import { decodeBatch } from "./eventFrame";
import { base64ToArrayBuffer, type IncomingMessage, type Transport } from "./wire";

type Pending = { resolve: (value: unknown) => void; reject: (error: string) => void };
type Listener = (payload: unknown) => void;

/** The named event the core sends when the user asks to close the window. */
export const CLOSE_REQUESTED = "close-requested";

/** The page's own event when the transport to the core is gone for good; the payload is the reason. */
export const CORE_LOST = "core-lost";

export class Bridge {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly listeners = new Map<string, Set<Listener>>();
  private label: string | null;
  private closePrevented = false;
  private lost = false;

  constructor(private readonly transport: Transport) {
    this.label = transport.knownLabel;
  }

  /** Calls a command; resolves with its JSON reply (an ArrayBuffer for bytes), rejects with
   * the core's error text. */
  invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.request<T>((id) => ({ id, cmd, args }));
  }

  /** Calls an operation on the page's own window; see the window call table. */
  windowCall<T = unknown>(win: string, args: Record<string, unknown> = {}): Promise<T> {
    if (win === "label" && this.label !== null) return Promise.resolve(this.label as T);
    return this.request<T>((id) => ({ id, win, args }));
  }

  /** Subscribes to a named event; returns the function that unsubscribes. */
  listen(event: string, callback: Listener): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(callback);
    return () => set.delete(callback);
  }

  /** Keeps the window open: only effective when called while a close request is being
   * handled, because the core decides in the same turn. */
  preventClose(): void {
    this.closePrevented = true;
  }

  /** Rejects every outstanding request, e.g. when the transport is gone. */
  failAll(reason: string): void {
    const waiting = [...this.pending.values()];
    this.pending.clear();
    for (const p of waiting) p.reject(reason);
  }

  /** The transport is gone: every waiting request fails and the page is told once. */
  lose(reason: string): void {
    this.failAll(reason);
    if (this.lost) return;
    this.lost = true;
    this.dispatchEvent(CORE_LOST, reason);
  }

  /** Handles one message from the core. */
  deliver(message: IncomingMessage): void {
    if ("hello" in message) {
      this.label = message.hello.label;
    } else if ("channel" in message) {
      deliverToChannel(message.channel, message.message);
    } else if ("event" in message) {
      this.dispatchEvent(message.event, message.payload);
    } else if ("id" in message) {
      const p = this.pending.get(message.id);
      if (!p) return;
      this.pending.delete(message.id);
      if ("err" in message) p.reject(message.err);
      else if ("bytes" in message) p.resolve(base64ToArrayBuffer(message.bytes));
      else p.resolve(message.ok);
    }
  }

  /** Handles one binary batch of messages and channel events from the core, in order. */
  deliverBatch(buffer: ArrayBuffer): void {
    decodeBatch(buffer, {
      message: (json) => this.deliver(JSON.parse(json) as IncomingMessage),
      events: (channel, events) => deliverToChannel(channel, { kind: "events", events }),
    });
  }

  private request<T>(build: (id: number) => Parameters<Transport["send"]>[0]): Promise<T> {
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      try {
        this.transport.send(build(id));
      } catch (error) {
        this.pending.delete(id);
        reject(error instanceof Error ? error.message : String(error));
      }
    });
  }

  private dispatchEvent(event: string, payload: unknown): void {
    const closing = event === CLOSE_REQUESTED;
    if (closing) this.closePrevented = false;
    for (const callback of [...(this.listeners.get(event) ?? [])]) {
      try {
        callback(payload);
      } catch (error) {
        console.error(`listener of "${event}" failed`, error);
      }
    }
    if (closing && this.closePrevented) {
      this.closePrevented = false;
      this.transport.send({ id: this.nextId++, win: "prevent_close", args: {} });
    }
  }
}
