// End-to-end flood benchmark: one flood server (flood-server.mjs) and, in the same run, the
// clients a player would use against it: the desktop `veldrane` under Xvfb, `veldrane-serve`
// with Chromium at 1920x1080, TinTin++ and TinyFugue 5 in a 160x50 tmux. Each client has one
// trigger "FLOOD-END *" that sends "flood-done"; the figure is the time from the first flood
// byte to that answer. Then, in the browser mode, a key typed during a flood must echo on the
// command line (its latency), and the peak memory of each shell's processes during a large
// flood is sampled against their idle size.
//
//   node bench/e2e-flood/run.mjs [--build build] [--mb 8] [--big-mb 100] [--only a,b,...]
//                                [--modes plain,mccp,tls] [--runs 1] [--cpu-profile FILE] [--trace FILE]
//                                [--viewport 1920x1080]
// clients: desktop, browser, probe (the core alone, answered by this script), floor (Chromium
// carrying the same bytes to a page that does nothing: the most any page can take), tintin,
// tf5; extra steps: latency, memory.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { X509Certificate } from "node:crypto";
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
const ONLY = new Set(arg("only", "desktop,browser,probe,floor,tintin,tf5,latency,memory").split(","));
// "tls" is the plain flood through TLS, for our two shells only (the terminal clients in the
// comparison have no TLS of their own, or none that is comparable).
const MODES = arg("modes", "plain,mccp,tls").split(",");
/** A client that has not answered within this long is reported as failed. */
const FLOOD_TIMEOUT_MS = Number(arg("timeout-s", 240)) * 1000;
const TRIGGER_WORLD = "flood";
/** Where the page's CPU profile of a browser flood goes (Chrome's .cpuprofile), if anywhere. */
const CPU_PROFILE = arg("cpu-profile", null);
/** Where a Chrome trace of the page during a browser flood goes, if anywhere. */
const TRACE = arg("trace", null);
const [vw, vh] = arg("viewport", "1920x1080").split("x").map(Number);
const VIEWPORT = { width: vw, height: vh };

const serveBinary = join(build, "shells/serve/veldrane-serve");
const desktopBinary = join(build, "shells/desktop/veldrane");
const probeBinary = join(build, "shells/probe/veldrane-probe");
const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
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
async function floodServer(mb, mode) {
  const tls = mode === "tls" ? certificate() : null;
  const extra = mode === "mccp" ? ["--mccp"] : tls ? ["--tls-cert", tls.cert, "--tls-key", tls.key] : [];
  const proc = start("node", [join(here, "flood-server.mjs"), "--mb", String(mb), ...extra]);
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
  return { proc, port, next, stop: () => stop(proc), fingerprint: tls?.fingerprint ?? null };
}

/** A self-signed certificate for the TLS flood, made once per run with openssl; the client
 * world trusts it by its fingerprint, as a player who pinned it would. */
let madeCertificate = null;
function certificate() {
  if (madeCertificate) return madeCertificate;
  const cert = join(scratch, "flood-cert.pem");
  const key = join(scratch, "flood-key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", cert], { stdio: "ignore" });
  const fingerprint = new X509Certificate(readFileSync(cert)).fingerprint256;
  return (madeCertificate = { cert, key, fingerprint });
}

/** A data folder whose one world is the flood server and whose one trigger answers it. */
function dataHome(flood, mode) {
  const home = mkdtempSync(join(scratch, "home-"));
  const dir = join(home, "org.veldrane.client");
  mkdirSync(dir, { recursive: true });
  const world = { id: TRIGGER_WORLD, name: "Flood", host: "127.0.0.1", port: flood.port, charset: "cp1252", allowMccp: mode === "mccp", allowGmcp: true, username: "" };
  if (flood.fingerprint) Object.assign(world, { tls: true, tlsPin: flood.fingerprint });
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

/** Resident memory of the processes under the given roots, in MiB, in all and by kind. */
function treeRssByKind(roots) {
  const kinds = {};
  let total = 0;
  for (const root of roots) {
    for (const pid of processTree(root)) {
      try {
        const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
        if (!m) continue;
        const mib = Number(m[1]) / 1024;
        const kind = processKind(pid);
        kinds[kind] = (kinds[kind] ?? 0) + mib;
        total += mib;
      } catch {
        // gone meanwhile
      }
    }
  }
  return { total, kinds };
}


/** Chromium's --type of a process, else its program's name. */
function processKind(pid) {
  // Chromium rewrites its command line into one string, so the type is looked for in all.
  const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " ");
  return /--type=([\w-]+)/.exec(cmd)?.[1] ?? cmd.split(" ")[0].split("/").pop().replace(/-\w{6}$/, "");
}

