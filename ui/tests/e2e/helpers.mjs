// Shared pieces of the end-to-end tests: the browser-mode server from the native build and a
// headless Chromium with a fresh profile.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const repoRoot = resolve(uiDir, "..");
export const buildDir = resolve(repoRoot, process.env.VELDRANE_BUILD ?? process.env.BUILD ?? "build");
export const demoWorldDir = join(repoRoot, "tools/demo-world");
export const demoWorldMain = join(demoWorldDir, "dist/src/main.js");
export const serveBinary = join(buildDir, "shells/serve/veldrane-serve");
export const CHROMIUM = "/usr/bin/chromium";

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** A fresh temporary directory, removed by the returned cleanup. */
export function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/**
 * Starts veldrane-serve with its own data directory and waits for its address line.
 * Resolves with { url, origin, token, stop }.
 */
export async function startServe({ timeoutMs = 20_000 } = {}) {
  if (!existsSync(serveBinary)) throw new Error(`${serveBinary} is missing: run make build first`);
  const data = tempDir("veldrane-e2e-data-");
  const child = spawn(serveBinary, [], {
    env: { ...process.env, XDG_DATA_HOME: data.dir, HOME: data.dir },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await exited;
    }
    data.remove();
  };
  try {
    const url = await new Promise((resolveUrl, reject) => {
      const timer = setTimeout(() => reject(new Error(`veldrane-serve printed no address: ${stderr}`)), timeoutMs);
      const lines = createInterface({ input: child.stdout });
      lines.once("line", (line) => {
        clearTimeout(timer);
        const m = /^veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)$/.exec(line);
        if (m) resolveUrl(m[1]);
        else reject(new Error(`unexpected first line from veldrane-serve: ${line}`));
      });
      child.once("exit", (code) => reject(new Error(`veldrane-serve exited with ${code}: ${stderr}`)));
    });
    const parsed = new URL(url);
    return { url, origin: parsed.origin, token: parsed.searchParams.get("token"), stop, stderr: () => stderr };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** Headless Chromium with a fresh profile; resolves with { context, page, close }. */
export async function launchBrowser({ width = 1024, height = 640 } = {}) {
  const profile = tempDir("veldrane-e2e-profile-");
  const context = await chromium.launchPersistentContext(profile.dir, {
    executablePath: CHROMIUM,
    args: CHROMIUM_ARGS,
    viewport: { width, height },
    deviceScaleFactor: 1,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error" && !m.location().url.endsWith("/favicon.ico")) errors.push(m.text());
  });
  const close = async () => {
    await context.close();
    profile.remove();
  };
  return { context, page, errors, close };
}

/** Reads the RGBA pixels of a canvas on the page as a plain array with its size. */
export async function canvasPixels(page, selector) {
  return page.evaluate((sel) => {
    const canvas = document.querySelector(sel);
    const ctx = canvas.getContext("2d");
    const image = ctx.getImageData(0, 0, canvas.width, canvas.height);
    return { width: canvas.width, height: canvas.height, data: Array.from(image.data) };
  }, selector);
}

/** Starts a process and resolves with { proc, match } at the first stdout match of `pattern`. */
export function startProcess(cmd, args, env, pattern, timeoutMs = 15_000) {
  return new Promise((resolveStart, reject) => {
    const proc = spawn(cmd, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    const timer = setTimeout(() => reject(new Error(`${cmd} did not start: ${out}${err}`)), timeoutMs);
    proc.stderr.on("data", (d) => (err += d));
    proc.stdout.on("data", (d) => {
      out += d;
      const m = pattern.exec(out);
      if (m) {
        clearTimeout(timer);
        resolveStart({ proc, match: m });
      }
    });
    proc.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${cmd} exited with ${code}: ${out}${err}`));
    });
  });
}

/** Stops a process started by startProcess and waits for it to exit. */
export const stopProcess = (proc) =>
  new Promise((done) => {
    if (!proc || proc.exitCode !== null) return done();
    proc.removeAllListeners("exit");
    proc.once("exit", () => done());
    proc.kill("SIGTERM");
  });

/**
 * A fresh data home for the client: its settings choose the demo world on `port` (with the extra
 * settings given), its triggers file holds `triggers`. Returns the folder to pass as XDG_DATA_HOME.
 */
export function demoDataHome(prefix, port, extraSettings, triggers) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const dataDir = join(home, "org.veldrane.client");
  mkdirSync(dataDir, { recursive: true });
  const world = {
    id: "demo",
    name: "Demo",
    host: "127.0.0.1",
    port,
    charset: "cp1252",
    passwordPrompt: "(?i)(senha|password)\\s*:\\s*$",
    allowMccp: true,
    allowGmcp: true,
    username: "",
  };
  const settings = { version: 1, worlds: [world], seededWorlds: ["veldrane3"], lastWorldId: "demo", ...extraSettings };
  writeFileSync(join(dataDir, "settings.json"), JSON.stringify(settings));
  writeFileSync(join(dataDir, "triggers.json"), JSON.stringify(triggers));
  return home;
}

/**
 * The bridge messages in one WebSocket frame from the core, as objects: a text frame is one
 * message; a binary frame is a batch whose event segments become "events" channel messages
 * (the same decoding as ui/shell/eventFrame.ts, kept small here for the tests' frame taps).
 */
export function frameMessages(payload) {
  if (typeof payload === "string") {
    try {
      return [JSON.parse(payload)];
    } catch {
      return [];
    }
  }
  const bytes = new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const utf8 = new TextDecoder();
  const out = [];
  for (let at = 0; at + 9 <= bytes.length; ) {
    const kind = bytes[at];
    const channel = view.getUint32(at + 1, true);
    const end = at + 9 + view.getUint32(at + 5, true);
    let p = at + 9;
    if (kind === 0) out.push(JSON.parse(utf8.decode(bytes.subarray(p, end))));
    if (kind === 1) {
      const events = [];
      const styles = [];
      let block = "";
      let blockAt = 0;
      const varint = () => {
        let v = 0;
        for (let shift = 0; ; shift += 7) {
          const b = bytes[p++];
          v += (b & 0x7f) * 2 ** shift;
          if (b < 0x80) return v;
        }
      };
      while (p < end) {
        const tag = bytes[p++];
        if (tag === 1) {
          const slot = bytes[p++];
          const flags = bytes[p++];
          const style = {};
          const rgb = () => ((p += 3), bytes[p - 3] | (bytes[p - 2] << 8) | (bytes[p - 1] << 16));
          if (flags & 1) style.fg = rgb();
          if (flags & 2) style.bg = rgb();
          if (flags & 4) style.bold = true;
          if (flags & 8) style.italic = true;
          if (flags & 16) style.underline = true;
          if (flags & 32) style.strike = true;
          styles[slot] = style;
        } else if (tag === 5) {
          const n = varint();
          block = utf8.decode(bytes.subarray(p, p + n));
          blockAt = 0;
          p += n;
        } else if (tag === 2) {
          const style = styles[bytes[p++]];
          const n = varint();
          events.push({ sink: "main", t: "text", text: block.slice(blockAt, blockAt + n), style });
          blockAt += n;
        } else if (tag === 3) {
          events.push({ sink: "main", t: "break" });
        } else if (tag === 4) {
          const n = varint();
          events.push(JSON.parse(utf8.decode(bytes.subarray(p, p + n))));
          p += n;
        } else {
          break;
        }
      }
      out.push({ channel, message: { kind: "events", events } });
    }
    at = end;
  }
  return out;
}

/** Reads until `check` accepts what `read` returned, for up to `ms`; fails with the last value seen. */
export async function eventuallyWithin(ms, read, check, what) {
  const until = Date.now() + ms;
  let last;
  while (Date.now() < until) {
    last = await read();
    if (check(last)) return last;
    await new Promise((r) => setTimeout(r, 150));
  }
  assert.fail(`${what}; last seen: ${JSON.stringify(last)}`);
}
