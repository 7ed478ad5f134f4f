// The command line's font, which follows the output font.

import type { CommandLineFont } from "./commandLine";

/** The pixel fonts cannot be drawn by the browser; the box uses Courier New in their place. */
const COURIER_STAND_INS = new Set(["Veldrane Mono", "Courier"]);

export const FIXEDSYS_FAMILY = "Fixedsys Excelsior 3.01";

/** Where the UI assets carry the Fixedsys Excelsior font file for the browser to use. */
export const FIXEDSYS_URL = "fonts/FSEX301-L2.ttf";

/**
 * The box's font for an output font of `family` at `sizePt` points, whose line height in
 * device pixels is `outputLineHeight`.
 */
export function commandLineFont(
  family: string,
  sizePt: number,
  outputLineHeight: number,
  devicePixelRatio: number,
): CommandLineFont {
  if (COURIER_STAND_INS.has(family)) {
    return { family: "Courier New", sizePx: (14 * sizePt) / 10, lineHeightPx: Math.round((18 * sizePt) / 10) };
  }
  return {
    family: family === FIXEDSYS_FAMILY ? `${FIXEDSYS_FAMILY} Web` : family,
    sizePx: (sizePt * 96) / 72,
    lineHeightPx: outputLineHeight / devicePixelRatio,
  };
}

let fixedsysRegistered: Promise<void> | null = null;

/** Registers the shipped Fixedsys file with the page once; failures only cost the look. */
export function registerFixedsys(doc: Document): Promise<void> {
  fixedsysRegistered ??= (async () => {
    if (typeof FontFace === "undefined") return;
    const face = new FontFace(`${FIXEDSYS_FAMILY} Web`, `url(${FIXEDSYS_URL})`);
    doc.fonts.add(face);
    await face.load();
  })().catch((err) => console.warn("the Fixedsys Excelsior font could not be loaded", err));
  return fixedsysRegistered;
}
