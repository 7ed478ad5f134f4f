// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { MAX_CANVAS_SIDE, TextView, wordAt, type ViewOptions } from "./TextView";
import { CELL, LINE, testFontSet } from "./testFonts";
import type { OutputEvent } from "./types";

const views: TextView[] = [];

/** A view in a host of the given CSS size, with the test fonts (unless `fonts` is false). */
function makeView(width = 400, height = 200, options: Partial<ViewOptions> = {}, fonts = true) {
  const host = document.createElement("div");
  let size = { width, height };
  host.getBoundingClientRect = () => ({ ...size, left: 0, top: 0, x: 0, y: 0, right: size.width, bottom: size.height, toJSON() {} }) as DOMRect;
  document.body.append(host);
  const view = new TextView(host, { scrollbackLines: 10000, ...options });
  views.push(view);
  if (fonts) view.setFonts(testFontSet());
  const resize = (w: number, h: number) => {
    size = { width: w, height: h };
    view.resize();
  };
  return { view, host, resize };
}

afterEach(() => {
  for (const v of views.splice(0)) v.destroy();
  document.body.innerHTML = "";
  vi.useRealTimers();
});

const text = (t: string, style = {}): OutputEvent => ({ t: "text", text: t, style });
const brk: OutputEvent = { t: "break" };

function feed(view: TextView, ...lines: string[]) {
  for (const l of lines) {
    view.apply(text(l));
    view.apply(brk);
  }
}

function texts(view: TextView): string[] {
  const out: string[] = [];
  for (let i = 0; i < view.lines.length; i++) out.push(view.lines.get(i).text());
  return out;
}

describe("TextView model", () => {
  it("trims scrollback to the limit, counting the open line, and advances firstLineId", () => {
    const { view } = makeView(400, 200, { scrollbackLines: 3 });
    feed(view, "a", "b", "c", "d");
    expect(texts(view)).toEqual(["c", "d", ""]);
    expect(view.firstLineId).toBe(2);
    expect(view.line(2)!.text()).toBe("c");
  });

  it("keeps the newest lines in order through many trims", () => {
    const { view } = makeView(400, 200, { scrollbackLines: 10 });
    for (let i = 0; i < 5000; i++) feed(view, `${i}`);
    expect(view.firstLineId).toBe(4991);
    expect(texts(view)).toEqual([...Array.from({ length: 9 }, (_, k) => `${4991 + k}`), ""]);
  });

  it("moves an anchor on a trimmed line to the oldest line", () => {
    const { view } = makeView(400, 200, { scrollbackLines: 3 });
    feed(view, "a", "b");
    view.anchor = { line: 0, row: 0 };
    feed(view, "c", "d");
    expect(view.anchor).toEqual({ line: 2, row: 0 });
  });

  it("writes a notice on its own line, strong parts bold bright red, the rest red", () => {
    const { view } = makeView();
    view.apply(text("xy"));
    view.apply({ t: "notice", text: "Hi there", parts: [{ text: "Hi ", strong: true }, { text: "there" }] });
    expect(texts(view)).toEqual(["xy", "Hi there", ""]);
    expect(view.line(1)!.runs).toEqual([
      { text: "Hi ", style: { bold: true, fg: 0xff0000 } },
      { text: "there", style: { fg: 0xc00000 } },
    ]);
    view.apply({ t: "notice", text: "plain" });
    expect(view.line(2)!.runs).toEqual([{ text: "plain", style: { fg: 0xc00000 } }]);
  });

  it("echoes bold onto the current line and closes it; note starts its own line", () => {
    const { view } = makeView();
    view.apply(text("> "));
    view.apply({ t: "echo", text: "look" });
    view.apply(text("partial"));
    view.note("saved");
    expect(texts(view)).toEqual(["> look", "partial", "saved", ""]);
    expect(view.line(0)!.runs[1]!.style).toEqual({ bold: true });
  });

  it("remaps black text already shown to grey, but not text that comes later", () => {
    const { view } = makeView();
    view.apply(text("dark", { fg: 0 }));
    view.apply(brk);
    view.apply({ t: "remapBlack" });
    view.apply(text("later", { fg: 0 }));
    expect(view.line(0)!.runs[0]!.style.fg).toBe(0xc0c0c0);
    expect(view.line(1)!.runs[0]!.style.fg).toBe(0);
  });

  it("ignores unknown kinds and hides the splash when text arrives", () => {
    const { view } = makeView();
    view.setSplash([{ text: "Hello", color: 0xffffff }]);
    view.apply({ t: "gmcp", package: "Char.Vitals", data: {} } as OutputEvent);
    expect(view.splash).not.toBeNull();
    view.apply(text("x"));
    expect(view.splash).toBeNull();
  });

  it("replaces the open line without empty runs and hands out new run records", () => {
    const { view } = makeView();
    const style = { fg: 1 };
    view.apply(text("ab", style));
    const runs = view.openLine();
    runs[0]!.text = "changed";
    runs.push({ text: "more", style: {} });
    expect(view.openLine()).toEqual([{ text: "ab", style: { fg: 1 } }]);
    expect(view.openLine()[0]!.style).toBe(style);
    view.replaceOpenLine([{ text: "", style: {} }, { text: "xy", style: { bold: true } }]);
    expect(view.openLine()).toEqual([{ text: "xy", style: { bold: true } }]);
  });

  it("clear keeps ids growing and follows the bottom", () => {
    const { view } = makeView();
    feed(view, "a", "b");
    view.anchor = { line: 0, row: 0 };
    view.clear();
    expect(view.firstLineId).toBe(3);
    expect(view.anchor).toBeNull();
    expect(texts(view)).toEqual([""]);
  });

  it("marks the line that matches a pending highlight, ignoring accents and spacing", () => {
    const { view } = makeView();
    let now = 0;
    view.clock = () => now;
    view.expectGlow("bonus", "  Você   ganhou ");
    view.expectGlow("stale", "old");
    view.apply(text("voce"));
    view.apply(brk);
    now = 5_000;
    view.apply(text("Voce ganhou"));
    view.apply(brk);
    now = 16_000;
    feed(view, "old");
    expect(view.line(0)!.glow).toBeUndefined();
    expect(view.line(1)!.glow).toBe("bonus");
    expect(view.line(2)!.glow).toBeUndefined();
    expect(view.pendingGlows).toEqual([]);
  });
});

