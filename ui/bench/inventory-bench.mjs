// Bundles the inventory benchmark and runs it in headless Chromium at 1024 × 700 with the page's
// real stylesheet. Prints the figures with their target; with SCREENSHOT=<file> also saves a
// picture of the pane.
import { build } from "esbuild";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..");
const work = mkdtempSync(join(tmpdir(), "veldrane-inventory-bench-"));

function sheets(dir) {
  const found = [];
  for (const name of readdirSync(dir).sort()) {
    if (["node_modules", "dist", "tests", "bench"].includes(name) || name.startsWith(".")) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) found.push(...sheets(path));
    else if (name.endsWith(".css") && dir !== ui) found.push(path);
  }
  return found;
}

try {
  const bundle = join(work, "bench.js");
  await build({
    entryPoints: [join(here, "inventoryBench.ts")],
    outfile: bundle,
    bundle: true,
    format: "iife",
    globalName: "InventoryBench",
    target: "es2022",
    logLevel: "warning",
  });
  const css = [join(ui, "styles.css"), ...sheets(ui)].map((p) => readFileSync(p, "utf8")).join("\n");
  const context = await chromium.launchPersistentContext(join(work, "profile"), {
    executablePath: "/usr/bin/chromium",
    viewport: { width: 1024, height: 700 },
    deviceScaleFactor: 1,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    // The page's icons come from the built assets (ui/dist), served under a made-up origin.
    const html =
      `<!doctype html><title>inventory bench</title><style>${css}</style><body class="panels show-vnums">` +
      `<div id="app"><div id="main-area"><div id="stage"><div id="output"></div></div>` +
      `<aside id="sidebar"><div id="charpane"></div></aside></div></div></body>`;
    await page.route("http://bench.invalid/**", (route) => {
      const path = new URL(route.request().url()).pathname;
      if (path === "/") return route.fulfill({ contentType: "text/html", body: html });
      const file = join(ui, "dist", path);
      if (!existsSync(file)) return route.fulfill({ status: 404 });
      return route.fulfill({ contentType: path.endsWith(".svg") ? "image/svg+xml" : "application/octet-stream", body: readFileSync(file) });
    });
    await page.goto("http://bench.invalid/");
    await page.addScriptTag({ path: bundle });
    const f = await page.evaluate(() =>
      globalThis.InventoryBench.runInventoryBench(document.getElementById("charpane"), document.getElementById("stage")),
    );
    // The machine is shared: wall-clock figures include waiting for a core, so the renderer
    // main thread's own CPU time per render is measured too.
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const threadTime = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ThreadTime")?.value ?? NaN;
    // Five batches of ten; the quietest batch is the figure (others wait on the shared cores).
    const cpuPer = async (fn) => {
      let best = Infinity;
      for (let batch = 0; batch < 5; batch++) {
        const before = await threadTime();
        await page.evaluate(([name, n]) => { for (let i = 0; i < n; i++) globalThis.InventoryBench[name](); }, [fn, 10]);
        best = Math.min(best, ((await threadTime()) - before) * 100);
      }
      return best;
    };
    const cpuMs = await cpuPer("renderOnce");
    const scriptMs = await cpuPer("detachedOnce");
    const floorMs = await cpuPer("floorOnce");
    const ms = (v) => `${v.toFixed(2)} ms`;
    console.log(`machine load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores (figures are wall-clock times)`);
    console.log(
      `inventory tab, ${f.rows} rows (20 containers of 20 unfolded): build ${ms(f.buildMedianMs)} median, ` +
        `build + layout ${ms(f.totalMedianMs)} median, ${ms(f.totalMaxMs)} max, first ${ms(f.firstMs)} (target < 16 ms)`,
    );
    console.log(`inventory tab, renderer main-thread CPU time per render with layout: ${ms(cpuMs)} (target < 16 ms); building the rows off the page: ${ms(scriptMs)}; for scale, 500 bare rows of ten spans: ${ms(floorMs)}`);
    if (process.env.SCREENSHOT) {
      await page.waitForLoadState("networkidle");
      await page.screenshot({ path: process.env.SCREENSHOT });
    }
  } finally {
    await context.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
