// The settings dialog end to end: the real page in Chromium served by veldrane-serve, the real
// core with a real Secret Service (GNOME Keyring in a private D-Bus session), the demo world.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, demoDataHome, demoWorldDir, demoWorldMain, frameMessages, serveBinary, startProcess, stopProcess } from "./helpers.mjs";

const STEP_MS = 15_000;
/** Distinctive, so that finding it in a file cannot be a coincidence. */
const PASSWORD = "Cofre-Secreto-9f3";
const SHOTS = process.env.VELDRANE_SHOTS;

const missing = [
  [serveBinary, "veldrane-serve is not built"],
  ["/usr/bin/gnome-keyring-daemon", "GNOME Keyring is not installed"],
  ["/usr/bin/dbus-run-session", "dbus-run-session is not installed"],
].find(([path]) => !existsSync(path));
const skip = missing ? missing[1] : false;

let demo, serve, browser, page, scratch, dataHome, profile, url, port;
const received = { lines: [], open: "" };
const sentLines = [];

function onFrameReceived(payload) {
  for (const frame of frameMessages(payload)) onMessage(frame.message);
}

function onMessage(msg) {
  if (msg?.kind !== "events") return;
  for (const ev of msg.events) {
    if (ev.sink !== "main") continue;
    if (ev.t === "text") received.open += ev.text;
    else if (ev.t === "break") {
      received.lines.push(received.open);
      received.open = "";
    }
  }
}

function onFrameSent(payload) {
  try {
    const msg = JSON.parse(payload);
    if (msg.cmd === "send_lines") sentLines.push(...msg.args.lines);
  } catch {
    // not a command frame
  }
}

/**
 * veldrane-serve inside its own D-Bus session with a fresh, unlocked keyring. The keyring keeps
 * its files in a folder of its own, so the client's data folder holds only what the client wrote.
 * The whole process group is stopped at the end.
 */
async function startServeWithKeyring(home) {
  const keyring = join(scratch, "keyring");
  const runtime = join(scratch, "run");
  mkdirSync(keyring, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const inner =
    'printf throwaway | XDG_DATA_HOME="$KEYRING_HOME" gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"';
  const proc = spawn("dbus-run-session", ["--", "bash", "-c", inner, "with-keyring", serveBinary], {
    env: { ...process.env, XDG_DATA_HOME: home, HOME: scratch, XDG_RUNTIME_DIR: runtime, KEYRING_HOME: keyring },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  let err = "";
  proc.stderr.on("data", (d) => (err += d));
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`veldrane-serve did not start: ${err}`)), STEP_MS);
    createInterface({ input: proc.stdout }).on("line", (line) => {
      const m = /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    proc.once("exit", (code) => reject(new Error(`veldrane-serve exited with ${code}: ${err}`)));
  });
  const stop = () =>
    new Promise((done) => {
      if (proc.exitCode !== null || proc.signalCode !== null) return done();
      proc.removeAllListeners("exit");
      proc.once("exit", () => done());
      try {
        process.kill(-proc.pid, "SIGTERM");
      } catch {
        done();
      }
    });
  return { address, stop };
}

/** A characters file where Tester's password is the distinctive one above. */
async function charactersWithPassword() {
  const { hashPassword } = await import(join(demoWorldDir, "dist/src/characters.js"));
  const file = JSON.parse(readFileSync(join(demoWorldDir, "characters.json"), "utf8"));
  for (const c of file.characters) if (c.name === "Tester") c.password = hashPassword(PASSWORD);
  const path = join(scratch, "characters.json");
  writeFileSync(path, JSON.stringify(file));
  return path;
}

before(async () => {
  if (missing) return;
  if (!existsSync(demoWorldMain)) execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });
  scratch = mkdtempSync(join(tmpdir(), "veldrane-e2e-settings-"));
  const characters = await charactersWithPassword();
  demo = await startProcess(
    "node",
    [demoWorldMain, "--port", "0", "--quiet", "--tick-ms", "600000", "--characters", characters],
    {},
    /demo-world listening on [\d.]+:(\d+)/,
  );
  port = Number(demo.match[1]);
  dataHome = demoDataHome("veldrane-e2e-settings-data-", port, { autoReconnect: 0 }, { version: 2, items: [] });
  serve = await startServeWithKeyring(dataHome);
  url = serve.address;
  profile = mkdtempSync(join(tmpdir(), "veldrane-chromium-"));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1024, height: 700 },
  });
  page = await browser.newPage();
  page.on("websocket", (ws) => {
    ws.on("framereceived", (f) => onFrameReceived(f.payload));
    ws.on("framesent", (f) => onFrameSent(String(f.payload)));
  });
});

after(async () => {
  await browser?.close();
  await serve?.stop();
  await stopProcess(demo?.proc);
  for (const dir of [dataHome, profile, scratch]) if (dir) rmSync(dir, { recursive: true, force: true });
});

