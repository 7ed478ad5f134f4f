// The main page's entry point.
//
// Until the client controller takes over start-up, the page shows the output view with the
// default font and a splash, so the terminal can be seen working against the real core.
import { invoke } from "./shell";
import { loadFontSet, TextView } from "./terminal";

/** Font the view uses before any settings are read: the built-in font at 10 points. */
const DEFAULT_FAMILY = "Veldrane Mono";
const DEFAULT_SIZE_PT = 10;

async function start(): Promise<void> {
  const platform = await invoke<string>("platform");
  document.documentElement.dataset.platform = platform;
  const output = document.getElementById("output")!;
  const view = new TextView(output, { scrollbackLines: 10000 });
  view.setSplash([{ text: "Veldrane Client", color: 0xffffff, bold: true }]);
  const fonts = await loadFontSet(DEFAULT_FAMILY, DEFAULT_SIZE_PT, "off", () => view.relayout());
  view.setFonts(fonts);
}

start().catch((error: unknown) => {
  console.error("start-up failed", error);
  document.body.textContent = `Failed to start: ${String(error)}`;
});