/** CPU seconds used so far by each process under the roots, by kind (Chromium's --type, else
 * the program's name). */
function treeCpu(roots) {
  const ticks = 100; // USER_HZ on Linux
  const out = {};
  for (const root of roots) {
    for (const pid of processTree(root)) {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const type = processKind(pid);
        out[type] = (out[type] ?? 0) + (Number(fields[11]) + Number(fields[12])) / ticks;
      } catch {
        // gone meanwhile
      }
    }
  }
  return out;
}

function cpuSince(before, after) {
  return Object.entries(after)
    .map(([k, v]) => [k, v - (before[k] ?? 0)])
    .filter(([, v]) => v >= 0.05)
    .sort((a, b) => b[1] - a[1])
    .map(([k, v]) => `${k} ${v.toFixed(2)} s`)
    .join(", ");
}

/** Samples the processes' memory every 100 ms; `stop` gives the peak of the total, and
 * `kinds` each kind's share at that moment. */
function sampler(roots) {
  let peak = { total: 0, kinds: {} };
  const timer = setInterval(() => {
    const now = treeRssByKind(roots());
    if (now.total > peak.total) peak = now;
  }, 100);
  const stop = () => (clearInterval(timer), peak.total);
  return { stop, kinds: () => peak.kinds };
}

/** How each kind of process grew from idle to the peak, e.g. "WebKitWebProcess +250". */
function growthByKind(idle, peak) {
  return Object.entries(peak)
    .map(([kind, mib]) => [kind, mib - (idle[kind] ?? 0)])
    .sort((a, b) => b[1] - a[1])
    .map(([kind, mib]) => `${kind} ${mib >= 0 ? "+" : ""}${mib.toFixed(0)}`)
    .join(", ");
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
    args: CHROMIUM_ARGS,
    viewport: VIEWPORT,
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

async function runBrowser(mode) {
  const flood = await floodServer(MB, mode);
  const home = dataHome(flood, mode);
  const session = await browserSession(home);
  try {
    const profiler = CPU_PROFILE ? await startProfiler(session.page) : null;
    const tracer = TRACE ? await startTrace(session.page) : null;
    const cpu = treeCpu(session.roots());
    await session.connect();
    const result = await flood.next();
    if (result) result.cpu = cpuSince(cpu, treeCpu(session.roots()));
    if (profiler) await profiler.stop(CPU_PROFILE);
    if (tracer) await tracer.stop(TRACE);
    return result;
  } finally {
    await session.close();
    await flood.stop();
  }
}

/** Chrome's sampling profiler on the page; `stop` writes the profile and prints where the
 * page's own time went, by function. */
async function startProfiler(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  return {
    stop: async (file) => {
      const { profile } = await cdp.send("Profiler.stop");
      writeFileSync(file, JSON.stringify(profile));
      const self = new Map();
      const byId = new Map(profile.nodes.map((n) => [n.id, n]));
      const dt = profile.timeDeltas;
      profile.samples.forEach((id, i) => {
        const f = byId.get(id).callFrame;
        const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
        self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
      });
      const total = [...self.values()].reduce((a, b) => a + b, 0);
      console.log(`  page profile (${file}): ${total.toFixed(0)} ms sampled; most self time:`);
      for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
        console.log(`    ${ms.toFixed(0).padStart(6)} ms ${((100 * ms) / total).toFixed(1).padStart(5)}%  ${key}`);
      }
    },
  };
}

