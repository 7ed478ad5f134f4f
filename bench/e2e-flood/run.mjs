// End-to-end flood benchmark: one flood server (flood-server.mjs) and, in the same run, the
// clients a player would use against it: the desktop `veldrane` under Xvfb, `veldrane-serve`
// with Chromium at 1920x1080, TinTin++ and TinyFugue 5 in a 160x50 tmux. Each client has one
// trigger "FLOOD-END *" that sends "flood-done"; the figure is the time from the first flood
// byte to that answer. Then, in the browser mode, a key typed during a flood must echo on the
// command line (its latency), and the peak memory of each shell's processes during a large
// flood is sampled against their idle size.
//
//   node bench/e2e-flood/run.mjs [--build build] [--mb 8] [--big-mb 100] [--only a,b,...]
//                                [--modes plain,mccp] [--runs 1]
// clients: desktop, browser, tintin, tf5; extra steps: latency, memory.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { chromium } = createRequire(join(repo, "ui/package.json"))("playwright-core");

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i < 0 ? fallback : process.argv[i + 1];
}
const build = resolve(repo, arg("build", "build"));
const MB = Number(arg("mb", 8));
const BIG_MB = Number(arg("big-mb", 100));
const RUNS = Number(arg("runs", 1));
const ONLY = new Set(arg("only", "desktop,browser,tintin,tf5,latency,memory").split(","));
const MODES = arg("modes", "plain,mccp").split(",");
/** A client that has not answered within this long is reported as failed. */
const FLOOD_TIMEOUT_MS = Number(arg("timeout-s", 240)) * 1000;
const TRIGGER_WORLD = "flood";

const serveBinary = join(build, "shells/serve/veldrane-serve");
const desktopBinary = join(build, "shells/desktop/veldrane");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const scratch = mkdtempSync(join(tmpdir(), "veldrane-flood-"));
const children = new Set();

function start(cmd, args, opts = {}) {
  const proc = spawn(cmd, args, { stdio: ["ignore", "pipe", "pipe"], ...opts });
  children.add(proc);
  proc.on("exit", () => children.delete(proc));
  proc.stderrText = "";
  proc.stderr?.on("data", (d) => (proc.stderrText = (proc.stderrText + d).slice(-4000)));
  return proc;
}

async function stop(proc) {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
  const exited = new Promise((r) => proc.once("exit", r));
  proc.kill("SIGTERM");
  const timer = setTimeout(() => proc.kill("SIGKILL"), 5000);
  await exited;
  clearTimeout(timer);
}

/** Starts a flood server; `next()` resolves with the next connection's result line. */
async function floodServer(mb, mccp) {
  const proc = start("node", [join(here, "flood-server.mjs"), "--mb", String(mb), ...(mccp ? ["--mccp"] : [])]);
  const lines = createInterface({ input: proc.stdout });
  const queue = [];
  const waiters = [];
  lines.on("line", (line) => (waiters.length ? waiters.shift()(line) : queue.push(line)));
  const nextLine = () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((r) => waiters.push(r)));
  const first = await nextLine();
  const port = Number(/flood listening on (\d+)/.exec(first)?.[1]);
  if (!port) throw new Error(`flood server: ${first}`);
  const next = async () => {
    const timeout = sleep(FLOOD_TIMEOUT_MS).then(() => null);
    const line = await Promise.race([nextLine(), timeout]);
    return line === null ? null : JSON.parse(line);
  };
  return { proc, port, next, stop: () => stop(proc) };
}

/** A data folder whose one world is the flood server and whose one trigger answers it. */
function dataHome(port, mccp) {
  const home = mkdtempSync(join(scratch, "home-"));
  const dir = join(home, "org.veldrane.client");
  mkdirSync(dir, { recursive: true });
  const world = { id: TRIGGER_WORLD, name: "Flood", host: "127.0.0.1", port, charset: "cp1252", allowMccp: mccp, allowGmcp: true, username: "" };
  const settings = { version: 1, worlds: [world], seededWorlds: ["veldrane3"], lastWorldId: TRIGGER_WORLD, autoReconnect: 0 };
  writeFileSync(join(dir, "settings.json"), JSON.stringify(settings));
  const trigger = { kind: "trigger", id: "tflood001", world: TRIGGER_WORLD, match: "FLOOD-END *", send: "flood-done" };
  writeFileSync(join(dir, "triggers.json"), JSON.stringify({ version: 2, items: [trigger] }));
  return home;
}

// ---- process memory ---------------------------------------------------------------------

