// The client controller end to end: the real page in Chromium, served by veldrane-serve, the
// real core and sockets, against the demo world.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import {
  CHROMIUM_ARGS,
  demoDataHome,
  demoWorldDir,
  demoWorldMain,
  frameMessages,
  serveBinary,
  startProcess,
  stopProcess,
} from "./helpers.mjs";
import { eventuallyWithin } from "./helpers.mjs";

/** Waits up to this long for one step of a flow; the demo world answers in milliseconds. */
const STEP_MS = 15_000;

const missing = [
  [serveBinary, "veldrane-serve is not built"],
  [join(demoWorldDir, "package.json"), "the demo world is not in the tree"],
].find(([path]) => !existsSync(path));


let demo, serve, browser, page, dataHome, profile, url;
const framesIn = [];

before(async () => {
  if (missing) return;
  if (!existsSync(demoWorldMain)) execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });
  demo = await startProcess("node", [demoWorldMain, "--port", "0", "--quiet"], {}, /demo-world listening on [\d.]+:(\d+)/);
  const port = Number(demo.match[1]);

  // One gag: the banner's "mundo para praticar" line must vanish without leaving a row.
  dataHome = demoDataHome("veldrane-e2e-", port, { autoReconnect: 10 }, {
    version: 2,
    items: [{ kind: "trigger", id: "tgag00001", match: "*para praticar*", omit: true }],
  });

  serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: dataHome }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  url = serve.match[1];

  // A fresh profile per run: nothing cached or remembered from an earlier run.
  profile = mkdtempSync(join(tmpdir(), "veldrane-chromium-"));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1000, height: 700 },
  });
  await browser.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(url).origin });
  page = browser.pages()[0] ?? (await browser.newPage());
  page.on("websocket", (ws) => ws.on("framereceived", (f) => framesIn.push(...frameMessages(f.payload).map((m) => JSON.stringify(m)))));
});

after(async () => {
  await browser?.close();
  await stopProcess(serve?.proc);
  await stopProcess(demo?.proc);
  for (const dir of [dataHome, profile]) if (dir) rmSync(dir, { recursive: true, force: true });
});

/** The output's text as the player would copy it: select every row, then Ctrl+C. */
async function outputText() {
  const box = await page.locator("#output canvas.textview-canvas").boundingBox();
  await page.mouse.move(box.x + 2, box.y + 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 20, box.y + box.height - 3, { steps: 5 });
  await page.mouse.up();
  await page.keyboard.press("Control+KeyC");
  return page.evaluate(() => navigator.clipboard.readText());
}

const eventually = (read, check, what) => eventuallyWithin(STEP_MS, read, check, what);

const outputHas = (needle, what) => eventually(outputText, (t) => t.includes(needle), what);
const statusText = () => page.locator("#status").textContent();

async function typeLine(text) {
  await page.locator("#command").click();
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

/** Counts canvas pixels close to one colour: how the view shows coloured text. */
function pixelsNear(rgb) {
  return page.evaluate((target) => {
    const canvas = document.querySelector("#output canvas.textview-canvas");
    const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    let n = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (Math.abs(data[i] - target[0]) < 40 && Math.abs(data[i + 1] - target[1]) < 40 && Math.abs(data[i + 2] - target[2]) < 40) n++;
    }
    return n;
  }, rgb);
}

test("the controller plays the demo world in a browser", { skip: missing?.[1] }, async (t) => {
  await t.test("start-up shows the splash and the world", async () => {
    await page.goto(url);
    await eventually(() => page.title(), (title) => title === "Veldrane Client", "the title");
    assert.equal(await statusText(), "Not connected");
    // The page fills the world list once the settings have arrived from the core; the static
    // title and status above are there before that.
    await eventually(() => page.locator("#world").inputValue(), (id) => id === "demo", "the world list");
    // The splash's first line is white and bold.
    await eventually(() => pixelsNear([255, 255, 255]), (n) => n > 20, "the splash in white");
  });

  await t.test("connecting shows the game's coloured text and follows the status", async () => {
    await page.locator("#connect").click();
    await eventually(statusText, (s) => s === "Connected to Demo", "the connected status");
    assert.equal(await page.title(), "Veldrane Client - Demo");
    assert.equal(await page.locator("#connect-controls").isHidden(), true);
    assert.equal(await page.locator("#disconnect").isVisible(), true);
    await outputHas("V E L D R A N E", "the banner");
    await eventually(() => pixelsNear([255, 255, 0]), (n) => n > 20, "bright yellow banner text");
  });

  await t.test("a gagged line leaves no empty row", async () => {
    const text = await outputText();
    assert.ok(!text.includes("para praticar"), "the gagged line is gone");
    const lines = text.split("\n");
    const before = lines.findIndex((l) => l.startsWith("====")) + 2;
    assert.match(lines[before - 1], /V E L D R A N E/);
    // The line after the banner's title rule is the one after the gagged line.
    assert.match(lines[before + 1], /Digite ajuda/);
  });

  await t.test("the password prompt masks the command line and the password is never shown", async () => {
    await typeLine("Tester");
    await eventually(
      () => page.locator("#command").evaluate((el) => el.classList.contains("masked")),
      (m) => m,
      "the masked command line",
    );
    await typeLine("tester");
    await outputHas("Bem-vindo, Tester!", "the welcome");
    assert.equal(await page.locator("#command").evaluate((el) => el.classList.contains("masked")), false);
    const text = await outputText();
    assert.ok(!/\btester\b/.test(text), "the password is not in the output");
    assert.ok(!framesIn.some((f) => f.includes('"tester"')), "the password never came back from the core");
  });

  await t.test("typed commands reach the server and echo", async () => {
    await typeLine("olhar");
    await outputHas("olhar", "the echo");
    await eventually(() => page.title(), (title) => title.includes("Demo"), "the title with the world");
  });

  await t.test("a dropped connection is noticed and reconnected", async () => {
    await typeLine("cair");
    await outputHas("Reconnecting in 10 seconds (attempt 1 of 10). Press Enter to reconnect now.", "the reconnect notice");
    assert.equal(await statusText(), "Not connected");
    assert.equal(await page.locator("#disconnect").isVisible(), true);
    await eventually(statusText, (s) => s === "Connected to Demo", "the reconnect after 10 seconds");
    await outputHas("Por qual nome", "the login prompt of the new connection");
  });

  await t.test("Disconnect ends it without reconnecting", async () => {
    await page.locator("#disconnect").click();
    await eventually(statusText, (s) => s === "Not connected", "the idle status");
    await outputHas("Disconnected. Press Enter to reconnect.", "the notice");
    assert.equal(await page.title(), "Veldrane Client");
  });
});
