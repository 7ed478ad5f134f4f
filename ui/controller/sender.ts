// The window's one way of sending game lines. Lines are batched per connection and the batches
// are chained, so at most one `send_lines` is in flight and lines leave in the order they were
// submitted; everything submitted in one pass of the event loop travels in one call.

import type { Invoke } from "../settings/store";

interface Batch {
  lines: string[];
  done: Promise<void>;
}

export class LineSender {
  private readonly open = new Map<number, Batch>();
  private tail: Promise<void> = Promise.resolve();

  constructor(private readonly invoke: Invoke) {}

  /** Queues `line` for connection `id`; resolves or rejects with the batch that carries it. */
  send(id: number, line: string): Promise<void> {
    let batch = this.open.get(id);
    if (!batch) {
      const lines: string[] = [];
      const done = this.tail.then(() => {
        this.open.delete(id);
        return this.invoke("send_lines", { id, lines }).then(() => undefined);
      });
      batch = { lines, done };
      this.open.set(id, batch);
      // The next batch waits for this one whether it succeeded or failed.
      this.tail = done.catch(() => undefined);
    }
    batch.lines.push(line);
    return batch.done;
  }
}
