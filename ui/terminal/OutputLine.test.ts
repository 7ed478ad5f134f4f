import { describe, expect, it } from "vitest";
import { codePointCount, layoutLine, OutputLine, rowCells, type LineLayout } from "./OutputLine";
import { CELL, testFontSet } from "./testFonts";

function line(...texts: string[]): OutputLine {
  const l = new OutputLine();
  for (const t of texts) l.append(t, {});
  return l;
}

function rowTexts(layout: LineLayout): string[] {
  const rows: string[] = [];
  for (let r = 0; r < layout.rowCount; r++) {
    rows.push(rowCells(layout, r).map((c) => String.fromCodePoint(c.cp)).join(""));
  }
  return rows;
}

const fonts = testFontSet({ extra: "é\u0301😀" });
const lay = (l: OutputLine, cells: number) => layoutLine(l, { fonts, width: cells * CELL });

describe("a closed line", () => {
  it.each([
    ["one run", [["plain text", {}]]],
    ["several styles", [["ab ", { fg: 1 }], ["cd", { bold: true }], ["\tef", {}]]],
    ["astral characters and an empty run", [["😀x", { fg: 2 }], ["", {}], ["é\u0301😀", { italic: true }]]],
  ] as [string, [string, object][]][])("keeps %s as it was while open", (_name, runs) => {
    const open = new OutputLine();
    const closed = new OutputLine();
    for (const [t, style] of runs) {
      open.append(t, style);
      closed.append(t, style);
    }
    closed.close();
    expect(closed.runs).toEqual(open.runs);
    expect(closed.text()).toBe(open.text());
    expect(closed.length).toBe(open.length);
    expect(lay(closed, 5)).toEqual(lay(open, 5));
    // The style objects are the ones given (the view shares them between runs).
    expect(closed.styleOf(0)).toBe(runs[0]![1]);
  });

  it("takes no more text", () => {
    const l = line("done");
    l.close();
    expect(() => l.append("more", {})).toThrow();
    expect(() => l.setRuns([])).toThrow();
  });
});

describe("layout", () => {
  it.each([
    ["breaks after the space and keeps it on the upper row", ["abc def"], 3, ["abc ", "def"]],
    ["cuts a word without spaces at the edge", ["abcdefghij"], 4, ["abcd", "efgh", "ij"]],
    ["moves the word after the last space to the next row", ["ab cd"], 4, ["ab ", "cd"]],
    ["lets trailing spaces run past the edge", ["ab     "], 3, ["ab     "]],
    ["wraps across runs", ["ab", " c", "def"], 4, ["ab ", "cdef"]],
    ["puts a long word after a space on its own rows", ["a bcdefg"], 3, ["a ", "bcd", "efg"]],
  ])("%s", (_name, texts, cells, rows) => {
    expect(rowTexts(lay(line(...texts), cells))).toEqual(rows);
  });

  it("recomputes x from 0 for cells moved to the next row", () => {
    const rows = lay(line("ab cd"), 4);
    expect(rowCells(rows, 1).map((c) => [c.x, c.idx])).toEqual([
      [0, 3],
      [CELL, 4],
    ]);
  });

  it.each([
    ["at x = 0", "\t", 0, 8],
    ["at x = 3 cells", "abc\t", 3, 5],
    ["at x = 8 cells", "abcdefgh\t", 8, 8],
  ])("a tab %s advances to the next stop", (_name, text, at, cells) => {
    const cell = rowCells(lay(line(text), 80), 0)[at]!;
    expect([cell.x, cell.adv]).toEqual([at * CELL, cells * CELL]);
  });

  it("gives a line of one empty run one empty row; it is not empty", () => {
    const l = line("");
    expect(l.isEmpty).toBe(false);
    expect(new OutputLine().isEmpty).toBe(true);
    const rows = lay(l, 10);
    expect(rows.rowCount).toBe(1);
    expect(rowCells(rows, 0)).toEqual([]);
  });

  it("gives each code point a cell: combining marks and astral characters", () => {
    const l = line("e\u0301😀x");
    expect(l.length).toBe(4);
    const cells = rowCells(lay(l, 10), 0);
    expect(cells.map((c) => c.cp)).toEqual([0x65, 0x301, 0x1f600, 0x78]);
    expect(cells.map((c) => c.idx)).toEqual([0, 1, 2, 3]);
  });

  it("lays out missing glyphs one cell wide and queues them", () => {
    const set = testFontSet();
    const cells = rowCells(layoutLine(line("ж"), { fonts: set, width: 80 }), 0);
    expect(cells[0]!.adv).toBe(CELL);
    expect(set.regular.queued.has(0x436)).toBe(true);
  });

  it("uses each run's own variant for advances", () => {
    const set = testFontSet();
    set.bold.glyphs.set(0x57, { ...set.bold.glyphs.get(0x57)!, advance: 12 });
    const l = new OutputLine();
    l.append("W", { bold: true });
    l.append("W", {});
    expect(rowCells(layoutLine(l, { fonts: set, width: 80 }), 0).map((c) => c.x)).toEqual([0, 12]);
  });

  it("is one empty row without fonts", () => {
    const rows = layoutLine(line("abc"), { fonts: null, width: 80 });
    expect(rows.rowCount).toBe(1);
    expect(rowCells(rows, 0)).toEqual([]);
  });

  it("marks the layout stale when runs change", () => {
    const l = line("a");
    l.layoutGen = 3;
    l.append("b", {});
    expect(l.layoutGen).toBe(-1);
    expect(codePointCount("a😀\ud800")).toBe(3);
  });
});
