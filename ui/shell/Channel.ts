// A page-side event channel: the core posts messages to it in order (only `connect`'s
// `onEvent` uses one). In command arguments it is written {"__channel": n}; the number is
// unique within the page.

type ChannelTable = Map<number, Channel<unknown>>;

let nextChannelId = 1;
const channels: ChannelTable = new Map();

export class Channel<T = unknown> {
  readonly id: number;
  /** Receives each message in the order the core posted it. */
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.id = nextChannelId++;
    this.onmessage = onmessage;
    channels.set(this.id, this as Channel<unknown>);
  }

  /** Stops routing messages to this channel; late messages are dropped. */
  close(): void {
    channels.delete(this.id);
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}

/** Routes one channel message; a message for an unknown or closed channel is dropped. */
export function deliverToChannel(id: number, message: unknown): void {
  const channel = channels.get(id);
  if (!channel) return;
  try {
    channel.onmessage(message);
  } catch (error) {
    console.error("channel handler failed", error);
  }
}
