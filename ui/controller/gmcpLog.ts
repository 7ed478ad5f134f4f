// The debug console's record of every GMCP message, as the game sent it (before translation).
// A console call costs a fraction of a millisecond in a browser page, far more than handling the
// message itself, so a frame's messages are written as one entry of "GMCP" lines.

import { FrameScheduler, frames } from "../panels/frames";

/** One frame's entry keeps at most this many lines; the rest are counted. */
const MAX_LINES = 2000;
/** A message's data is cut to this many characters in its line. */
const MAX_DATA_CHARS = 2000;

function describe(data: unknown): string {
  let text: string;
  try {
    text = JSON.stringify(data) ?? String(data);
  } catch {
    text = String(data);
  }
  return text.length > MAX_DATA_CHARS ? `${text.slice(0, MAX_DATA_CHARS)}…` : text;
}

export class GmcpLog {
  private pending: [string, unknown][] = [];
  private dropped = 0;

  constructor(
    private readonly write: (text: string) => void = (text) => console.debug(text),
    private readonly scheduler: FrameScheduler = frames,
  ) {}

  /** Notes one message; the data must not be changed afterwards (it is read at the frame). */
  add(pkg: string, data: unknown): void {
    if (this.pending.length >= MAX_LINES) this.dropped++;
    else this.pending.push([pkg, data]);
    this.scheduler.request(this, () => this.flush());
  }

  flush(): void {
    if (this.pending.length === 0) return;
    const lines = this.pending.map(([pkg, data]) => `GMCP ${pkg} ${describe(data)}`);
    if (this.dropped > 0) lines.push(`GMCP … and ${this.dropped} more in this frame`);
    this.pending = [];
    this.dropped = 0;
    this.write(lines.join("\n"));
  }
}
