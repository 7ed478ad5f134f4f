import { describe, expect, it } from "vitest";
import { toAnsi } from "../../tools/demo-world/src/colour";
import type { StyledRun, TextStyle } from "../terminal/types";
import { encodeColourCodes, FG_CODES, nearestCode } from "./colourCodes";

const run = (text: string, style: TextStyle = {}): StyledRun => ({ text, style });

describe("encodeColourCodes", () => {
  it.each<[string, StyledRun[][], string]>([
    ["red then plain grey: no &n at the end", [[run("perigo", { fg: 0xff0000 }), run(" aqui")]], "&Rperigo&w aqui"],
    ["text that ends in red gets &n", [[run("ok "), run("fim", { fg: 0xff0000 })]], "&wok &Rfim&n"],
    ["a literal ampersand is doubled", [[run("A & B")]], "&wA && B"],
    ["plain text only", [[run("olá")]], "&wolá"],
    ["nearest palette entry", [[run("x", { fg: 0xd01010 })]], "&rx&n"],
    ["background and underline", [[run("a", { fg: 0xffffff, bg: 0x0000ff, underline: true }), run("b", { fg: 0xffffff })]], "&W&4&ua&Wb&n"],
    ["a black background counts as none", [[run("a", { bg: 0x000000 })]], "&wa"],
    ["state carries across lines", [[run("um", { fg: 0x00ff00 })], [run("dois", { fg: 0x00ff00 })]], "&Gum\ndois&n"],
    ["empty runs are skipped", [[run(""), run("x", { fg: 0xffff00 }), run("")]], "&Yx&n"],
    ["nothing selected", [], ""],
  ])("%s", (_name, lines, expected) => {
    expect(encodeColourCodes(lines)).toBe(expected);
  });

  it("prefers the earlier palette entry on a tie", () => {
    // 0x404040 lies exactly halfway between black (k) and grey (K).
    expect(nearestCode(0x404040, FG_CODES)).toBe("k");
  });

  // The demo world decodes codes into ANSI the way the game does; reading that ANSI back
  // through the terminal's 16-colour palette must give the runs we started from.
  it("round-trips through the game's own decoder", () => {
    const palette = [0x000000, 0xc00000, 0x00c000, 0xc0c000, 0x0000c0, 0xc000c0, 0x00c0c0, 0xc0c0c0];
    const bright = [0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff];
    const bgs = [0x000000, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff];
    const readAnsi = (ansi: string): StyledRun[] => {
      const out: StyledRun[] = [];
      let style: TextStyle = {};
      for (const part of ansi.split(/(\x1b\[[0-9;]*m)/)) {
        const sgr = /^\x1b\[([0-9;]*)m$/.exec(part);
        if (!sgr) {
          if (part) out.push({ text: part, style: { ...style } });
          continue;
        }
        const codes = sgr[1].split(";").map(Number);
        const bold = codes.includes(1);
        for (const c of codes) {
          if (c === 0) style = {};
          else if (c === 4) style.underline = true;
          else if (c >= 30 && c <= 37) style.fg = (bold ? bright : palette)[c - 30];
          else if (c >= 40 && c <= 47) style.bg = bgs[c - 40];
        }
      }
      return out;
    };
    const runs = [
      run("Aviso: ", { fg: 0xff0000 }),
      run("ouro & prata", { fg: 0xffff00, bg: 0x0000ff }),
      run(" sublinhado", { fg: 0x00c0c0, underline: true }),
      run(" fim", { fg: 0xc0c0c0 }),
    ];
    const codes = encodeColourCodes([runs]);
    const back = readAnsi(toAnsi(codes)).filter((r) => r.text !== "");
    const norm = (rs: StyledRun[]) => rs.map((r) => [r.text, r.style.fg ?? 0xc0c0c0, r.style.bg ?? null, !!r.style.underline]);
    expect(norm(back)).toEqual(norm(runs));
  });
});
