// The screen reader mirror under a flood: the real page in headless Chromium, served by
// veldrane-serve with the real core, takes a 20 MB flood from the demo world with the mirror
// off and on (alternating, best of each), and reports the times and how many rows the log kept.
// Two times per run: the wall clock until the page took the flood's last line, and the page's
// main-thread busy time (Chromium's TaskDuration), which other work on a loaded machine
// disturbs far less. The on/off ratio is taken from the busy time.
// VELDRANE_FLOOD_KB and VELDRANE_FLOOD_RUNS change the size and the runs per mode.
import { execFileSync } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { chromium } from "playwright-core";
import {
  CHROMIUM_ARGS,
  demoDataHome,
  demoWorldDir,
  demoWorldMain,
  serveBinary,
  startProcess,
  stopProcess,
  tempDir,
} from "../tests/e2e/helpers.mjs";

const FLOOD_KB = Number(process.env.VELDRANE_FLOOD_KB ?? 20 * 1024);
const RUNS = Number(process.env.VELDRANE_FLOOD_RUNS ?? 2);
const DONE = "FLOODDONE";
const STEP_MS = 600_000;

if (!existsSync(serveBinary)) {
  console.log(`a11y flood bench: skipped, ${serveBinary} is not built`);
  process.exit(0);
}
if (!existsSync(demoWorldMain)) execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });

const cleanups = [];
try {
  const demo = await startProcess("node", [demoWorldMain, "--port", "0", "--quiet"], {}, /demo-world listening on [\d.]+:(\d+)/);
  cleanups.push(() => stopProcess(demo.proc));
  const port = Number(demo.match[1]);
  // The flood's last line puts a word on the command line: the page has taken every line.
  const triggers = { version: 2, items: [{ kind: "trigger", id: "tdone0001", match: "Fim da enxurrada*", send: DONE, sendTo: "command" }] };
  const serves = {};
  for (const mode of ["off", "on"]) {
    const home = demoDataHome(`veldrane-bench-a11y-${mode}-`, port, { screenReader: mode === "on" }, triggers);
    cleanups.push(() => rmSync(home, { recursive: true, force: true }));
    const serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: home }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
    cleanups.push(() => stopProcess(serve.proc));
    serves[mode] = serve.match[1];
  }
  const profile = tempDir("veldrane-bench-a11y-profile-");
  cleanups.push(() => profile.remove());
  const browser = await chromium.launchPersistentContext(profile.dir, {
    executablePath: "/usr/bin/chromium",
    args: CHROMIUM_ARGS,
    viewport: { width: 1024, height: 700 },
  });
  cleanups.push(() => browser.close());

  async function run(mode) {
    const page = await browser.newPage();
    try {
      await page.goto(serves[mode]);
      await page.waitForFunction(() => document.getElementById("world")?.value === "demo", null, { timeout: STEP_MS });
      await page.locator("#connect").click();
      const type = async (text) => {
        await page.locator("#command").click();
        await page.keyboard.type(text);
        await page.keyboard.press("Enter");
      };
      const masked = () => page.waitForFunction(() => document.getElementById("command")?.classList.contains("masked"), null, { timeout: STEP_MS });
      await page.waitForFunction(() => /Connected/.test(document.getElementById("status")?.textContent ?? ""), null, { timeout: STEP_MS });
      await new Promise((r) => setTimeout(r, 500));
      await type("Tester");
      await masked();
      await type("tester");
      await page.waitForFunction(() => !document.getElementById("command")?.classList.contains("masked"), null, { timeout: STEP_MS });
      await new Promise((r) => setTimeout(r, 1000));
      await page.locator("#command").click();
      await page.keyboard.type(`flood ${FLOOD_KB}`);
      const cdp = await browser.newCDPSession(page);
      await cdp.send("Performance.enable");
      const busy = async () => {
        const { metrics } = await cdp.send("Performance.getMetrics");
        const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
        return { task: m.TaskDuration * 1000, script: m.ScriptDuration * 1000, layout: (m.LayoutDuration + m.RecalcStyleDuration) * 1000 };
      };
      const before = await busy();
      const started = Date.now();
      await page.keyboard.press("Enter");
      await page.waitForFunction((done) => (document.getElementById("command")?.textContent ?? "").includes(done), DONE, {
        timeout: STEP_MS,
        polling: 50,
      });
      const ms = Date.now() - started;
      const after = await busy();
      await cdp.detach();
      const rows = await page.locator("#a11y-log > div").count();
      return {
        ms,
        busy: Math.round(after.task - before.task),
        script: Math.round(after.script - before.script),
        layout: Math.round(after.layout - before.layout),
        rows,
      };
    } finally {
      await page.close();
    }
  }

  const best = { off: null, on: null };
  for (let i = 0; i < RUNS; i++) {
    for (const mode of ["off", "on"]) {
      const r = await run(mode);
      console.log(
        `a11y flood bench: mirror ${mode}, run ${i + 1}: ${r.ms} ms wall, page busy ${r.busy} ms ` +
          `(script ${r.script}, style+layout ${r.layout}), ${r.rows} rows in the log`,
      );
      if (!best[mode] || r.busy < best[mode].busy) best[mode] = r;
    }
  }
  const mb = FLOOD_KB / 1024;
  const rate = (r) => (mb / (r.ms / 1000)).toFixed(2);
  const ratio = best.on.busy / best.off.busy;
  console.log(
    `a11y flood bench: ${mb.toFixed(1)} MB flood, best of ${RUNS}: page busy off ${best.off.busy} ms, on ${best.on.busy} ms, ` +
      `on/off ${ratio.toFixed(3)}; wall off ${best.off.ms} ms (${rate(best.off)} MB/s), on ${best.on.ms} ms (${rate(best.on)} MB/s); ` +
      `log rows on ${best.on.rows} (bounded), off ${best.off.rows}`,
  );
  if (best.on.rows > 300) {
    console.error("a11y flood bench: the log grew past its bound");
    process.exitCode = 1;
  }
} finally {
  for (const c of cleanups.reverse()) await c();
}