function processTree(root) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(name), ppid);
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Set([root]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const [pid, ppid] of parents) if (tree.has(ppid) && !tree.has(pid)) tree.add(pid), (grown = true);
  }
  return [...tree];
}

/** Resident memory of the processes under the given roots, in MiB. */
function treeRss(roots) {
  let kb = 0;
  for (const root of roots) {
    for (const pid of processTree(root)) {
      try {
        const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
        if (m) kb += Number(m[1]);
      } catch {
        // gone meanwhile
      }
    }
  }
  return kb / 1024;
}

function sampler(roots) {
  let peak = 0;
  const timer = setInterval(() => (peak = Math.max(peak, treeRss(roots()))), 100);
  return { stop: () => (clearInterval(timer), peak) };
}

// ---- the browser mode -------------------------------------------------------------------

async function browserSession(home) {
  const serve = start(serveBinary, [], { env: { ...process.env, XDG_DATA_HOME: home, HOME: home } });
  const url = await new Promise((ok, fail) => {
    const lines = createInterface({ input: serve.stdout });
    lines.once("line", (l) => (/^veldrane-serve: (\S+)$/.exec(l) ? ok(/^veldrane-serve: (\S+)$/.exec(l)[1]) : fail(new Error(l))));
    serve.once("exit", (c) => fail(new Error(`veldrane-serve exited ${c}: ${serve.stderrText}`)));
  });
  const profile = mkdtempSync(join(scratch, "chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1920, height: 1080 },
    deviceScaleFactor: 1,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.on("pageerror", (e) => console.error(`  page error: ${e}`));
  await page.goto(url);
  // Ready once the splash is painted and the command line has focus.
  await page.waitForFunction(() => document.activeElement?.id === "command", null, { timeout: 30_000 });
  // The page readies its audio on the first key; that belongs to start-up, not to the flood.
  await page.keyboard.press("Shift");
  await sleep(500);
  const browserPid = context.browser()?.process?.()?.pid;
  const roots = () => [serve.pid, ...chromiumRoots(profile)];
  return {
    page,
    serve,
    roots,
    connect: () => page.keyboard.press("Enter"),
    close: async () => {
      await context.close().catch(() => {});
      await stop(serve);
      rmSync(profile, { recursive: true, force: true });
      void browserPid;
    },
  };
}

/** The Chromium processes started for a profile (the browser and its children). */
function chromiumRoots(profile) {
  const roots = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const cmd = readFileSync(`/proc/${name}/cmdline`, "utf8");
      if (cmd.includes(profile) && !cmd.includes("--type=")) roots.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return roots;
}

async function runBrowser(mccp) {
  const flood = await floodServer(MB, mccp);
  const home = dataHome(flood.port, mccp);
  const session = await browserSession(home);
  try {
    await session.connect();
    return await flood.next();
  } finally {
    await session.close();
    await flood.stop();
  }
}

// ---- the desktop window under Xvfb ------------------------------------------------------

async function runDesktop(mccp, { mb = MB, memory = false } = {}) {
  const flood = await floodServer(mb, mccp);
  const home = dataHome(flood.port, mccp);
  const log = join(home, "stderr.log");
  const inner = `
    "$1" 2>"$2" & pid=$!
    echo "pid $pid"
    for _ in $(seq 1 300); do grep -q "command load_triggers" "$2" && break; sleep 0.1; done
    wid=$(xdotool search --sync --onlyvisible --name "Veldrane Client" | head -n 1)
    xdotool windowfocus --sync "$wid"; sleep 1
    xdotool key shift; sleep 0.5
    echo ready
    read -r _
    xdotool key Return
    wait $pid`;
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: home,
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    VELDRANE_TRACE_COMMANDS: "1",
    DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus",
  };
  const x = spawn("xvfb-run", ["-a", "-s", "-screen 0 1920x1080x24", "bash", "-c", inner, "desktop", desktopBinary, log], {
    env,
    stdio: ["pipe", "pipe", "pipe"],
  });
  children.add(x);
  let pid = 0;
  const ready = new Promise((ok, fail) => {
    createInterface({ input: x.stdout }).on("line", (l) => {
      if (l.startsWith("pid ")) pid = Number(l.slice(4));
      if (l === "ready") ok();
    });
    x.once("exit", (c) => fail(new Error(`the desktop shell exited (${c}): ${existsSync(log) ? readFileSync(log, "utf8").slice(-2000) : ""}`)));
  });
  try {
    await ready;
    let idle = 0;
    let samples = null;
    if (memory) {
      await sleep(1500);
      idle = treeRss([pid]);
      samples = sampler(() => [pid]);
    }
    x.stdin.write("go\n");
    const result = await flood.next();
    if (samples) Object.assign(result ?? {}, { idleMiB: idle, peakMiB: samples.stop() });
    return result;
  } finally {
    if (pid) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {
        // already gone
      }
    }
    await new Promise((r) => (x.exitCode !== null ? r() : x.once("exit", r)));
    children.delete(x);
    await flood.stop();
  }
}

