// The terminal view: glyph cache and font sets, the line model, the output view and its
// painting. Other modules use only what is exported here.

export { GlyphCache, loadFontSet, pickFont, sizePxFor, type FontSet, type FontServices } from "./GlyphCache";
export { OutputLine, layoutLine, rowCells, codePointCount, type LineLayout, type Cell } from "./OutputLine";
export {
  TextView,
  DEFAULT_FG,
  ECHO_STYLE,
  NOTICE_STYLE,
  NOTICE_STRONG_STYLE,
  normaliseGlowText,
  wordAt,
  type ViewOptions,
  type SplashLine,
  type RowPos,
  type TextPos,
  type VisibleRow,
} from "./TextView";
export { Frame } from "./Frame";
export type * from "./types";
