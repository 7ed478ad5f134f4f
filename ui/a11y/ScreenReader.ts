// What a screen reader gets of a game painted on a canvas: an off-screen log of the finished
// output lines as plain text, an assertive region for the client's own notices and for lines
// read back on request, and a polite summary of what a flood left unannounced.
//
// A flood must not drown the reader. Lines are collected and written in batches, and a token
// bucket caps how many are spoken per second; a batch over the budget goes into the log with
// the log's live announcements switched off (it stays readable there) and only a count of the
// skipped lines is spoken, at most every few seconds.

/** Lines the log keeps; older ones leave the DOM. */
export const LOG_LINES = 300;
/** Lines collected before they are written, in ms: a burst becomes one batch. */
export const FLUSH_MS = 200;
/** Lines spoken per second in the long run, and the burst allowed at once. */
export const SPOKEN_PER_SECOND = 6;
export const SPOKEN_BURST = 12;
/** During a flood nothing is spoken, so the log is rewritten only this often, in ms: each rewrite
 * lays out a few hundred new rows. */
export const FLOOD_FLUSH_MS = 2000;
/** The count of skipped lines is spoken at most this often, in ms. */
export const SUMMARY_MS = 3000;

export interface ReaderClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realClock: ReaderClock = {
  now: () => performance.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Text as a reader should get it: no control characters, no trailing blanks. */
function plain(text: string): string {
  // eslint-disable-next-line no-control-regex
  return text.replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, "").trimEnd();
}

export class ScreenReader {
  readonly log: HTMLElement;
  readonly announce: HTMLElement;
  readonly summary: HTMLElement;
  /** Read in the controller's hot path: nothing else is done for a line while this is false. */
  on = false;

  private pending: string[] = [];
  private dropped = 0;
  private flushTimer: unknown = null;
  private summaryTimer: unknown = null;
  private skipped = 0;
  private lastSummary = -Infinity;
  private tokens = SPOKEN_BURST;
  private refilled: number;
  private muted = false;
  private partial: string | null = null;
  private partialTimer: unknown = null;
  private lastPrompt = "";

  constructor(
    private readonly doc: Document,
    private readonly clock: ReaderClock = realClock,
  ) {
    this.refilled = clock.now();
    const root = doc.createElement("div");
    root.id = "a11y";
    root.className = "a11y-offscreen";
    this.log = region(doc, root, "a11y-log", { role: "log", "aria-live": "polite", "aria-label": "Game output" });
    this.announce = region(doc, root, "a11y-announce", { role: "alert", "aria-live": "assertive", "aria-atomic": "true" });
    this.summary = region(doc, root, "a11y-summary", { role: "status", "aria-live": "polite", "aria-atomic": "true" });
    doc.body.appendChild(root);
  }

  /** Switches the mirror; switching it off empties the log and drops what was waiting. */
  setEnabled(on: boolean): void {
    if (on === this.on) return;
    this.on = on;
    if (!on) {
      this.cancel();
      this.pending = [];
      this.dropped = 0;
      this.skipped = 0;
      this.log.replaceChildren();
      this.setMuted(false);
    }
  }

  /** A finished output line (gagged lines never come here; restyled ones come as their text). */
  line(text: string): void {
    if (!this.on) return;
    this.partial = null;
    // Cleaned when written: in a flood most lines never reach the log.
    this.pending.push(text);
    // In a flood only the newest lines can reach the log; the rest are only counted.
    if (this.pending.length > 2 * LOG_LINES) {
      const excess = this.pending.length - LOG_LINES;
      this.pending.splice(0, excess);
      this.dropped += excess;
    }
    this.flushTimer ??= this.clock.setTimeout(() => this.flush(), this.muted ? FLOOD_FLUSH_MS : FLUSH_MS);
  }

  /**
   * The unfinished line at the end of a batch: a prompt waiting for the player ("Password:")
   * never ends its line, so it is spoken once it has stood still, unless a flood is on.
   */
  prompt(text: string): void {
    if (!this.on) return;
    const t = plain(text);
    this.partial = t === "" ? null : t;
    if (this.partial === null) return;
    this.partialTimer ??= this.clock.setTimeout(() => {
      this.partialTimer = null;
      const p = this.partial;
      if (p === null || p === this.lastPrompt || this.muted || this.pending.length > 0) return;
      this.lastPrompt = p;
      replaceText(this.doc, this.summary, p);
    }, 2 * FLUSH_MS);
  }