async function eventually(read, check, what) {
  const until = Date.now() + STEP_MS;
  let last;
  while (Date.now() < until) {
    last = await read();
    if (check(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${what}; last seen: ${JSON.stringify(last)}`);
}

const serverText = async () => [...received.lines, received.open].join("\n");
const outputHas = (needle, what) => eventually(serverText, (t) => t.includes(needle), what);
const dataDir = () => join(dataHome, "org.veldrane.client");
const shot = async (name) => SHOTS && page.screenshot({ path: join(SHOTS, `${name}.png`) });

async function openSettings() {
  await page.locator("#command").click();
  await page.keyboard.press("Control+Comma");
  await page.locator("dialog.settings-dialog[open]").waitFor({ timeout: STEP_MS });
}

/** Height in pixels of the painted text in the main output (first to last row with ink). */
async function inkHeight() {
  return page.evaluate(() => {
    const canvas = document.querySelector("#output canvas.textview-canvas");
    if (!canvas || canvas.width < 2) return 0;
    const { width, height, data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    let top = -1;
    let bottom = -1;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const i = (y * width + x) * 4;
        if (data[i] + data[i + 1] + data[i + 2] > 200) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
      }
    }
    return top < 0 ? 0 : bottom - top + 1;
  });
}

/** Asks the core through a socket of its own, as the page does. */
async function hasPassword(worldId) {
  return page.evaluate(async (id) => {
    const token = new URL(location.href).searchParams.get("token");
    const socket = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(token)}`);
    await new Promise((resolve, reject) => {
      socket.onopen = resolve;
      socket.onerror = reject;
    });
    const reply = await new Promise((resolve) => {
      socket.onmessage = (e) => {
        const m = JSON.parse(e.data);
        if (m.id === 99) resolve(m);
      };
      socket.send(JSON.stringify({ id: 99, cmd: "has_world_password", args: { worldId: id } }));
    });
    socket.close();
    return reply;
  }, worldId);
}

function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...filesUnder(path));
    else out.push(path);
  }
  return out;
}

test("the font size previews in the output and Cancel restores it", { skip }, async () => {
  await page.goto(url);
  await eventually(inkHeight, (h) => h > 0, "the splash is painted");
  const before = await inkHeight();
  await openSettings();
  await shot("settings-general");
  await page.getByLabel("Font size").selectOption("15");
  await eventually(inkHeight, (h) => h > before * 1.2, "the output is laid out again in the bigger size");
  await page.keyboard.press("Escape");
  await page.locator("dialog.settings-dialog").waitFor({ state: "detached" });
  await eventually(inkHeight, (h) => h === before, "Cancel brings the old size back");
});

test("a world added with a password is saved without it, and logs in by itself", { skip }, async () => {
  await openSettings();
  await page.getByRole("tab", { name: "Worlds" }).click();
  await page.getByRole("button", { name: "Add world" }).click();
  const card = page.locator(".world-card").last();
  await card.getByLabel("Name", { exact: true }).fill("Demo login");
  await card.getByLabel("Host", { exact: true }).fill("127.0.0.1");
  await card.getByLabel("Port", { exact: true }).fill(String(port));
  await card.getByLabel("Username").fill("Tester");
  await card.getByLabel("Password", { exact: true }).fill(PASSWORD);
  await shot("settings-worlds");
  await page.getByRole("button", { name: "Save and close" }).click();
  await page.locator("dialog.settings-dialog").waitFor({ state: "detached" });

  const stored = await eventually(
    () => JSON.parse(readFileSync(join(dataDir(), "settings.json"), "utf8")),
    (s) => s.worlds.some((w) => w.name === "Demo login"),
    "the settings file gets the world",
  );
  const world = stored.worlds.find((w) => w.name === "Demo login");
  assert.deepEqual(
    { host: world.host, port: world.port, username: world.username },
    { host: "127.0.0.1", port, username: "Tester" },
  );
  for (const file of filesUnder(dataDir())) {
    assert.ok(!readFileSync(file).includes(PASSWORD), `${file} holds the password`);
  }
  assert.deepEqual(await hasPassword(world.id), { id: 99, ok: true });

  await page.locator("#world").selectOption(world.id);
  await page.locator("#connect").click();
  await outputHas("Bem-vindo, Tester!", "the client logs in with the stored password");
  assert.ok(!sentLines.includes(PASSWORD), "the page never sent the password itself");
});

test("a trigger added in the editor fires on the next game line, and Test shows the match", { skip }, async () => {
  await openSettings();
  await page.getByRole("tab", { name: "Triggers" }).click();
  await page.getByRole("button", { name: "New" }).click();
  await page.getByRole("menuitem", { name: "Trigger" }).click();
  await page.getByLabel("Match", { exact: true }).fill("* diz: *");
  await page.getByLabel("Send", { exact: true }).fill("destacar ouvi %2");
  await page.getByLabel("Test line").fill("Joao diz: ola mundo");
  const result = page.getByRole("status", { name: "Test result" });
  await eventually(() => result.innerText(), (t) => t.includes("%2 = ola mundo"), "the test box shows the captures");
  assert.match(await result.innerText(), /Matches\.\n%1 = Joao\n%2 = ola mundo\nSends: destacar ouvi ola mundo/);
  await shot("settings-triggers");
  await page.getByRole("button", { name: "Save and close" }).click();
  await page.locator("dialog.settings-dialog").waitFor({ state: "detached" });

  await page.locator("#command").click();
  await page.keyboard.type("destacar Voce diz: bom dia");
  await page.keyboard.press("Enter");
  await outputHas("ouvi bom dia", "the trigger answered the next game line");
  assert.ok(sentLines.includes("destacar ouvi bom dia"));
  const triggers = JSON.parse(readFileSync(join(dataDir(), "triggers.json"), "utf8"));
  assert.equal(triggers.items[0].match, "* diz: *");
});