// ---- terminal clients in tmux -----------------------------------------------------------

async function runTmux(name, mccp, command) {
  const flood = await floodServer(MB, mccp);
  const dir = mkdtempSync(join(scratch, `${name}-`));
  const session = `flood-${name}-${process.pid}`;
  const cmd = command(flood.port, dir);
  try {
    execFileSync("tmux", ["new-session", "-d", "-s", session, "-x", "160", "-y", "50", cmd], { env: { ...process.env, HOME: dir } });
    return await flood.next();
  } finally {
    try {
      execFileSync("tmux", ["kill-session", "-t", session], { stdio: "ignore" });
    } catch {
      // already gone
    }
    await flood.stop();
  }
}

const tintin = (mccp) =>
  runTmux("tintin", mccp, (port, dir) => {
    const script = join(dir, "flood.tin");
    writeFileSync(script, `#action {FLOOD-END %1} {flood-done}\n#session flood 127.0.0.1 ${port}\n`);
    return `${findBinary("tt++")} ${script}`;
  });

const tf5 = (mccp) =>
  runTmux("tf5", mccp, (port, dir) => {
    const script = join(dir, "flood.tf");
    writeFileSync(script, `/def -t"FLOOD-END *" floodend = /send flood-done\n/addworld flood 127.0.0.1 ${port}\n/connect flood\n`);
    return `${findBinary("tf")} -f${script}`;
  });

// ---- key echo latency and memory in the browser mode --------------------------------------

/** Milliseconds from a key press until the page has it in its command line and has painted a
 * frame since. */
async function keyEcho(page) {
  const before = await page.evaluate(() => document.getElementById("command")?.textContent?.length ?? 0).catch(() => 0);
  const t0 = performance.now();
  await page.keyboard.press("KeyX");
  await page.waitForFunction((n) => (document.getElementById("command")?.textContent?.length ?? 0) > n, before, { polling: "raf" });
  return performance.now() - t0;
}

async function browserLatencyAndMemory(mb, { latency, memory }) {
  const flood = await floodServer(mb, false);
  const home = dataHome(flood.port, false);
  const session = await browserSession(home);
  const out = {};
  try {
    const page = session.page;
    if (memory) {
      await sleep(1500);
      out.idleMiB = treeRss(session.roots());
    }
    // The same keys with no flood first: what the machine itself adds to an echo.
    const idleDelays = [];
    for (let i = 0; latency && i < 5; i++) {
      idleDelays.push(await keyEcho(page));
      await sleep(200);
    }
    await page.keyboard.press("Control+KeyA");
    await page.keyboard.press("Backspace");
    const samples = memory ? sampler(session.roots) : null;
    await session.connect();
    const result = flood.next();
    let finished = null;
    void result.then((r) => (finished = r ?? { failed: true }));
    const delays = [];
    await sleep(300);
    while (latency && !finished) {
      delays.push(await keyEcho(page));
      await sleep(200);
    }
    Object.assign(out, await result);
    if (samples) out.peakMiB = samples.stop();
    if (idleDelays.length) {
      idleDelays.sort((a, b) => a - b);
      out.idleKeyMedianMs = Math.round(idleDelays[Math.floor(idleDelays.length / 2)]);
    }
    if (delays.length) {
      delays.sort((a, b) => a - b);
      out.keys = delays.length;
      out.keyMedianMs = Math.round(delays[Math.floor(delays.length / 2)]);
      out.keyMaxMs = Math.round(delays[delays.length - 1]);
    }
  } finally {
    await session.close();
    await flood.stop();
  }
  return out;
}

// ---- report -----------------------------------------------------------------------------

/** The path of an installed program (Debian puts the game clients in /usr/games), or null. */
function findBinary(bin) {
  for (const dir of [...(process.env.PATH ?? "").split(":"), "/usr/games"]) {
    if (dir && existsSync(join(dir, bin))) return join(dir, bin);
  }
  return null;
}
const haveBinary = (bin) => findBinary(bin) !== null;

