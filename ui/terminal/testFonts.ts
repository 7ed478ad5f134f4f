// Small, predictable font sets for tests: every glyph is a solid block so pixels are easy to
// reason about. Not part of the product bundle (only tests import it).

import { GlyphCache, type FontSet, type Rasterize } from "./GlyphCache";
import type { FontMetrics, FontSpec, Glyph, GlyphBitmap } from "./types";

export const CELL = 8;
export const LINE = 16;
export const ASCENT = 12;

export function metrics(overrides: Partial<FontMetrics> = {}): FontMetrics {
  return {
    family: "Test Mono",
    ascent: ASCENT,
    descent: LINE - ASCENT,
    lineHeight: LINE,
    cellWidth: CELL,
    monospace: true,
    raster: true,
    syntheticBold: false,
    underlinePosition: 1,
    underlineThickness: 1,
    ...overrides,
  };
}

/** A solid glyph: `width` × 10 pixels of full coverage, its top 10 above the baseline, one
 * pixel in from the pen. */
export function blockGlyph(ch: number, width = 4, advance = CELL, channels: 1 | 3 = 1): GlyphBitmap {
  return {
    ch,
    width,
    height: 10,
    left: 1,
    top: 10,
    advance,
    channels,
    coverage: new Array(width * 10 * channels).fill(255),
  };
}

export function toGlyph(b: GlyphBitmap): Glyph {
  return { ...b, coverage: Uint8Array.from(b.coverage) };
}

/** A rasterizer that answers with block glyphs and records what it was asked. */
export function fakeRasterizer(calls: string[] = []): Rasterize {
  return async (_spec: FontSpec, chars: string) => {
    calls.push(chars);
    return Array.from(chars, (c) => blockGlyph(c.codePointAt(0)!));
  };
}

/** A font set whose caches already hold block glyphs for printable ASCII (and `extra`). */
export function testFontSet(opts: { boldSynthetic?: boolean; extra?: string; wide?: Record<string, number> } = {}): FontSet {
  const make = (bold: boolean, italic: boolean) => {
    const cache = new GlyphCache(
      { family: "Test Mono", sizePx: LINE, bold, italic },
      metrics({ syntheticBold: bold && !!opts.boldSynthetic, underlineThickness: bold ? 3 : 1 }),
      () => {},
      fakeRasterizer(),
    );
    let chars = "";
    for (let c = 0x21; c <= 0x7e; c++) chars += String.fromCharCode(c);
    chars += opts.extra ?? "";
    for (const ch of chars) {
      const cp = ch.codePointAt(0)!;
      const adv = opts.wide?.[ch] ?? CELL;
      cache.glyphs.set(cp, toGlyph(blockGlyph(cp, 4, adv)));
    }
    cache.glyphs.set(0x20, toGlyph({ ...blockGlyph(0x20, 0), height: 0, coverage: [] }));
    return cache;
  };
  return { regular: make(false, false), bold: make(true, false), italic: make(false, true), boldItalic: make(true, true) };
}
