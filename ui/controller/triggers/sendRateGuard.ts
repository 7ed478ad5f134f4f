// Stops an item that floods the game: the 21st game-bound send of one item within a second.

/** Sends an item may make within one window before it is switched off. */
export const MAX_SENDS_PER_WINDOW = 20;
/** Length of the window, in ms of a monotonic clock. */
export const SEND_WINDOW_MS = 1000;

export class SendRateGuard {
  // Only the newest MAX_SENDS_PER_WINDOW + 1 times can decide an answer, so a firing with
  // thousands of lines keeps the memory bounded.
  private readonly recent = new Map<string, number[]>();

  /** Counts `count` sends of the item at `now`; true when more than 20 fell within the last second. */
  count(itemId: string, count: number, now: number): boolean {
    const times = (this.recent.get(itemId) ?? []).filter((t) => now - t < SEND_WINDOW_MS);
    const keep = MAX_SENDS_PER_WINDOW + 1;
    for (let i = 0; i < Math.min(count, keep); i++) times.push(now);
    if (times.length > keep) times.splice(0, times.length - keep);
    this.recent.set(itemId, times);
    return times.length > MAX_SENDS_PER_WINDOW;
  }
}