describe("TextView scrolling", () => {
  it("scrolling up and down again returns to following the bottom", () => {
    const { view } = makeView();
    feed(view, "1", "2", "3", "4", "5");
    view.scrollBy(-3);
    expect(view.anchor).toEqual({ line: 2, row: 0 });
    feed(view, "6");
    expect(view.anchor).toEqual({ line: 2, row: 0 });
    view.scrollBy(+3);
    expect(view.anchor).toEqual({ line: 5, row: 0 });
    view.scrollBy(+10);
    expect(view.anchor).toBeNull();
  });

  it("walks through wrapped rows and stops at both ends", () => {
    const { view } = makeView(6 * CELL + 10, 200);
    // Width: 6 cells + 2 × padding (one cell each) − scrollbar (10) = 4 cells of text.
    feed(view, "abcdefghij", "xy");
    expect(view.rowsOf(view.line(0)!).rowCount).toBe(3);
    expect(view.walk({ line: 2, row: 0 }, -1)).toEqual({ line: 1, row: 0 });
    expect(view.walk({ line: 2, row: 0 }, -2)).toEqual({ line: 0, row: 2 });
    expect(view.walk({ line: 2, row: 0 }, -99)).toEqual({ line: 0, row: 0 });
    expect(view.walk({ line: 0, row: 1 }, 99)).toEqual({ line: 2, row: 0 });
  });

  it("computes page rows and columns from the fonts", () => {
    const { view } = makeView(400, 200);
    expect(view.pageRows()).toBe(Math.floor((200 - 8) / LINE) - 1);
    expect(view.columns()).toBe(Math.floor((400 - 2 * CELL - 10) / CELL));
    expect(view.widthDeltaFor(view.columns() + 1)).toBe(CELL - ((400 - 2 * CELL - 10) % CELL));
    const bare = makeView(400, 200, {}, false).view;
    expect(bare.pageRows()).toBe(Math.floor((200 - 8) / 16) - 1);
    expect(bare.columns()).toBe(Math.floor((400 - 16 - 10) / 8));
  });

  it("shows the width label only when the width changes, for 700 ms", () => {
    vi.useFakeTimers();
    const { view, resize } = makeView(400, 200);
    resize(400, 300);
    expect(view.sizeLabel.classList.contains("hidden")).toBe(true);
    resize(CELL * 82 + 10, 300);
    expect(view.sizeLabel.classList.contains("hidden")).toBe(false);
    expect(view.sizeLabel.textContent).toBe("Width: 80");
    vi.advanceTimersByTime(699);
    expect(view.sizeLabel.classList.contains("hidden")).toBe(false);
    vi.advanceTimersByTime(1);
    expect(view.sizeLabel.classList.contains("hidden")).toBe(true);
  });

  it("drags the thumb over the retained lines and back to following", () => {
    const { view } = makeView(400, 100);
    for (let i = 0; i < 99; i++) feed(view, `line ${i}`);
    view.paint();
    view.thumb.getBoundingClientRect = () => ({ height: 24 }) as DOMRect;
    view.thumb.dispatchEvent(new MouseEvent("mousedown", { button: 0, clientY: 90, bubbles: true }));
    // 100 lines over 100 − 24 = 76 pixels of travel: 38 pixels up is 50 lines back.
    window.dispatchEvent(new MouseEvent("mousemove", { clientY: 52 }));
    expect(view.anchor).toEqual({ line: 49, row: 0 });
    window.dispatchEvent(new MouseEvent("mousemove", { clientY: -500 }));
    expect(view.anchor).toEqual({ line: 0, row: 0 });
    window.dispatchEvent(new MouseEvent("mousemove", { clientY: 500 }));
    expect(view.anchor).toBeNull();
    window.dispatchEvent(new MouseEvent("mouseup", {}));
    window.dispatchEvent(new MouseEvent("mousemove", { clientY: 52 }));
    expect(view.anchor).toBeNull();
    expect(view.hasSelection()).toBe(false);
  });

  it("sizes the scrollbar thumb from lines and painted rows", () => {
    const { view } = makeView(400, 100);
    view.paint();
    expect(view.scrollbar.classList.contains("hidden")).toBe(true);
    for (let i = 0; i < 30; i++) feed(view, `line ${i}`);
    view.paint();
    // 100 px tall: (100 − 8) ÷ 16 = 5 rows on screen, 31 lines.
    expect(view.visible).toHaveLength(5);
    expect(view.scrollbar.classList.contains("hidden")).toBe(false);
    expect(view.thumb.style.height).toBe("24px");
    expect(view.thumb.style.top).toBe("76px");
    view.anchor = { line: 4, row: 0 };
    view.paint();
    expect(view.thumb.style.top).toBe("0px");
  });
});

