// The font choices of the General tab: which families are offered, how they are labelled, which
// sizes each takes and which rendering suits it.

import { PIXEL_FONT_SIZES } from "./settings";

/** A family as the font catalogue reports it (`font_families`). */
export interface FontFamily {
  name: string;
  monospace?: boolean;
  /** The fixed sizes of a pixel font; absent for scalable fonts. */
  sizes?: number[] | null;
}

/** Families the output is meant for, in the order offered; others are not listed. */
export const OFFERED_FAMILIES = [
  "Consolas",
  "Courier",
  "Courier New",
  "Fixedsys Excelsior 3.01",
  "Veldrane Mono",
  "Lucida Console",
  "Ubuntu Mono",
] as const;

const SCALABLE_SIZES = [8, 9, 10, 11, 12, 13, 14];
const SHORT_NAMES: Record<string, string> = { "Fixedsys Excelsior 3.01": "Fixedsys Excelsior" };

export interface FontOption {
  family: string;
  label: string;
}

function findFamily(families: readonly FontFamily[], name: string): FontFamily | undefined {
  const lower = name.toLowerCase();
  return families.find((f) => f.name.toLowerCase() === lower);
}

/** Fixed sizes of a pixel font, or null for a scalable one. */
export function pixelSizes(family: string, families: readonly FontFamily[]): number[] | null {
  const known = PIXEL_FONT_SIZES[family];
  if (known) return known;
  const sizes = findFamily(families, family)?.sizes;
  return sizes && sizes.length > 0 ? [...sizes] : null;
}

function labelOf(family: string, families: readonly FontFamily[]): string {
  const name = SHORT_NAMES[family] ?? family;
  return pixelSizes(family, families) ? `${name} (pixel font)` : name;
}

/** The families to offer; the current one comes first when the list lacks it. */
export function fontOptions(families: readonly FontFamily[], current: string): FontOption[] {
  const options: FontOption[] = OFFERED_FAMILIES.filter((f) => findFamily(families, f)).map((family) => ({
    family,
    label: labelOf(family, families),
  }));
  if (!options.some((o) => o.family === current)) {
    const installed = findFamily(families, current) !== undefined;
    options.unshift({ family: current, label: installed ? labelOf(current, families) : `${current} (not installed)` });
  }
  return options;
}

/** The sizes a family offers. */
export function sizeOptions(family: string, families: readonly FontFamily[]): number[] {
  return pixelSizes(family, families) ?? SCALABLE_SIZES;
}

/** The size of `sizes` nearest to `current`; the earlier one on a tie. */
export function nearestSize(sizes: readonly number[], current: number): number {
  let best = sizes[0];
  for (const s of sizes) if (Math.abs(s - current) < Math.abs(best - current)) best = s;
  return best;
}

/** Rendering that suits a family: pixel fonts and Courier New are drawn crisp. */
export function antialiasFor(family: string, families: readonly FontFamily[]): "off" | "lcd" {
  return pixelSizes(family, families) || family === "Courier New" ? "off" : "lcd";
}