  /** A client notice: spoken at once, interrupting. */
  notice(text: string): void {
    this.speak(plain(text));
  }

  /** Speaks the `n`-th last line again (1 is the newest); false when there is none. */
  readBack(n: number): boolean {
    if (!this.on) return false;
    this.flush();
    const rows = this.log.children;
    const row = rows[rows.length - n];
    if (!row) return false;
    this.speak(row.textContent ?? "");
    return true;
  }

  /** Writes the collected lines into the log. */
  flush(): void {
    if (this.flushTimer !== null) this.clock.clearTimeout(this.flushTimer);
    this.flushTimer = null;
    if (this.pending.length === 0) return;
    const lines = this.pending.length > LOG_LINES ? this.pending.slice(-LOG_LINES) : this.pending;
    const skippedHere = this.dropped + this.pending.length - lines.length;
    this.pending = [];
    this.dropped = 0;

    const now = this.clock.now();
    this.tokens = Math.min(SPOKEN_BURST, this.tokens + ((now - this.refilled) / 1000) * SPOKEN_PER_SECOND);
    this.refilled = now;
    const spoken = skippedHere === 0 && lines.length <= this.tokens;
    if (spoken) this.tokens -= lines.length;
    else this.skipped += skippedHere + lines.length;
    // Announcements follow the live setting at the time the rows are added.
    this.setMuted(!spoken);

    const frag = this.doc.createDocumentFragment();
    for (const raw of lines) {
      const text = plain(raw);
      const row = this.doc.createElement("div");
      row.textContent = text === "" ? " " : text;
      frag.appendChild(row);
    }
    if (lines.length >= LOG_LINES) {
      this.log.replaceChildren(frag);
    } else {
      this.log.appendChild(frag);
      const excess = this.log.childElementCount - LOG_LINES;
      for (let i = 0; i < excess; i++) this.log.firstElementChild?.remove();
    }
    if (!spoken) this.scheduleSummary(now);
  }

  private scheduleSummary(now: number): void {
    if (this.summaryTimer !== null) return;
    const wait = Math.max(0, this.lastSummary + SUMMARY_MS - now);
    this.summaryTimer = this.clock.setTimeout(() => {
      this.summaryTimer = null;
      this.lastSummary = this.clock.now();
      const n = this.skipped;
      this.skipped = 0;
      if (n > 0) replaceText(this.doc, this.summary, `${n} more ${n === 1 ? "line" : "lines"} in the output log`);
    }, Math.max(wait, FLUSH_MS));
  }

  private setMuted(muted: boolean): void {
    if (muted === this.muted) return;
    this.muted = muted;
    this.log.setAttribute("aria-live", muted ? "off" : "polite");
  }

  private speak(text: string): void {
    replaceText(this.doc, this.announce, text);
  }

  private cancel(): void {
    if (this.flushTimer !== null) this.clock.clearTimeout(this.flushTimer);
    if (this.summaryTimer !== null) this.clock.clearTimeout(this.summaryTimer);
    if (this.partialTimer !== null) this.clock.clearTimeout(this.partialTimer);
    this.flushTimer = this.summaryTimer = this.partialTimer = null;
  }

  destroy(): void {
    this.cancel();
    this.log.parentElement?.remove();
  }
}

function region(doc: Document, parent: HTMLElement, id: string, attrs: Record<string, string>): HTMLElement {
  const el = doc.createElement("div");
  el.id = id;
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  parent.appendChild(el);
  return el;
}

/** A new node each time: the same words twice in a row are spoken twice. */
function replaceText(doc: Document, el: HTMLElement, text: string): void {
  const node = doc.createElement("div");
  node.textContent = text;
  el.replaceChildren(node);
}

/** Alt+1 … Alt+9 (no other modifier): which last line to read again, else null. */
export function readBackKey(e: Pick<KeyboardEvent, "altKey" | "ctrlKey" | "metaKey" | "shiftKey" | "code">): number | null {
  if (!e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return null;
  const m = /^(?:Digit|Numpad)([1-9])$/.exec(e.code);
  return m ? Number(m[1]) : null;
}

/** The setting as stored (null: follow the desktop) and what the desktop reports. */
export function readerWanted(setting: unknown, desktopActive: boolean): boolean {
  return typeof setting === "boolean" ? setting : desktopActive;
}