describe("TextView new-lines marker", () => {
  const marker = (view: TextView) => {
    view.paint();
    return view.marker.classList.contains("hidden") ? null : view.marker.textContent;
  };

  it("counts the lines that arrive while scrolled back; a click returns to the bottom", () => {
    const { view } = makeView(400, 200);
    for (let i = 0; i < 30; i++) feed(view, `line ${i}`);
    expect(marker(view)).toBeNull();
    view.scrollBy(-5);
    expect(marker(view)).toBeNull();
    feed(view, "new");
    expect(marker(view)).toBe("\u25bc 1 new line");
    for (let i = 0; i < 122; i++) feed(view, `more ${i}`);
    expect(marker(view)).toBe("\u25bc 123 new lines");
    expect(view.marker.style.bottom).toBe("6px");
    view.apply(text("a prompt without a line end"));
    expect(marker(view)).toBe("\u25bc 123 new lines");
    view.marker.click();
    expect(view.anchor).toBeNull();
    expect(marker(view)).toBeNull();
    view.scrollBy(-5);
    feed(view, "again");
    expect(marker(view)).toBe("\u25bc 1 new line");
  });

  it.each([
    ["scrolling down to the bottom", (v: TextView) => v.scrollBy(1000)],
    ["scrolling to the bottom", (v: TextView) => v.scrollToBottom()],
    ["clearing the view", (v: TextView) => v.clear()],
  ])("forgets the count on %s", (_name, back) => {
    const { view } = makeView(400, 200);
    for (let i = 0; i < 30; i++) feed(view, `line ${i}`);
    view.scrollBy(-5);
    feed(view, "new");
    back(view);
    expect(view.unseenLines).toBe(0);
    view.scrollBy(-1);
    expect(marker(view)).toBeNull();
  });
});