/** A Chrome trace of the page; `stop` writes it and prints what the renderer's main thread
 * spent its time on, by top-level task kind. */
async function startTrace(page) {
  const cdp = await page.context().newCDPSession(page);
  const categories = ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "blink", "toplevel", "cc", "gpu"];
  await cdp.send("Tracing.start", { traceConfig: { includedCategories: categories }, transferMode: "ReturnAsStream" });
  return {
    stop: async (file) => {
      const complete = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
      await cdp.send("Tracing.end");
      const { stream } = await complete;
      let text = "";
      for (;;) {
        const chunk = await cdp.send("IO.read", { handle: stream, size: 1 << 20 });
        text += chunk.base64Encoded ? Buffer.from(chunk.data, "base64").toString() : chunk.data;
        if (chunk.eof) break;
      }
      await cdp.send("IO.close", { handle: stream });
      writeFileSync(file, text);
      const events = JSON.parse(text).traceEvents ?? JSON.parse(text);
      const names = new Map();
      for (const e of events) if (e.ph === "M" && e.name === "thread_name") names.set(`${e.pid}:${e.tid}`, e.args.name);
      // Self time per event name on each thread: complete events nest, so a child's time is
      // taken out of its parent's.
      const byThread = new Map();
      for (const e of events) {
        if (e.ph !== "X" || !e.dur) continue;
        const key = `${e.pid}:${e.tid}`;
        if (!byThread.has(key)) byThread.set(key, []);
        byThread.get(key).push(e);
      }
      for (const [key, list] of byThread) {
        const thread = names.get(key) ?? key;
        if (thread !== "CrRendererMain") continue;
        list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
        const self = new Map();
        const stack = [];
        let busy = 0;
        for (const e of list) {
          while (stack.length && stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts) stack.pop();
          const parent = stack[stack.length - 1];
          if (parent) self.set(parent.name, (self.get(parent.name) ?? 0) - e.dur);
          else busy += e.dur;
          self.set(e.name, (self.get(e.name) ?? 0) + e.dur);
          stack.push(e);
        }
        console.log(`  trace (${file}): ${thread} busy ${(busy / 1000).toFixed(0)} ms; most self time:`);
        for (const [name, us] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
          console.log(`    ${(us / 1000).toFixed(0).padStart(6)} ms  ${name}`);
        }
      }
    },
  };
}

// ---- the desktop window under Xvfb ------------------------------------------------------

