// The retained lines: a list that grows at the back and is trimmed at the front in amortised
// constant time, so a full scrollback does not shift every line on each new one.

export class LineStore<T> {
  private items: T[] = [];
  private head = 0;

  get length(): number {
    return this.items.length - this.head;
  }

  /** The item at index i (0 = oldest); the caller keeps i within 0 .. length - 1. */
  get(i: number): T {
    return this.items[this.head + i]!;
  }

  push(item: T): void {
    this.items.push(item);
  }

  /** Removes the n oldest items. */
  dropFront(n: number): void {
    const end = this.head + Math.min(n, this.length);
    // Release the dropped items now rather than at the next compaction.
    for (let i = this.head; i < end; i++) this.items[i] = undefined as T;
    this.head = end;
    // Compact once the dead prefix outweighs the live items, keeping the cost amortised.
    if (this.head > 1024 && this.head * 2 > this.items.length) {
      this.items = this.items.slice(this.head);
      this.head = 0;
    }
  }
}
