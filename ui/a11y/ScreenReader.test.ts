// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { FLOOD_FLUSH_MS, FLUSH_MS, LOG_LINES, readBackKey, readerWanted, ScreenReader, SPOKEN_BURST, SUMMARY_MS, type ReaderClock } from "./ScreenReader";

/** A clock the test moves by hand. */
function manualClock() {
  let now = 0;
  let timers: { at: number; fn: () => void; id: number }[] = [];
  let ids = 0;
  const clock: ReaderClock = {
    now: () => now,
    setTimeout: (fn, ms) => {
      timers.push({ at: now + ms, fn, id: ++ids });
      return ids;
    },
    clearTimeout: (id) => {
      timers = timers.filter((t) => t.id !== id);
    },
  };
  const advance = (ms: number) => {
    const until = now + ms;
    for (;;) {
      const due = timers.filter((t) => t.at <= until).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      timers = timers.filter((t) => t !== due);
      now = due.at;
      due.fn();
    }
    now = until;
  };
  return { clock, advance };
}

const rows = (r: ScreenReader) => [...r.log.children].map((c) => c.textContent);

describe("ScreenReader", () => {
  let reader: ScreenReader;
  let time: ReturnType<typeof manualClock>;
  beforeEach(() => {
    document.body.replaceChildren();
    time = manualClock();
    reader = new ScreenReader(document, time.clock);
  });

  it("does nothing while off, and empties the log when switched off", () => {
    reader.line("unseen");
    time.advance(FLUSH_MS);
    expect(rows(reader)).toEqual([]);
    reader.setEnabled(true);
    reader.line("seen");
    time.advance(FLUSH_MS);
    expect(rows(reader)).toEqual(["seen"]);
    reader.setEnabled(false);
    expect(rows(reader)).toEqual([]);
  });

  it("writes lines as plain text in order, spoken while within the budget", () => {
    reader.setEnabled(true);
    reader.line("You see a \u0007door.   ");
    reader.line("");
    reader.line("A rat.");
    time.advance(FLUSH_MS);
    expect(rows(reader)).toEqual(["You see a door.", " ", "A rat."]);
    expect(reader.log.getAttribute("aria-live")).toBe("polite");
    expect(reader.log.getAttribute("role")).toBe("log");
  });

  it("mutes a flood, keeps the newest lines readable and speaks only a count", () => {
    reader.setEnabled(true);
    const n = 5 * LOG_LINES;
    for (let i = 0; i < n; i++) reader.line(`line ${i}`);
    time.advance(FLUSH_MS);
    expect(reader.log.childElementCount).toBe(LOG_LINES);
    expect(rows(reader).at(-1)).toBe(`line ${n - 1}`);
    expect(reader.log.getAttribute("aria-live")).toBe("off");
    time.advance(SUMMARY_MS);
    expect(reader.summary.textContent).toBe(`${n} more lines in the output log`);

    // Once the budget has refilled, a quiet line is spoken again.
    time.advance(10_000);
    reader.line("quiet");
    time.advance(FLOOD_FLUSH_MS);
    expect(reader.log.getAttribute("aria-live")).toBe("polite");
    expect(reader.log.childElementCount).toBe(LOG_LINES);
  });

  it("writes a flood's lines less often while it lasts", () => {
    reader.setEnabled(true);
    for (let i = 0; i < 100; i++) reader.line(`a${i}`);
    time.advance(FLUSH_MS);
    expect(reader.log.childElementCount).toBe(100);
    reader.line("b");
    time.advance(FLUSH_MS);
    expect(reader.log.childElementCount).toBe(100);
    time.advance(FLOOD_FLUSH_MS);
    expect(rows(reader).at(-1)).toBe("b");
  });

  it("caps spoken lines per second across batches", () => {
    reader.setEnabled(true);
    let spokenBatches = 0;
    for (let batch = 0; batch < 20; batch++) {
      for (let i = 0; i < 3; i++) reader.line(`b${batch} ${i}`);
      time.advance(FLUSH_MS);
      reader.flush();
      if (reader.log.getAttribute("aria-live") === "polite") spokenBatches++;
    }
    // 20 batches over 4 s; the burst plus about 6 lines a second may be spoken.
    expect(spokenBatches * 3).toBeLessThanOrEqual(SPOKEN_BURST + 6 * 4 + 3);
    expect(spokenBatches).toBeLessThan(20);
    expect(reader.log.childElementCount).toBe(60);
  });

  it("reads the n-th last line back into the assertive region, pending lines included", () => {
    reader.setEnabled(true);
    for (const l of ["one", "two", "three"]) reader.line(l);
    expect(reader.readBack(1)).toBe(true);
    expect(reader.announce.textContent).toBe("three");
    expect(reader.readBack(3)).toBe(true);
    expect(reader.announce.textContent).toBe("one");
    expect(reader.readBack(4)).toBe(false);
    expect(reader.announce.getAttribute("aria-live")).toBe("assertive");
  });

  it("speaks notices even with the mirror off, each as a new node", () => {
    reader.notice("Connected to Demo.");
    const first = reader.announce.firstChild;
    reader.notice("Connected to Demo.");
    expect(reader.announce.textContent).toBe("Connected to Demo.");
    expect(reader.announce.firstChild).not.toBe(first);
  });

  it("speaks a prompt that stood still, once, and not one that was finished", () => {
    reader.setEnabled(true);
    reader.prompt("Password: ");
    time.advance(3 * FLUSH_MS);
    expect(reader.summary.textContent).toBe("Password:");
    reader.summary.replaceChildren();
    reader.prompt("Password:");
    time.advance(3 * FLUSH_MS);
    expect(reader.summary.textContent).toBe("");
    reader.prompt("Name");
    reader.line("Name is taken");
    time.advance(3 * FLUSH_MS);
    expect(reader.summary.textContent).toBe("");
  });
});

describe("readBackKey and readerWanted", () => {
  it.each([
    [{ altKey: true, code: "Digit1" }, 1],
    [{ altKey: true, code: "Numpad9" }, 9],
    [{ altKey: true, code: "Digit0" }, null],
    [{ altKey: true, ctrlKey: true, code: "Digit1" }, null],
    [{ altKey: true, shiftKey: true, code: "Digit2" }, null],
    [{ code: "Digit1" }, null],
  ])("%o is %s", (e, n) => {
    expect(readBackKey({ altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, ...e })).toBe(n);
  });

  it.each([
    [null, true, true],
    [null, false, false],
    [false, true, false],
    [true, false, true],
  ])("setting %s with the desktop's %s is %s", (setting, desktop, want) => {
    expect(readerWanted(setting, desktop)).toBe(want);
  });
});
