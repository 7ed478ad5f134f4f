// Records the terminal view shares with the core: styled text, output events and the font
// commands' JSON records.

/** A run's style; absent colours mean the default, flags are present only when true. */
export interface TextStyle {
  fg?: number;
  bg?: number;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  strike?: boolean;
}

export interface StyledRun {
  text: string;
  style: TextStyle;
}

export interface NoticePart {
  text: string;
  strong?: boolean;
}

/** What an output view reads from an output event; any event record with a `t` fits. */
export interface ViewEvent {
  t: string;
  text?: string;
  style?: TextStyle;
  parts?: NoticePart[];
}

/** One item of a connection's "events" message, or a notice the page makes itself. Unknown
 * kinds are allowed through and ignored by the views. */
export type OutputEvent = { sink?: string; channel?: string } & (
  | { t: "text"; text: string; style: TextStyle }
  | { t: "break" }
  | { t: "clearScreen" }
  | { t: "alert" }
  | { t: "remapBlack" }
  | { t: "echo"; text: string }
  | { t: "notice"; text?: string; parts?: NoticePart[] }
  | { t: "inputMasked"; masked: boolean }
  | { t: "gmcp"; package: string; data: unknown }
  | { t: "status"; compressed: boolean; gmcp: boolean }
);

export type AntialiasMode = "off" | "gray" | "lcd";

export interface FontSpec {
  family: string;
  sizePx: number;
  bold?: boolean;
  italic?: boolean;
  antialias?: AntialiasMode;
}

export interface FontMetrics {
  family: string;
  ascent: number;
  descent: number;
  lineHeight: number;
  cellWidth: number;
  monospace: boolean;
  raster: boolean;
  syntheticBold: boolean;
  underlinePosition: number;
  underlineThickness: number;
}

/** A glyph as the `rasterize` command sends it. */
export interface GlyphBitmap {
  ch: number;
  width: number;
  height: number;
  left: number;
  top: number;
  advance: number;
  channels: 1 | 3;
  coverage: number[];
}

/** A cached glyph: the bitmap with its coverage as bytes (width × height × channels, rows top
 * to bottom, no padding). */
export interface Glyph extends Omit<GlyphBitmap, "coverage"> {
  coverage: Uint8Array;
}
