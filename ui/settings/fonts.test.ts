import { describe, expect, it } from "vitest";
import { antialiasFor, fontOptions, nearestSize, sizeOptions } from "./fonts";

const catalogue = [
  { name: "Veldrane Mono", monospace: true, sizes: [10, 12, 15] },
  { name: "Fixedsys Excelsior 3.01", monospace: true },
  { name: "Courier New", monospace: true },
  { name: "Ubuntu Mono", monospace: true },
  { name: "DejaVu Sans Mono", monospace: true },
];

describe("font choices", () => {
  it("offers the known families the catalogue has, in their order, with pixel fonts marked", () => {
    expect(fontOptions(catalogue, "Veldrane Mono")).toEqual([
      { family: "Courier New", label: "Courier New" },
      { family: "Fixedsys Excelsior 3.01", label: "Fixedsys Excelsior (pixel font)" },
      { family: "Veldrane Mono", label: "Veldrane Mono (pixel font)" },
      { family: "Ubuntu Mono", label: "Ubuntu Mono" },
    ]);
  });

  it("puts a current family that is not offered first", () => {
    expect(fontOptions(catalogue, "DejaVu Sans Mono")[0]).toEqual({ family: "DejaVu Sans Mono", label: "DejaVu Sans Mono" });
    expect(fontOptions(catalogue, "Consolas")[0]).toEqual({ family: "Consolas", label: "Consolas (not installed)" });
  });

  it("gives pixel fonts their own sizes and others 8 to 14, picking the nearest (earlier on a tie)", () => {
    expect(sizeOptions("Veldrane Mono", catalogue)).toEqual([10, 12, 15]);
    expect(sizeOptions("Ubuntu Mono", catalogue)).toEqual([8, 9, 10, 11, 12, 13, 14]);
    expect(nearestSize([10, 12, 15], 11)).toBe(10);
    expect(nearestSize([12], 9)).toBe(12);
    expect(nearestSize([8, 9, 10, 11, 12, 13, 14], 15)).toBe(14);
  });

  it("draws pixel fonts and Courier New crisp, the rest with ClearType", () => {
    expect(["Veldrane Mono", "Fixedsys Excelsior 3.01", "Courier New", "Ubuntu Mono"].map((f) => antialiasFor(f, catalogue))).toEqual([
      "off",
      "off",
      "off",
      "lcd",
    ]);
  });
});
