import { describe, expect, it } from "vitest";
import { splitStacked, stackSeparator } from "./stacking";

describe("command stacking", () => {
  it.each([
    ["no separator", "look", ["look"]],
    ["two commands", "look;score", ["look", "score"]],
    ["doubled separator is literal", "say hi;;there", ["say hi;there"]],
    ["leading separator keeps the line whole", ";look;score", [";look;score"]],
    ["trailing separator adds an empty line", "look;", ["look", ""]],
    ["empty piece between separators", "a; ;b", ["a", " ", "b"]],
    ["literal then split", "a;;;b", ["a;", "b"]],
  ])("%s", (_name, line, expected) => {
    expect(splitStacked(line, ";")).toEqual(expected);
  });

  it("uses any separator, also one outside the basic plane", () => {
    expect(splitStacked("a|b||c", "|")).toEqual(["a", "b|c"]);
    expect(splitStacked("a😀b", "😀")).toEqual(["a", "b"]);
  });

  it("takes the first character of the trimmed setting", () => {
    expect(stackSeparator(" |; ")).toBe("|");
    expect(stackSeparator("")).toBe(";");
  });
});
