// Bundles the game-state benchmark and runs it in headless Chromium (it needs a page: the
// vitals bar and the effects overlay render into the DOM). Prints one line per dialect.
import { build } from "esbuild";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), "veldrane-gamestate-bench-"));
const CHROMIUM = "/usr/bin/chromium";
/** What one page must sustain. */
const TARGET = 50_000;

try {
  const iife = join(work, "bench.js");
  await build({
    entryPoints: [join(here, "gamestateBench.ts")],
    outfile: iife,
    bundle: true,
    format: "iife",
    globalName: "GameStateBench",
    target: "es2022",
    logLevel: "warning",
  });
  const { chromium } = await import("playwright-core");
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
  let slow = false;
  try {
    const page = await browser.newPage();
    await page.setContent("<!doctype html><title>game state bench</title><body></body>");
    await page.addScriptTag({ path: iife });
    // Every message also reaches the debug console (one entry per frame), as in the page.
    const figures = await page.evaluate(() => globalThis.GameStateBench.runGameStateBench(() => performance.now()));
    for (const f of figures) {
      console.log(
        `chromium: ${f.messages} ${f.dialect} GMCP messages + one render in ${f.ms.toFixed(1)} ms ` +
          `(render ${f.renderMs.toFixed(1)} ms) = ${f.messagesPerSecond} messages/s`,
      );
      if (f.messagesPerSecond < TARGET) slow = true;
    }
  } finally {
    await browser.close();
  }
  if (slow) console.log(`below the target of ${TARGET} messages/s`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
