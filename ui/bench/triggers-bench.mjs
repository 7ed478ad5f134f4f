// Bundles the trigger benchmark with esbuild and runs it in Node and in headless Chromium.
// Prints one figure per engine; exits non-zero only when the benchmark itself fails.
import { build } from "esbuild";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), "veldrane-triggers-bench-"));
const CHROMIUM = "/usr/bin/chromium";

function print(where, f) {
  console.log(
    `${where}: ${f.triggers} triggers over ${f.lines} lines in ${f.ms.toFixed(0)} ms = ` +
      `${f.linesPerSecond} lines/s (${f.fired} lines fired)`,
  );
}

try {
  const esm = join(work, "bench.mjs");
  const iife = join(work, "bench.js");
  const entry = join(here, "triggersBench.ts");
  await build({ entryPoints: [entry], outfile: esm, bundle: true, format: "esm", target: "es2022", logLevel: "warning" });
  await build({ entryPoints: [entry], outfile: iife, bundle: true, format: "iife", globalName: "TriggersBench", target: "es2022", logLevel: "warning" });

  const { runTriggerBench } = await import(pathToFileURL(esm).href);
  print("node", runTriggerBench(() => performance.now()));

  const { chromium } = await import("playwright-core");
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
  try {
    const page = await browser.newPage();
    await page.setContent("<!doctype html><title>triggers bench</title>");
    await page.addScriptTag({ path: iife });
    const figures = await page.evaluate(() => globalThis.TriggersBench.runTriggerBench(() => performance.now()));
    print("chromium", figures);
  } finally {
    await browser.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
