// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { Frame } from "./Frame";
import { glowPhase, lighten, STRIP_RULE_COLOR } from "./paint";
import { TextView, type ViewOptions } from "./TextView";
import { ASCENT, blockGlyph, CELL, LINE, testFontSet, toGlyph } from "./testFonts";
import type { OutputEvent, TextStyle } from "./types";

const views: TextView[] = [];
afterEach(() => views.splice(0).forEach((v) => v.destroy()));

function makeView(options: Partial<ViewOptions> = {}, fonts = testFontSet(), width = 200, height = 100) {
  const host = document.createElement("div");
  host.getBoundingClientRect = () => ({ width, height, left: 0, top: 0 }) as DOMRect;
  document.body.append(host);
  const view = new TextView(host, { scrollbackLines: 100, ...options });
  views.push(view);
  view.setFonts(fonts);
  view.clock = () => 0;
  return view;
}

function line(view: TextView, text: string, style: TextStyle = {}) {
  view.apply({ t: "text", text, style } as OutputEvent);
  view.apply({ t: "break" });
}

function px(view: TextView, x: number, y: number): number[] {
  const f = view.frameBuffer!;
  const p = (y * f.width + x) * 4;
  return Array.from(f.data.subarray(p, p + 4));
}

const rgb = (c: number) => [(c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff];
/** Left edge of cell i's glyph (padding one cell, glyph one pixel in). */
const glyphX = (i: number) => CELL + i * CELL + 1;
/** A pixel row inside every glyph of the row whose top is y. */
const glyphY = (y: number) => y + ASCENT - 5;

describe("painting rows", () => {
  it("starts few lines at the top; scrolled back they sit on the bottom edge", () => {
    const view = makeView();
    line(view, "one");
    line(view, "two");
    view.paint();
    expect(view.visible.map((v) => [v.lineId, v.y])).toEqual([
      [0, 4],
      [1, 4 + LINE],
      [2, 4 + 2 * LINE],
    ]);
    expect(px(view, glyphX(0), glyphY(4))).toEqual([...rgb(0xc0c0c0), 255]);
    view.scrollBy(-1);
    view.paint();
    expect(view.visible.map((v) => [v.lineId, v.y])).toEqual([
      [0, 100 - 4 - 2 * LINE],
      [1, 100 - 4 - LINE],
    ]);
  });

  it("fills the screen from the bottom when the output is longer than the screen", () => {
    const view = makeView();
    for (let i = 0; i < 20; i++) line(view, `l${i}`);
    view.paint();
    // (100 − 8) ÷ 16: five full rows, the last one the open line.
    expect(view.visible.map((v) => v.lineId)).toEqual([16, 17, 18, 19, 20]);
    expect(view.visible[4]!.y).toBe(100 - 4 - LINE);
  });

  it.each([
    ["black background on a translucent window stays see-through", true, 0x000000, [0, 0, 0, 0]],
    ["other backgrounds on a translucent window are opaque", true, 0x000080, [0, 0, 0x80, 255]],
    ["black background on an opaque window is filled black", false, 0x000000, [0, 0, 0, 255]],
  ])("%s", (_name, translucent, bg, pixel) => {
    const view = makeView({ translucent });
    line(view, "a b", { bg });
    view.paint();
    // The blank cell between the letters shows only its background.
    expect(px(view, CELL + CELL + 3, 4 + 3)).toEqual(pixel);
  });

  it("draws selected default text as black glyphs on a grey band, spaces included", () => {
    const view = makeView();
    line(view, "ab cd");
    view.selAnchor = { line: 0, idx: 1 };
    view.selFocus = { line: 0, idx: 3 };
    view.paint();
    expect(px(view, glyphX(1), glyphY(4))).toEqual([0, 0, 0, 255]); // b: glyph in black
    expect(px(view, glyphX(1) + 5, glyphY(4))).toEqual([...rgb(0xc0c0c0), 255]); // band beside it
    expect(px(view, glyphX(2) + 2, 4)).toEqual([...rgb(0xc0c0c0), 255]); // the selected space
    expect(px(view, glyphX(3), glyphY(4))).toEqual([...rgb(0xc0c0c0), 255]); // c: not selected
    expect(px(view, glyphX(3) + 5, glyphY(4))).toEqual([0, 0, 0, 255]);
  });

  it("swaps a coloured background into the glyphs of a selection", () => {
    const view = makeView();
    line(view, "x", { fg: 0x00ff00, bg: 0x0000ff });
    view.selAnchor = { line: 0, idx: 0 };
    view.selFocus = { line: 0, idx: 1 };
    view.paint();
    expect(px(view, glyphX(0), glyphY(4))).toEqual([0, 0, 255, 255]);
    expect(px(view, glyphX(0) + 6, glyphY(4))).toEqual([0, 255, 0, 255]);
  });

  it.each([
    ["draws synthetic bold twice, one pixel apart", true, [255, 255, 255, 255]],
    ["draws real bold once", false, [0, 0, 0, 255]],
  ])("%s", (_name, synthetic, pixel) => {
    const view = makeView({}, testFontSet({ boldSynthetic: synthetic }));
    line(view, "W", { bold: true, fg: 0xffffff });
    view.paint();
    expect(px(view, glyphX(0) + 3, glyphY(4))).toEqual([255, 255, 255, 255]);
    expect(px(view, glyphX(0) + 4, glyphY(4))).toEqual(pixel);
  });

  it("underlines and strikes with the regular variant's thickness, also in bold", () => {
    const view = makeView();
    line(view, "b", { bold: true, underline: true, strike: true, fg: 0xff0000 });
    view.paint();
    const baseline = 4 + ASCENT;
    const column = CELL + 7; // right of the glyph, inside the cell
    expect(px(view, column, baseline + 1)).toEqual([255, 0, 0, 255]);
    expect(px(view, column, baseline + 2)).toEqual([0, 0, 0, 255]);
    const strike = baseline - Math.round(ASCENT * 0.3);
    expect(px(view, column, strike)).toEqual([255, 0, 0, 255]);
    expect(px(view, column, strike + 1)).toEqual([0, 0, 0, 255]);
  });

  it("paints nothing without fonts", () => {
    const host = document.createElement("div");
    host.getBoundingClientRect = () => ({ width: 50, height: 50, left: 0, top: 0 }) as DOMRect;
    const view = new TextView(host, { scrollbackLines: 10 });
    views.push(view);
    line(view, "abc");
    view.paint();
    expect(view.frameBuffer!.data.every((v) => v === 0)).toBe(true);
  });
});

describe("split scrollback", () => {
  /** 200 px tall: (200 − 8) ÷ 16 = 12 rows, a quarter of them (3) for the live strip. */
  function scrolledBack(options: Partial<ViewOptions>, back: number, height = 200) {
    const view = makeView(options, testFontSet(), 200, height);
    for (let i = 0; i < 50; i++) line(view, `l${i}`);
    view.scrollBy(-back);
    view.paint();
    return view;
  }

  it("keeps the newest rows in a strip on the bottom edge, below a rule", () => {
    const view = scrolledBack({ splitScrollback: true }, 20);
    const strip = 200 - 4 - 3 * LINE;
    const rule = strip - 4 - 1;
    expect(view.visible.slice(-3).map((v) => [v.lineId, v.y])).toEqual([
      [48, strip],
      [49, strip + LINE],
      [50, strip + 2 * LINE],
    ]);
    // Above the rule: eight rows ending on the anchored line, sitting on the rule's padding.
    const upper = view.visible.slice(0, -3);
    expect(upper.map((v) => v.lineId)).toEqual([23, 24, 25, 26, 27, 28, 29, 30]);
    expect(upper[7]!.y).toBe(rule - 4 - LINE);
    expect(px(view, 0, rule)).toEqual([...rgb(STRIP_RULE_COLOR), 255]);
    expect(px(view, 0, rule - 1)).toEqual([0, 0, 0, 255]);
    expect(px(view, glyphX(0), glyphY(strip + LINE))).toEqual([...rgb(0xc0c0c0), 255]);
    expect(view.stripTop).toBe(rule);
    expect(view.pageRows()).toBe(7);
    // 51 lines, the anchor on the 31st, 8 rows above the strip: (31 − 8) ÷ (51 − 8) of the travel.
    const thumb = Math.max(24, (200 * 8) / 51);
    expect(parseFloat(view.thumb.style.top)).toBeCloseTo(((31 - 8) / (51 - 8)) * (200 - thumb), 5);
    line(view, "newest");
    view.paint();
    expect(view.visible.slice(-3).map((v) => v.lineId)).toEqual([49, 50, 51]);
    expect(view.marker.style.bottom).toBe(`${200 - rule + 6}px`);
  });

  it.each([
    ["the setting is off", { splitScrollback: false }, 20, 200],
    ["the view follows the bottom", { splitScrollback: true }, 0, 200],
    ["the strip would repeat rows already on screen", { splitScrollback: true }, 2, 200],
    ["the view is too low", { splitScrollback: true }, 20, 100],
  ])("shows no strip when %s", (_name, options, back, height) => {
    const view = scrolledBack(options, back, height);
    expect(view.stripTop).toBeNull();
    const rows = Math.floor((height - 8) / LINE);
    expect(view.visible.map((v) => v.lineId)).toEqual(Array.from({ length: rows }, (_, i) => 50 - back - rows + 1 + i));
  });

  it("splits as soon as the anchor leaves the strip's rows", () => {
    expect(scrolledBack({ splitScrollback: true }, 3).stripTop).not.toBeNull();
  });
});

describe("glow", () => {
  function glowing(now: number, options: Partial<ViewOptions> = { bonusGlow: true }) {
    const view = makeView(options);
    view.clock = () => now;
    view.expectGlow("bonus", "abcdefghij");
    line(view, "abcdefghij", { fg: 0x404040 });
    view.paint();
    return view;
  }

  it("sweeps a lightening band that repeats every (10 + 6 + 14) × 55 ms", () => {
    const bright = lighten(0x404040, 0.5);
    const head = 3 * 55;
    expect(px(glowing(head), glyphX(3), glyphY(4))).toEqual([...rgb(bright), 255]);
    expect(px(glowing(head + 1650), glyphX(3), glyphY(4))).toEqual([...rgb(bright), 255]);
    // Two cells behind the head: two sixths less bright.
    expect(px(glowing(head), glyphX(1), glyphY(4))).toEqual([...rgb(lighten(0x404040, 0.5 * (1 - 2 / 6))), 255]);
    expect(px(glowing(head + 825), glyphX(3), glyphY(4))).toEqual([0x40, 0x40, 0x40, 255]);
  });

  it("stamps a halo around the glyphs and keeps animating", () => {
    const view = glowing(800); // halo at full strength, band far away
    expect(glowPhase(800)).toBeCloseTo(1);
    const left = px(view, glyphX(0) - 1, glyphY(4));
    expect(left[0]).toBeGreaterThan(0);
    expect(left[0]).toBeLessThan(0x40);
    expect(view.frame).not.toBe(0);
  });

  it("does not glow a bonus line while no bonus is active, or with the feature off", () => {
    expect(px(glowing(800, { bonusGlow: true, bonusActive: false }), glyphX(0) - 1, glyphY(4))).toEqual([0, 0, 0, 255]);
    expect(px(glowing(3 * 55, { bonusGlow: false }), glyphX(3), glyphY(4))).toEqual([0x40, 0x40, 0x40, 255]);
  });
});

describe("splash", () => {
  it("centres each line with its own variant", () => {
    const view = makeView();
    view.setSplash([
      { text: "ab", color: 0xffffff, bold: true },
      { text: "", color: 0 },
      { text: "c", color: 0x808080 },
    ]);
    view.paint();
    const top = Math.floor((100 - 3 * LINE) / 2);
    const left = Math.floor((200 - 2 * CELL) / 2);
    expect(px(view, left + 1, top + ASCENT - 5)).toEqual([255, 255, 255, 255]);
    expect(px(view, Math.floor((200 - CELL) / 2) + 1, top + 2 * LINE + ASCENT - 5)).toEqual([0x80, 0x80, 0x80, 255]);
    expect(view.visible).toEqual([]);
  });
});

describe("Frame pixel arithmetic", () => {
  const glyph = (coverage: number[], channels: 1 | 3 = 1) =>
    toGlyph({ ...blockGlyph(0x61, 1), height: 1, channels, coverage });

  it.each([
    ["full coverage replaces the pixel", 255, 255, [200, 100, 0, 255]],
    ["partial coverage on an opaque pixel mixes the channels", 51, 255, [40, 20, 0, 255]],
    ["partial coverage on a see-through pixel keeps its colour and gains alpha", 51, 0, [200, 100, 0, 51]],
  ])("%s", (_name, coverage, alpha, pixel) => {
    const f = new Frame(1, 1);
    f.clear(alpha);
    f.blit(glyph([coverage]), 0, 0, 0xc86400);
    expect(Array.from(f.data)).toEqual(pixel);
  });

  it("blends over a half see-through pixel", () => {
    const f = new Frame(1, 1);
    f.data.set([0, 0, 200, 128]);
    f.blit(glyph([128]), 0, 0, 0xff0000);
    // s = 128/255, q = 128/255 × (1 − s), out = s + q.
    const s = 128 / 255;
    const q = (128 / 255) * (1 - s);
    const out = s + q;
    expect(Array.from(f.data)).toEqual([255 * s / out, 0, (200 * q) / out, out * 255].map((v) => Math.round(v)));
  });

  it("blends each colour channel with its own coverage and leaves alpha alone", () => {
    const f = new Frame(1, 1);
    f.data.set([0, 0, 0, 7]);
    f.blit(glyph([255, 0, 51], 3), 0, 0, 0xffffff);
    expect(Array.from(f.data)).toEqual([255, 0, 51, 7]);
  });

  it("clips glyphs and rectangles at the edges", () => {
    const f = new Frame(2, 2);
    f.clear(255);
    f.fillRect(-5, 1, 100, 100, 0x0a0b0c);
    f.blit(toGlyph(blockGlyph(0x61, 3)), 1, -9, 0xffffff);
    expect(Array.from(f.data)).toEqual([0, 0, 0, 255, 255, 255, 255, 255, 10, 11, 12, 255, 10, 11, 12, 255]);
  });
});
