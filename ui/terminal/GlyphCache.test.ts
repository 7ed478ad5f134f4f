import { afterEach, describe, expect, it, vi } from "vitest";
import { GlyphCache, loadFontSet, pickFont, sizePxFor } from "./GlyphCache";
import { blockGlyph, fakeRasterizer, metrics, testFontSet } from "./testFonts";

const spec = { family: "Test Mono", sizePx: 16 };
const settle = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => vi.restoreAllMocks());

describe("GlyphCache", () => {
  it("batches the misses of one pass into one request, without repeats", async () => {
    const calls: string[] = [];
    let loaded = 0;
    const cache = new GlyphCache(spec, metrics(), () => loaded++, fakeRasterizer(calls));
    expect(cache.get(0x61)).toBeUndefined();
    expect(cache.get(0x61)).toBeUndefined();
    cache.get(0x62);
    await settle();
    expect(calls).toEqual(["ab"]);
    expect(cache.get(0x61)?.coverage).toBeInstanceOf(Uint8Array);
    expect(loaded).toBe(1);
  });

  it("does not ask again for a code point that is in flight", async () => {
    const calls: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const slow = fakeRasterizer(calls);
    const cache = new GlyphCache(spec, metrics(), () => {}, async (s, c) => {
      await gate;
      return slow(s, c);
    });
    cache.get(0x61);
    await settle();
    cache.get(0x61);
    await settle();
    release();
    await settle();
    expect(calls).toEqual(["a"]);
  });

  it("logs a failed batch, calls onLoaded once and asks again on the next get", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let loaded = 0;
    let fail = true;
    const calls: string[] = [];
    const cache = new GlyphCache(spec, metrics(), () => loaded++, async (s, c) => {
      if (fail) throw "no font";
      return fakeRasterizer(calls)(s, c);
    });
    cache.get(0x61);
    await settle();
    expect(loaded).toBe(1);
    expect(error).toHaveBeenCalledWith("rasterize failed", "no font");
    expect(cache.inFlight.size).toBe(0);
    fail = false;
    expect(cache.get(0x61)).toBeUndefined();
    await settle();
    expect(cache.get(0x61)).toBeDefined();
  });

  it("stores a character above U+FFFF under its full code point", async () => {
    const calls: string[] = [];
    const cache = new GlyphCache(spec, metrics(), () => {}, fakeRasterizer(calls));
    await cache.preload("a😀");
    expect(calls).toEqual(["a😀"]);
    expect(cache.get(0x1f600)?.ch).toBe(0x1f600);
  });

  it("preloads even what is in flight", async () => {
    const calls: string[] = [];
    const cache = new GlyphCache(spec, metrics(), () => {}, fakeRasterizer(calls));
    cache.get(0x61);
    await cache.preload("ab");
    await settle();
    expect(calls).toEqual(["ab"]);
  });
});

describe("font sets", () => {
  it.each([
    [10, 1, 13],
    [12, 1.25, 20],
    [3, 1, 6],
    [9, 1, 12],
  ])("%d points at ratio %d is %d pixels", (pt, dpr, px) => {
    expect(sizePxFor(pt, dpr)).toBe(px);
  });

  it("loads four variants and preloads Latin-1 into regular and bold", async () => {
    const specs: unknown[] = [];
    const calls: string[] = [];
    const rasterize = fakeRasterizer(calls);
    const set = await loadFontSet("Veldrane Mono", 10, "gray", () => {}, {
      devicePixelRatio: 1,
      metrics: async (s) => (specs.push(s), metrics({ syntheticBold: !!s.bold })),
      rasterize,
    });
    expect(specs).toEqual([
      { family: "Veldrane Mono", sizePx: 13, bold: false, italic: false, antialias: "gray" },
      { family: "Veldrane Mono", sizePx: 13, bold: true, italic: false, antialias: "gray" },
      { family: "Veldrane Mono", sizePx: 13, bold: false, italic: true, antialias: "gray" },
      { family: "Veldrane Mono", sizePx: 13, bold: true, italic: true, antialias: "gray" },
    ]);
    expect(calls).toHaveLength(2);
    expect(Array.from(calls[0]!).length).toBe(95 + 96);
    expect(set.bold.glyphs.size).toBe(191);
    expect(set.italic.glyphs.size).toBe(0);
  });

  it("fails as a whole when one variant's metrics fail", async () => {
    const load = loadFontSet("Nope", 10, "off", () => {}, {
      devicePixelRatio: 1,
      metrics: async (s) => {
        if (s.italic) throw "no such family";
        return metrics();
      },
      rasterize: async () => [blockGlyph(0x61)],
    });
    await expect(load).rejects.toBe("no such family");
  });

  it("picks the variant by bold and italic", () => {
    const set = testFontSet();
    expect(pickFont(set, true, true)).toBe(set.boldItalic);
    expect(pickFont(set, true, false)).toBe(set.bold);
    expect(pickFont(set, false, true)).toBe(set.italic);
    expect(pickFont(set)).toBe(set.regular);
  });
});
