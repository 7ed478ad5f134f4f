// An RGBA pixel buffer in device pixels and the operations that draw into it. Values written
// are rounded and clamped by the Uint8ClampedArray. Everything is clipped to the buffer.

import type { Glyph } from "./types";

export class Frame {
  readonly data: Uint8ClampedArray;
  private readonly words: Uint32Array;

  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.data = new Uint8ClampedArray(width * height * 4);
    this.words = new Uint32Array(this.data.buffer);
  }

  /** Fills the whole buffer with black of the given alpha. */
  clear(alpha: number): void {
    // RGBA bytes read as one little-endian word put alpha in the top byte.
    this.words.fill(((alpha & 0xff) << 24) >>> 0);
  }

  fillRect(x: number, y: number, w: number, h: number, color: number, alpha = 255): void {
    const x0 = Math.max(0, x);
    const y0 = Math.max(0, y);
    const x1 = Math.min(this.width, x + w);
    const y1 = Math.min(this.height, y + h);
    if (x0 >= x1 || y0 >= y1) return;
    const word = (((alpha & 0xff) << 24) | ((color & 0xff) << 16) | (color & 0xff00) | ((color >> 16) & 0xff)) >>> 0;
    for (let row = y0; row < y1; row++) {
      const base = row * this.width;
      this.words.fill(word, base + x0, base + x1);
    }
  }

  /** Blends colour C into the pixel at byte offset p with alpha a (0-255, may be fractional). */
  blend(p: number, color: number, a: number): void {
    const d = this.data;
    const r = (color >> 16) & 0xff;
    const g = (color >> 8) & 0xff;
    const b = color & 0xff;
    if (a >= 255) {
      d[p] = r;
      d[p + 1] = g;
      d[p + 2] = b;
      d[p + 3] = 255;
      return;
    }
    const da = d[p + 3]!;
    if (da === 0) {
      // Over nothing the colour keeps its own alpha: what "over" gives, without the arithmetic.
      d[p] = r;
      d[p + 1] = g;
      d[p + 2] = b;
      d[p + 3] = a;
      return;
    }
    if (da === 255) {
      d[p] = d[p]! + ((r - d[p]!) * a) / 255;
      d[p + 1] = d[p + 1]! + ((g - d[p + 1]!) * a) / 255;
      d[p + 2] = d[p + 2]! + ((b - d[p + 2]!) * a) / 255;
      return;
    }
    // A see-through frame pixel: composite "over" and keep the result's own alpha.
    const s = a / 255;
    const q = (da / 255) * (1 - s);
    const out = s + q;
    d[p] = (r * s + d[p]! * q) / out;
    d[p + 1] = (g * s + d[p + 1]! * q) / out;
    d[p + 2] = (b * s + d[p + 2]! * q) / out;
    d[p + 3] = out * 255;
  }

  /** Draws a glyph's bitmap with its top-left corner at (x, y) in colour C. */
  blit(glyph: Glyph, x: number, y: number, color: number): void {
    if (glyph.channels === 3) this.blitLcd(glyph, x, y, color);
    else this.blitGray(glyph, x, y, color);
  }

  /**
   * One-channel blit: alpha = coverage. With a `strength` (the glow halo's stamps) the alpha is
   * coverage × strength capped at 254, and a three-channel glyph counts its largest channel.
   */
  blitGray(glyph: Glyph, x: number, y: number, color: number, strength?: number): void {
    const { width: gw, height: gh, coverage, channels } = glyph;
    const cx0 = Math.max(0, -x);
    const cy0 = Math.max(0, -y);
    const cx1 = Math.min(gw, this.width - x);
    const cy1 = Math.min(gh, this.height - y);
    const d = this.data;
    const r = (color >> 16) & 0xff;
    const g = (color >> 8) & 0xff;
    const b = color & 0xff;
    for (let gy = cy0; gy < cy1; gy++) {
      let src = (gy * gw + cx0) * channels;
      let p = ((y + gy) * this.width + x + cx0) * 4;
      for (let gx = cx0; gx < cx1; gx++, src += channels, p += 4) {
        let a = coverage[src]!;
        if (channels === 3) a = Math.max(a, coverage[src + 1]!, coverage[src + 2]!);
        if (a === 0) continue;
        if (strength !== undefined) {
          this.blend(p, color, Math.min(254, a * strength));
        } else if (a === 255) {
          // Full coverage, the common case of crisp fonts: the pixel simply takes the colour.
          d[p] = r;
          d[p + 1] = g;
          d[p + 2] = b;
          d[p + 3] = 255;
        } else {
          this.blend(p, color, a);
        }
      }
    }
  }

  /** Three-channel (subpixel) blit: each colour channel blends with its own coverage; the
   * frame's alpha is left as it is. */
  private blitLcd(glyph: Glyph, x: number, y: number, color: number): void {
    const { width: gw, height: gh, coverage } = glyph;
    const d = this.data;
    const r = (color >> 16) & 0xff;
    const g = (color >> 8) & 0xff;
    const b = color & 0xff;
    const cx0 = Math.max(0, -x);
    const cy0 = Math.max(0, -y);
    const cx1 = Math.min(gw, this.width - x);
    const cy1 = Math.min(gh, this.height - y);
    for (let gy = cy0; gy < cy1; gy++) {
      let src = (gy * gw + cx0) * 3;
      let p = ((y + gy) * this.width + x + cx0) * 4;
      for (let gx = cx0; gx < cx1; gx++, src += 3, p += 4) {
        const ar = coverage[src]!;
        const ag = coverage[src + 1]!;
        const ab = coverage[src + 2]!;
        if ((ar | ag | ab) === 0) continue;
        d[p] = d[p]! + ((r - d[p]!) * ar) / 255;
        d[p + 1] = d[p + 1]! + ((g - d[p + 1]!) * ag) / 255;
        d[p + 2] = d[p + 2]! + ((b - d[p + 2]!) * ab) / 255;
      }
    }
  }
}
