// One animation-frame pass for the whole page: game-state notices and panel renders asked for
// while messages pour in run together in the next frame, each at most once. A render asked for
// during the pass (a panel reacting to a state notice) joins the same pass instead of waiting a
// frame, so one burst of GMCP costs one paint.

export type ScheduleFn = (run: () => void) => void;

export function animationFrame(run: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => run());
  else setTimeout(run, 16);
}

/** Panels need no more passes a second than the output view paints (see TextView). */
export const PASS_INTERVAL_MS = 40;

/**
 * Animation frames at most one per `interval` ms: a lone change still shows in the next frame,
 * while a stream of GMCP (a flood, a long fight) is gathered into passes `interval` apart
 * instead of costing a style and layout pass in every frame.
 */
export function pacedFrames(
  interval = PASS_INTERVAL_MS,
  frame: ScheduleFn = animationFrame,
  clock: () => number = () => performance.now(),
  delay: (run: () => void, ms: number) => void = (run, ms) => void setTimeout(run, ms),
): ScheduleFn {
  let last = -Infinity;
  const pass = (run: () => void) =>
    frame(() => {
      last = clock();
      run();
    });
  return (run) => {
    const wait = last + interval - clock();
    if (wait <= 0) pass(run);
    else delay(() => pass(run), wait);
  };
}

export class FrameScheduler {
  private readonly queue = new Map<object, () => void>();
  private pending = false;
  private flushing = false;

  constructor(private readonly schedule: ScheduleFn = animationFrame) {}

  /**
   * Runs `fn` in the next pass. `key` identifies the job: asking again before the pass keeps one
   * job (the latest function), so a panel may ask on every message.
   */
  request(key: object, fn: () => void): void {
    this.queue.set(key, fn);
    if (this.pending || this.flushing) return;
    this.pending = true;
    this.schedule(() => this.flush());
  }

  /** Whether a job for `key` waits for the next pass. */
  has(key: object): boolean {
    return this.queue.has(key);
  }

  cancel(key: object): void {
    this.queue.delete(key);
  }

  /** Runs every waiting job now (tests and benchmarks call it instead of waiting a frame). */
  flush(): void {
    this.pending = false;
    if (this.flushing) return;
    this.flushing = true;
    try {
      // Jobs added while running are run in this pass too; a job that keeps re-adding itself
      // is run once more at most, then left for the next frame.
      for (let round = 0; round < 4 && this.queue.size > 0; round++) {
        const jobs = [...this.queue.values()];
        this.queue.clear();
        for (const job of jobs) {
          try {
            job();
          } catch (err) {
            console.error("a frame job failed", err);
          }
        }
      }
    } finally {
      this.flushing = false;
    }
    if (this.queue.size > 0 && !this.pending) {
      this.pending = true;
      this.schedule(() => this.flush());
    }
  }
}

/** The page's one scheduler. */
export const frames = new FrameScheduler(pacedFrames());
