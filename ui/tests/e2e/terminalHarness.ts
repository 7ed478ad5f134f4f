// A page for the end-to-end test of the terminal view: a TextView with glyphs from the real
// glyph service, fed a few styled lines, with the view exposed for the test to inspect.
import { loadFontSet, TextView, type ViewEvent } from "../../terminal";

const LINES: ViewEvent[] = [
  { t: "text", text: "Red ", style: { fg: 0xff0000 } },
  { t: "text", text: "green", style: { fg: 0x00ff00, bold: true } },
  { t: "break" },
  { t: "text", text: "on blue", style: { fg: 0xffff00, bg: 0x0000c0 } },
  { t: "break" },
  { t: "text", text: "under", style: { fg: 0x00ffff, underline: true } },
  { t: "break" },
  { t: "notice", parts: [{ text: "Notice ", strong: true }, { text: "text" }] },
];

async function main(): Promise<void> {
  const host = document.getElementById("output")!;
  const view = new TextView(host, { scrollbackLines: 100 });
  const fonts = await loadFontSet("Veldrane Mono", 12, "off", () => view.relayout());
  view.setFonts(fonts);
  for (const event of LINES) view.apply(event);
  view.paint();
  (window as unknown as { harness: unknown }).harness = { view, fonts };
}

main().catch((error: unknown) => {
  (window as unknown as { harnessError: string }).harnessError = String(error);
});
