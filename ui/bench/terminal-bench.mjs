// Bundles the terminal view benchmark and runs it in headless Chromium at 1920 × 1080, then
// reads the page's memory after a garbage collection. Prints the figures with their targets.
import { build } from "esbuild";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), "veldrane-terminal-bench-"));
const CHROMIUM = "/usr/bin/chromium";
const MB = 1024 * 1024;

/**
 * Resident memory of the largest renderer process of the browser started with `userDataDir`:
 * the one holding the benchmark page. Chromium rewrites its process titles, so the command
 * line is matched as one text.
 */
function pageRendererRss(userDataDir) {
  const procs = new Map();
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8").replace(/\0/g, " ");
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      procs.set(Number(pid), {
        cmd,
        ppid: Number(/PPid:\s+(\d+)/.exec(status)?.[1]),
        rss: Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) * 1024,
      });
    } catch {
      // The process ended while we looked.
    }
  }
  const browsers = new Set(
    [...procs].filter(([, p]) => p.cmd.includes(`--user-data-dir=${userDataDir}`) && !p.cmd.includes("--type=")).map(([pid]) => pid),
  );
  const below = (pid) => {
    for (let p = procs.get(pid); p; p = procs.get(p.ppid)) if (browsers.has(p.ppid)) return true;
    return false;
  };
  let largest = 0;
  for (const [pid, p] of procs) if (p.cmd.includes("--type=renderer") && below(pid)) largest = Math.max(largest, p.rss);
  return largest;
}

try {
  const bundle = join(work, "bench.js");
  await build({
    entryPoints: [join(here, "terminalBench.ts")],
    outfile: bundle,
    bundle: true,
    format: "iife",
    globalName: "TerminalBench",
    target: "es2022",
    logLevel: "warning",
  });
  const userDataDir = join(work, "profile");
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    viewport: { width: 1920, height: 1080 },
    deviceScaleFactor: 1,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    await page.setContent(
      "<!doctype html><title>terminal bench</title><style>html,body{margin:0;height:100%;background:#0d0e10}" +
        "#output{position:relative;width:100vw;height:100vh;overflow:hidden}" +
        ".textview-canvas{position:absolute;inset:0;width:100%;height:100%}</style><div id=output></div>",
    );
    await page.addScriptTag({ path: bundle });
    const rssBefore = pageRendererRss(userDataDir);
    const f = await page.evaluate(() => globalThis.TerminalBench.runTerminalBench(document.getElementById("output")));
    const cdp = await context.newCDPSession(page);
    await cdp.send("HeapProfiler.collectGarbage");
    const heap = await cdp.send("Runtime.getHeapUsage");
    const backing = heap.backingStorageSize ?? 0;
    const rss = pageRendererRss(userDataDir);

    const ms = (v) => `${v.toFixed(2)} ms`;
    console.log(`machine load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores (figures are wall-clock times)`);
    console.log(`terminal view, ${f.width}x${f.height} px, ${f.rowsOnScreen} rows on screen, scrollback ${f.retainedLines} lines`);
    console.log(`apply ${f.lines} lines of ~80 coloured characters: ${ms(f.applyMs)} (target < 1000 ms)`);
    console.log(`full-screen paint: min ${ms(f.paintMinMs)}, median ${ms(f.paintMedianMs)}, max ${ms(f.paintMaxMs)}, first (with layout) ${ms(f.firstPaintMs)} (target < 8 ms)`);
    console.log(
      `memory after GC: JS heap ${(heap.usedSize / MB).toFixed(1)} MB + array buffers ${(backing / MB).toFixed(1)} MB` +
        (rss ? `; page renderer RSS ${(rss / MB).toFixed(1)} MB (${(rssBefore / MB).toFixed(1)} MB before the lines)` : "") +
        " (target < 150 MB)",
    );
  } finally {
    await context.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
