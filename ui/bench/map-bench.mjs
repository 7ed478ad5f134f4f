// Bundles the automap benchmark and runs it in headless Chromium on a page served by
// veldrane-serve (the storage commands need the core). Prints the figures with their targets.
import { build } from "esbuild";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { CHROMIUM, CHROMIUM_ARGS, startProcess, stopProcess } from "../tests/e2e/helpers.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = resolve(here, "../..", process.argv[2] ?? process.env.BUILD ?? "build");
const serveBinary = join(buildDir, "shells/serve/veldrane-serve");
const work = mkdtempSync(join(tmpdir(), "veldrane-map-bench-"));

if (!existsSync(serveBinary)) {
  console.log(`automap bench skipped: ${serveBinary} is not built`);
  process.exit(0);
}

let serve;
let context;
try {
  const bundle = join(work, "bench.js");
  await build({
    entryPoints: [join(here, "mapBench.ts")],
    outfile: bundle,
    bundle: true,
    format: "iife",
    globalName: "MapBench",
    target: "es2022",
    logLevel: "warning",
  });
  serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: join(work, "data"), HOME: work }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  context = await chromium.launchPersistentContext(join(work, "profile"), {
    executablePath: CHROMIUM,
    viewport: { width: 1024, height: 700 },
    deviceScaleFactor: 1,
    // The bench script is injected into the client's own page, whose policy allows no inline code.
    bypassCSP: true,
    args: CHROMIUM_ARGS,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(serve.match[1]);
  await page.addScriptTag({ path: bundle });
  const f = await page.evaluate(() => globalThis.MapBench.runMapBench());
  const ms = (v) => `${v.toFixed(2)} ms`;
  // On a shared machine the fastest runs are the nearest to the code's own cost.
  console.log(`machine load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores (figures are wall-clock times)`);
  console.log(
    `Room.Info into the model: ${f.walkSteps} messages of a random walk (${f.distinct} rooms) in ${ms(f.feedMs)}: ` +
      `${Math.round(f.roomsPerSecond).toLocaleString("en")} rooms/s (target >= 20,000 rooms/s); fastest run ` +
      `${Math.round(f.walkSteps / (f.feedMinMs / 1000)).toLocaleString("en")} rooms/s`,
  );
  for (const [zoom, r] of Object.entries(f.redraw).sort()) {
    console.log(
      `full redraw at zoom ${zoom} (${r.width}x${r.height} buffer) over a ${f.sectionRooms}-room section on ${f.sectionSheets} sheets: ` +
        `median ${ms(r.medianMs)}, min ${ms(r.minMs)}, max ${ms(r.maxMs)}${zoom === "3" ? " (target <= 8 ms)" : ""}`,
    );
  }
  console.log(
    `map file of ${f.fileRooms} rooms (${(f.fileBytes / 1024).toFixed(0)} KiB) through the storage commands: ` +
      `save ${ms(f.saveMs)} (fastest ${ms(f.saveMinMs)}), load ${ms(f.loadMs)} (fastest ${ms(f.loadMinMs)}) ` +
      `(target < 50 ms each); the page's JSON text takes ` +
      `${ms(f.stringifyMs)}, and a save of an empty map ${ms(f.tinySaveMs)}`,
  );
} finally {
  await context?.close();
  await stopProcess(serve?.proc);
  rmSync(work, { recursive: true, force: true });
}