describe("TextView selection", () => {
  it.each([
    ["a dash between blanks is a word of its own", "foo - bar", 4, "-"],
    ["a letter selects its word", "foo - bar", 1, "foo"],
    ["apostrophes join words", "I don't", 4, "don't"],
    ["dashes join words", "a well-known b", 5, "well-known"],
    ["a blank is itself", "a  b", 1, " "],
    ["past the end clamps to the last character", "abc", 9, "abc"],
  ])("double click: %s", (_name, line, idx, word) => {
    const chars = Array.from(line);
    const [s, e] = wordAt(chars, idx);
    expect(chars.slice(s, e).join("")).toBe(word);
  });

  it("copies a drag from the middle of one line to the middle of the next", () => {
    const { view } = makeView();
    view.apply(text("hello ", { fg: 0xff }));
    view.apply(text("world"));
    view.apply(brk);
    feed(view, "second line");
    view.paint();
    const y0 = view.visible[0]!.y + 2;
    const y1 = view.visible[1]!.y + 2;
    const x = (cells: number) => view.padX + cells * CELL + 1; // left half of the cell
    view.canvas.dispatchEvent(new MouseEvent("mousedown", { button: 0, detail: 1, clientX: x(3), clientY: y0 }));
    window.dispatchEvent(new MouseEvent("mousemove", { clientX: x(6), clientY: y1 }));
    window.dispatchEvent(new MouseEvent("mouseup", {}));
    window.dispatchEvent(new MouseEvent("mousemove", { clientX: x(9), clientY: y1 }));
    expect(view.selectedText()).toBe("lo world\nsecond");
    expect(view.selectedRuns()).toEqual([
      [
        { text: "lo ", style: { fg: 0xff } },
        { text: "world", style: {} },
      ],
      [{ text: "second", style: {} }],
    ]);
  });

  it("hit tests above, below and right of the text", () => {
    const { view } = makeView();
    feed(view, "abc", "");
    view.paint();
    expect(view.hitTest(0, -50)).toEqual({ line: 0, idx: 0 });
    expect(view.hitTest(view.padX + 100, 0)).toEqual({ line: 0, idx: 3 });
    expect(view.hitTest(view.padX + 100, 500)).toEqual({ line: 2, idx: 0 });
    expect(view.hitTest(view.padX + 1.5 * CELL - 1, 10)).toEqual({ line: 0, idx: 1 });
    expect(view.hitTest(view.padX + 1.5 * CELL + 1, 10)).toEqual({ line: 0, idx: 2 });
  });

  it("selects the word on a double click and the line on a triple click", () => {
    const { view } = makeView();
    feed(view, "say hello-there now");
    view.paint();
    const at = { clientX: view.padX + 6 * CELL + 1, clientY: view.visible[0]!.y + 1 };
    view.canvas.dispatchEvent(new MouseEvent("mousedown", { button: 0, detail: 2, ...at }));
    expect(view.selectedText()).toBe("hello-there");
    view.canvas.dispatchEvent(new MouseEvent("mousedown", { button: 0, detail: 3, ...at }));
    expect(view.selectedText()).toBe("say hello-there now");
    view.canvas.dispatchEvent(new MouseEvent("mousedown", { button: 2, detail: 1, ...at }));
    expect(view.hasSelection()).toBe(true);
  });

  it("tolerates a selection that starts on a trimmed line", () => {
    const { view } = makeView(400, 200, { scrollbackLines: 3 });
    feed(view, "a", "b");
    view.selAnchor = { line: 0, idx: 0 };
    view.selFocus = { line: 3, idx: 1 };
    feed(view, "c", "d");
    expect(view.selectedText()).toBe("c\nd");
  });

  it("scrolls by wheel steps of 40 pixels, at least one row", () => {
    const { view } = makeView();
    for (let i = 0; i < 20; i++) feed(view, `${i}`);
    const wheel = new WheelEvent("wheel", { deltaY: -120, cancelable: true, bubbles: true });
    view.canvas.dispatchEvent(wheel);
    expect(wheel.defaultPrevented).toBe(true);
    expect(view.anchor).toEqual({ line: 17, row: 0 });
    view.canvas.dispatchEvent(new WheelEvent("wheel", { deltaY: -5, bubbles: true }));
    expect(view.anchor).toEqual({ line: 16, row: 0 });
  });
});

describe("canvas size", () => {
  it("stays within what an engine can allocate when its host is laid out absurdly large", () => {
    for (const [w, h] of [[10_000_000, 100], [100, 10_000_000]]) {
      const { view } = makeView(w, h);
      expect([view.canvas.width, view.canvas.height]).toEqual([Math.min(w, MAX_CANVAS_SIDE), Math.min(h, MAX_CANVAS_SIDE)]);
      feed(view, "still painting");
      expect(() => view.paint()).not.toThrow();
    }
  });
});
