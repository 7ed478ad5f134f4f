// The page's side of the glyph service: one cache per font variant, filled in batches.

import { invoke } from "../shell";
import type { AntialiasMode, FontMetrics, FontSpec, Glyph, GlyphBitmap } from "./types";

/** Smallest pixel size asked for; below it bitmap fonts have nothing to offer. */
export const MIN_SIZE_PX = 6;

/** Printable ASCII and Latin-1, loaded up front so ordinary output never waits. */
const PRELOAD = range(0x20, 0x7e) + range(0xa0, 0xff);

function range(from: number, to: number): string {
  let s = "";
  for (let c = from; c <= to; c++) s += String.fromCodePoint(c);
  return s;
}

export type Rasterize = (spec: FontSpec, chars: string) => Promise<GlyphBitmap[]>;
export type FetchMetrics = (spec: FontSpec) => Promise<FontMetrics>;

const rasterizeCommand: Rasterize = (spec, chars) => invoke<GlyphBitmap[]>("rasterize", { spec, chars });
const metricsCommand: FetchMetrics = (spec) => invoke<FontMetrics>("font_metrics", { spec });

function fromCodePoints(cps: readonly number[]): string {
  let s = "";
  for (const cp of cps) s += String.fromCodePoint(cp);
  return s;
}

/**
 * Glyphs of one font variant. Never evicts: it keeps every glyph for the life of its font set.
 * A code point is requested by at most one outstanding batch from `get`.
 */
export class GlyphCache {
  readonly glyphs = new Map<number, Glyph>();
  readonly queued = new Set<number>();
  readonly inFlight = new Set<number>();
  flushScheduled = false;

  constructor(
    readonly spec: FontSpec,
    readonly metrics: FontMetrics,
    /** Run after every batch, successful or not. */
    readonly onLoaded: () => void,
    private readonly rasterize: Rasterize = rasterizeCommand,
  ) {}

  /** The glyph when cached; otherwise queues it for the next batch and returns undefined. */
  get(cp: number): Glyph | undefined {
    const glyph = this.glyphs.get(cp);
    if (glyph) return glyph;
    if (!this.queued.has(cp) && !this.inFlight.has(cp)) {
      this.queued.add(cp);
      this.scheduleFlush();
    }
    return undefined;
  }

  /** Requests every uncached character of `text` now, even those already in flight. */
  preload(text: string): Promise<void> {
    for (const ch of text) {
      const cp = ch.codePointAt(0)!;
      if (!this.glyphs.has(cp)) this.queued.add(cp);
    }
    return this.flush();
  }

  /** Batches all the `get` calls of one synchronous pass into one request. */
  scheduleFlush(): void {
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    queueMicrotask(() => void this.flush());
  }

  async flush(): Promise<void> {
    this.flushScheduled = false;
    if (this.queued.size === 0) return;
    const batch = [...this.queued];
    this.queued.clear();
    for (const cp of batch) this.inFlight.add(cp);
    try {
      const reply = await this.rasterize(this.spec, fromCodePoints(batch));
      for (const g of reply) this.glyphs.set(g.ch, { ...g, coverage: Uint8Array.from(g.coverage) });
    } catch (error) {
      console.error("rasterize failed", error);
    } finally {
      for (const cp of batch) this.inFlight.delete(cp);
      this.onLoaded();
    }
  }
}

/** The four variants of the player's fixed font. Replaced whole, never edited. */
export interface FontSet {
  regular: GlyphCache;
  bold: GlyphCache;
  italic: GlyphCache;
  boldItalic: GlyphCache;
}

export function pickFont(fonts: FontSet, bold?: boolean, italic?: boolean): GlyphCache {
  if (bold && italic) return fonts.boldItalic;
  if (bold) return fonts.bold;
  if (italic) return fonts.italic;
  return fonts.regular;
}

/** Pixel size of a point size on a screen: 96 dpi, halves rounded up, never below 6. */
export function sizePxFor(pointSize: number, devicePixelRatio: number): number {
  return Math.max(MIN_SIZE_PX, Math.floor((pointSize * 96) / 72 * devicePixelRatio + 0.5));
}

export interface FontServices {
  devicePixelRatio: number;
  metrics: FetchMetrics;
  rasterize: Rasterize;
}

/** Builds a font set; fails as a whole when any variant's metrics fail. */
export async function loadFontSet(
  family: string,
  pointSize: number,
  antialias: AntialiasMode,
  onLoaded: () => void,
  services: Partial<FontServices> = {},
): Promise<FontSet> {
  const dpr = services.devicePixelRatio ?? globalThis.devicePixelRatio ?? 1;
  const metrics = services.metrics ?? metricsCommand;
  const rasterize = services.rasterize ?? rasterizeCommand;
  const sizePx = sizePxFor(pointSize, dpr);
  const variants = [
    [false, false],
    [true, false],
    [false, true],
    [true, true],
  ] as const;
  const caches = await Promise.all(
    variants.map(async ([bold, italic]) => {
      const spec: FontSpec = { family, sizePx, bold, italic, antialias };
      return new GlyphCache(spec, await metrics(spec), onLoaded, rasterize);
    }),
  );
  const [regular, bold, italic, boldItalic] = caches as [GlyphCache, GlyphCache, GlyphCache, GlyphCache];
  await Promise.all([regular.preload(PRELOAD), bold.preload(PRELOAD)]);
  return { regular, bold, italic, boldItalic };
}