async function runDesktop(mode, { mb = MB, memory = false } = {}) {
  const flood = await floodServer(mb, mode);
  const home = dataHome(flood, mode);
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
    let idle = null;
    let samples = null;
    if (memory) {
      await sleep(1500);
      idle = treeRssByKind([pid]);
      samples = sampler(() => [pid]);
    }
    const cpu = treeCpu([pid]);
    x.stdin.write("go\n");
    const result = await flood.next();
    if (result) result.cpu = cpuSince(cpu, treeCpu([pid]));
    if (samples) Object.assign(result ?? {}, { idleMiB: idle.total, peakMiB: samples.stop(), growth: growthByKind(idle.kinds, samples.kinds()) });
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

async function runTmux(name, mode, command) {
  const flood = await floodServer(MB, mode);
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

const tintin = (mode) =>
  runTmux("tintin", mode, (port, dir) => {
    const script = join(dir, "flood.tin");
    writeFileSync(script, `#action {FLOOD-END %1} {flood-done}\n#session flood 127.0.0.1 ${port}\n`);
    return `${findBinary("tt++")} ${script}`;
  });

const tf5 = (mode) =>
  runTmux("tf5", mode, (port, dir) => {
    const script = join(dir, "flood.tf");
    writeFileSync(script, `/def -t"FLOOD-END *" floodend = /send flood-done\n/addworld flood 127.0.0.1 ${port}\n/connect flood\n`);
    return `${findBinary("tf")} -f${script}`;
  });

// ---- key echo latency and memory in the browser mode --------------------------------------

/** Milliseconds from a key press until the page has it in its command line and has painted a
 * frame since. */
/**
 * Types one key and measures its echo twice: in the page, from the key event's time stamp (set
 * when the browser made the event) to the first animation frame that has it on the command
 * line, which is what a player sees; and as this script sees it, from sending the key to
 * finding the echo, which adds the automation's own round trips through a machine that the
 * flood keeps busy.
 */
async function keyEcho(page) {
  const before = await page.evaluate(() => {
    if (!window.__echo) {
      window.__echo = { last: null };
      document.addEventListener(
        "keydown",
        (event) => {
          const command = document.getElementById("command");
          const length = command?.textContent?.length ?? 0;
          const record = { ms: null };
          window.__echo.last = record;
          const frame = () => {
            if ((command?.textContent?.length ?? 0) > length) record.ms = performance.now() - event.timeStamp;
            else requestAnimationFrame(frame);
          };
          requestAnimationFrame(frame);
        },
        true,
      );
    }
    return document.getElementById("command")?.textContent?.length ?? 0;
  }).catch(() => 0);
  const t0 = performance.now();
  await page.keyboard.press("KeyX");
  await page.waitForFunction((n) => (document.getElementById("command")?.textContent?.length ?? 0) > n, before, { polling: "raf" });
  const roundTrip = performance.now() - t0;
  const inPage = await page.waitForFunction(() => window.__echo.last?.ms ?? null, null, { polling: "raf" }).then((h) => h.jsonValue());
  return { inPage, roundTrip };
}

async function browserLatencyAndMemory(mb, { latency, memory }) {
  const flood = await floodServer(mb, "plain");
  const home = dataHome(flood, "plain");
  const session = await browserSession(home);
  const out = {};
  try {
    const page = session.page;
    if (memory) {
      await sleep(1500);
      const idle = treeRssByKind(session.roots());
      out.idleMiB = idle.total;
      out.idleKinds = idle.kinds;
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
    if (samples) {
      out.peakMiB = samples.stop();
      out.growth = growthByKind(out.idleKinds, samples.kinds());
    }
    const median = (list) => Math.round([...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]);
    if (idleDelays.length) {
      out.idleKeyMedianMs = median(idleDelays.map((d) => d.inPage));
      out.idleRoundTripMedianMs = median(idleDelays.map((d) => d.roundTrip));
    }
    if (delays.length) {
      out.keys = delays.length;
      out.keyMedianMs = median(delays.map((d) => d.inPage));
      out.keyMaxMs = Math.round(Math.max(...delays.map((d) => d.inPage)));
      out.roundTripMedianMs = median(delays.map((d) => d.roundTrip));
      out.roundTripMaxMs = Math.round(Math.max(...delays.map((d) => d.roundTrip)));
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

// ---- what the browser alone carries ----------------------------------------------------------

/** Chromium carrying the flood's bytes to a page that does nothing with them: binary frames of
 * the size veldrane-serve sends, acknowledged as our page does, with the core's high-water mark
 * in flight. No page, however quick, can take a flood faster than this. */
async function runFloor() {
  const { WebSocketServer } = createRequire(join(repo, "ui/package.json"))("ws");
  const FRAME = 64 * 1024;
  const HIGH_WATER = 1024 * 1024;
  const total = Math.round(MB * 1024 * 1024);
  const frame = Buffer.alloc(FRAME, 0x41);
  const page = `<canvas width="${VIEWPORT.width}" height="${VIEWPORT.height}"></canvas><script>
    const ws = new WebSocket("ws://" + location.host + "/ws");
    ws.binaryType = "arraybuffer";
    let unacknowledged = 0;
    ws.onmessage = (e) => {
      unacknowledged += e.data.byteLength;
      if (unacknowledged < 131072) return;
      const ack = new ArrayBuffer(4);
      new DataView(ack).setUint32(0, unacknowledged, true);
      ws.send(ack);
      unacknowledged = 0;
    };
  </script>`;
  const http = await import("node:http");
  const server = http.createServer((_req, res) => res.writeHead(200, { "content-type": "text/html" }).end(page));
  const sockets = new WebSocketServer({ server, path: "/ws" });
  const done = new Promise((resolve) => {
    sockets.on("connection", (socket) => {
      let sent = 0;
      let acknowledged = 0;
      const started = process.hrtime.bigint();
      const pump = () => {
        for (; sent < total && sent - acknowledged < HIGH_WATER; sent += FRAME) socket.send(frame, { binary: true });
      };
      socket.on("message", (data) => {
        acknowledged += Buffer.from(data).readUInt32LE(0);
        if (acknowledged < total) return pump();
        const ms = Number(process.hrtime.bigint() - started) / 1e6;
        resolve({ ms: Math.round(ms), mbps: Number((MB / (ms / 1000)).toFixed(2)) });
      });
      pump();
    });
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const profile = mkdtempSync(join(scratch, "chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    args: CHROMIUM_ARGS,
    viewport: VIEWPORT,
  });
  try {
    const tab = context.pages()[0] ?? (await context.newPage());
    await tab.goto(`http://127.0.0.1:${server.address().port}/`);
    return await Promise.race([done, sleep(FLOOD_TIMEOUT_MS).then(() => null)]);
  } finally {
    await context.close().catch(() => {});
    sockets.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

// ---- the core alone -----------------------------------------------------------------------

/** The core with no page: `veldrane-probe` prints every event message as JSON and this script
 * plays the trigger. What the core itself can carry, as a ceiling for the shells. */
async function runProbe(mode) {
  const flood = await floodServer(MB, mode);
  const home = dataHome(flood, mode);
  const probe = spawn(probeBinary, [], { stdio: ["pipe", "pipe", "ignore"], env: { ...process.env, XDG_DATA_HOME: home, HOME: home } });
  children.add(probe);
  try {
    const config = { charset: "cp1252", allowMccp: mode === "mccp", allowGmcp: true };
    const args = { worldId: TRIGGER_WORLD, host: "127.0.0.1", port: flood.port, username: null, config };
    if (flood.fingerprint) Object.assign(args, { tls: true, tlsPin: flood.fingerprint });
    const cpu = treeCpu([probe.pid]);
    probe.stdin.write(`${JSON.stringify({ id: 1, cmd: "connect", args })}\n`);
    let conn = null;
    let answered = false;
    createInterface({ input: probe.stdout }).on("line", (line) => {
      if (conn === null && line.startsWith('{"id":1,"ok":')) conn = JSON.parse(line).ok;
      else if (!answered && conn !== null && line.includes("FLOOD-END ")) {
        answered = true;
        probe.stdin.write(`${JSON.stringify({ id: 2, cmd: "send_lines", args: { id: conn, lines: ["flood-done"] } })}\n`);
      }
    });
    const result = await flood.next();
    if (result) result.cpu = cpuSince(cpu, treeCpu([probe.pid]));
    return result;
  } finally {
    probe.stdin.end();
    await stop(probe);
    await flood.stop();
  }
}

async function main() {
  ensureTerminalClients();
  const clients = [
    ["desktop", existsSync(desktopBinary) && haveBinary("xvfb-run") && haveBinary("xdotool"), runDesktop],
    ["browser", existsSync(serveBinary), runBrowser],
    ["probe", existsSync(probeBinary), runProbe],
    ["floor", true, (mode) => (mode === "plain" ? runFloor() : null)],
    ["tintin", haveBinary("tt++"), tintin],
    ["tf5", haveBinary("tf"), tf5],
  ].filter(([name]) => ONLY.has(name));
  const table = {};
  console.log(`e2e-flood: ${MB} MB of coloured text per run, ${RUNS} run(s); machine load ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
  for (const [name, available] of clients) if (!available) console.log(`  ${name}: not available, skipped`);
  // Runs are the outer loop, so the figures compared with each other (a client's modes, the
  // clients of one mode) are taken close together in time: this machine's speed drifts.
  for (let i = 0; i < RUNS; i++) {
    for (const mode of MODES) {
      for (const [name, available, run] of clients) {
        if (mode === "tls" && (name === "tintin" || name === "tf5" || name === "probe")) continue;
        if (name === "floor" && mode !== "plain") continue;
        if (!available) continue;
        let result;
        try {
          result = await run(mode);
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
        const notes = [`${result.ms} ms`, mode === "mccp" && !result.mccp ? "client refused MCCP" : null, result.cpu ? `CPU: ${result.cpu}` : null];
        console.log(`  ${key.padEnd(16)} ${String(result.mbps).padStart(7)} MB/s  (${notes.filter(Boolean).join("; ")})`);
      }
    }
  }
  const best = (key) => (table[key] ? Math.max(...table[key]) : null);
  for (const mode of MODES) {
    const tf = best(`tf5 ${mode}`);
    const tt = best(`tintin ${mode}`);
    for (const shell of ["desktop", "browser", "probe", "floor"]) {
      const mine = best(`${shell} ${mode}`);
      if (mine === null) continue;
      const ratio = (other, label) => (other ? `${(mine / other).toFixed(2)}x ${label}` : null);
      const plain = mode === "tls" ? best(`${shell} plain`) : null;
      const parts = [ratio(tf, "TinyFugue 5"), ratio(tt, "TinTin++"), plain ? `${((100 * mine) / plain).toFixed(0)}% of plain` : null].filter(Boolean);
      if (parts.length) console.log(`  ${shell} ${mode}: ${parts.join(", ")}`);
    }
  }
  if (ONLY.has("latency") || ONLY.has("memory")) {
    if (existsSync(serveBinary)) {
      const mb = ONLY.has("memory") ? BIG_MB : MB;
      const r = await browserLatencyAndMemory(mb, { latency: ONLY.has("latency"), memory: ONLY.has("memory") });
      if (r.keys) {
        console.log(`  browser key echo during a ${mb} MB flood, key event to frame: median ${r.keyMedianMs} ms, worst ${r.keyMaxMs} ms over ${r.keys} keys (${r.idleKeyMedianMs} ms with no flood)`);
        console.log(`    as the bench sees it, through the automation: median ${r.roundTripMedianMs} ms, worst ${r.roundTripMaxMs} ms (${r.idleRoundTripMedianMs} ms with no flood)`);
      }
      if (r.peakMiB) console.log(`  browser memory during a ${mb} MB flood (${r.mbps} MB/s): idle ${r.idleMiB.toFixed(0)} MiB, peak ${r.peakMiB.toFixed(0)} MiB, +${(r.peakMiB - r.idleMiB).toFixed(0)} MiB (${r.growth})`);
    }
    if (ONLY.has("memory") && existsSync(desktopBinary)) {
      const r = await runDesktop("plain", { mb: BIG_MB, memory: true }).catch((e) => ({ error: String(e?.message ?? e).split("\n")[0] }));
      if (!r?.peakMiB) console.log(`  desktop memory during a ${BIG_MB} MB flood: no figure (${r?.error ?? "no answer in time"})`);
      else console.log(`  desktop memory during a ${BIG_MB} MB flood (${r.mbps} MB/s): idle ${r.idleMiB.toFixed(0)} MiB, peak ${r.peakMiB.toFixed(0)} MiB, +${(r.peakMiB - r.idleMiB).toFixed(0)} MiB (${r.growth})`);
    }
  }
}

try {
  await main();
} finally {
  for (const proc of children) proc.kill("SIGKILL");
  rmSync(scratch, { recursive: true, force: true });
}
// Chromium's helper processes can outlive their browser for a while and keep one of its pipes
// open, which would hold this script up long after the figures are out.
process.exit(process.exitCode ?? 0);