function ensureTerminalClients() {
  const want = [
    ["tintin", "tt++", "tintin++"],
    ["tf5", "tf", "tf5"],
  ].filter(([client, bin]) => ONLY.has(client) && !haveBinary(bin));
  if (want.length === 0) return;
  // The comparison clients are only needed here, so they are installed here, not by setup.
  try {
    execFileSync("apt-get", ["install", "-y", "-q", ...want.map((w) => w[2])], { stdio: "ignore", env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" } });
  } catch {
    console.log(`  could not install ${want.map((w) => w[2]).join(", ")}: those figures are skipped`);
  }
}

async function main() {
  ensureTerminalClients();
  const clients = [
    ["desktop", existsSync(desktopBinary) && haveBinary("xvfb-run") && haveBinary("xdotool"), runDesktop],
    ["browser", existsSync(serveBinary), runBrowser],
    ["tintin", haveBinary("tt++"), tintin],
    ["tf5", haveBinary("tf"), tf5],
  ].filter(([name]) => ONLY.has(name));
  const table = {};
  console.log(`e2e-flood: ${MB} MB of coloured text per run, ${RUNS} run(s); machine load ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
  for (const mode of MODES) {
    for (const [name, available, run] of clients) {
      if (!available) {
        console.log(`  ${name}: not available, skipped`);
        continue;
      }
      for (let i = 0; i < RUNS; i++) {
        let result;
        try {
          result = await run(mode === "mccp");
        } catch (error) {
          console.log(`  ${name} ${mode}: failed: ${String(error?.message ?? error).split("\n")[0]}`);
          continue;
        }
        const key = `${name} ${mode}`;
        if (!result) {
          console.log(`  ${key}: no answer within ${FLOOD_TIMEOUT_MS / 1000} s`);
          continue;
        }
        (table[key] ??= []).push(result.mbps);
        console.log(`  ${key.padEnd(16)} ${String(result.mbps).padStart(7)} MB/s  (${result.ms} ms${mode === "mccp" && !result.mccp ? ", client refused MCCP" : ""})`);
      }
    }
  }
  const best = (key) => (table[key] ? Math.max(...table[key]) : null);
  for (const mode of MODES) {
    const tf = best(`tf5 ${mode}`);
    const tt = best(`tintin ${mode}`);
    for (const shell of ["desktop", "browser"]) {
      const mine = best(`${shell} ${mode}`);
      if (mine === null) continue;
      const ratio = (other, label) => (other ? `${(mine / other).toFixed(2)}x ${label}` : null);
      const parts = [ratio(tf, "TinyFugue 5"), ratio(tt, "TinTin++")].filter(Boolean);
      if (parts.length) console.log(`  ${shell} ${mode}: ${parts.join(", ")}`);
    }
  }
  if (ONLY.has("latency") || ONLY.has("memory")) {
    if (existsSync(serveBinary)) {
      const mb = ONLY.has("memory") ? BIG_MB : MB;
      const r = await browserLatencyAndMemory(mb, { latency: ONLY.has("latency"), memory: ONLY.has("memory") });
      if (r.keys) console.log(`  browser key echo during a ${mb} MB flood: median ${r.keyMedianMs} ms, worst ${r.keyMaxMs} ms over ${r.keys} keys (${r.idleKeyMedianMs} ms with no flood)`);
      if (r.peakMiB) console.log(`  browser memory during a ${mb} MB flood (${r.mbps} MB/s): idle ${r.idleMiB.toFixed(0)} MiB, peak ${r.peakMiB.toFixed(0)} MiB, +${(r.peakMiB - r.idleMiB).toFixed(0)} MiB`);
    }
    if (ONLY.has("memory") && existsSync(desktopBinary)) {
      const r = await runDesktop(false, { mb: BIG_MB, memory: true }).catch((e) => ({ error: String(e?.message ?? e).split("\n")[0] }));
      if (!r?.peakMiB) console.log(`  desktop memory during a ${BIG_MB} MB flood: no figure (${r?.error ?? "no answer in time"})`);
      else console.log(`  desktop memory during a ${BIG_MB} MB flood (${r.mbps} MB/s): idle ${r.idleMiB.toFixed(0)} MiB, peak ${r.peakMiB.toFixed(0)} MiB, +${(r.peakMiB - r.idleMiB).toFixed(0)} MiB`);
    }
  }
}

try {
  await main();
} finally {
  for (const proc of children) proc.kill("SIGKILL");
  rmSync(scratch, { recursive: true, force: true });
}
