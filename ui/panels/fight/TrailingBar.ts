// The trailing part of a health bar: after a loss it holds the old value for a moment and then
// slides down, so the player sees how much the last blow took.

/** How long the trail holds after a loss before it slides. */
export const TRAIL_HOLD_MS = 350;

export type TrailMotion = "jump" | "slide";

export class TrailingBar {
  /** Where the trail stands, in percent. */
  trail = 0;
  private value = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** `moved` is told each time the trail moves, and whether it jumps or slides there. */
  constructor(private readonly moved: (trail: number, motion: TrailMotion) => void) {}

  /**
   * A new value. A rise, or `jump` (a new target), moves the trail at once; a loss holds it and
   * slides it after the hold. Losses during the hold slide together to the latest value.
   */
  set(value: number, jump = false): void {
    this.value = value;
    if (jump || value >= this.trail) {
      this.cancel();
      this.trail = value;
      this.moved(value, "jump");
      return;
    }
    if (this.timer !== null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.trail = this.value;
      this.moved(this.trail, "slide");
    }, TRAIL_HOLD_MS);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
