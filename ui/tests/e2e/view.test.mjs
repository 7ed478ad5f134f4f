// The output view and the status bar as a player meets them in a browser: scrolling back during
// a flood, small windows, and the page losing the core. The real page in Chromium, served by
// veldrane-serve, against the demo world.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import {
  CHROMIUM_ARGS,
  demoDataHome,
  demoWorldDir,
  demoWorldMain,
  serveBinary,
  startProcess,
  stopProcess,
} from "./helpers.mjs";
import { eventuallyWithin } from "./helpers.mjs";

/** Waits up to this long for one step; a flood on a busy machine takes the longest. */
const STEP_MS = 60_000;
/** Kilobytes of flood: tens of thousands of lines, enough to still be arriving after the scroll. */
const FLOOD_KB = 4096;
/** Screenshots of each state go here when set, for a person to look at. */
const SHOTS = process.env.VELDRANE_E2E_SHOTS;
const WORLD = "Veldrane3 demonstration world (local practice server)";
const CONNECTED = `Connected to ${WORLD}`;

const missing = [
  [serveBinary, "veldrane-serve is not built"],
  [join(demoWorldDir, "package.json"), "the demo world is not in the tree"],
].find(([path]) => !existsSync(path));

let demo, serve, browser, page, dataHome, profile, url;

before(async () => {
  if (missing) return;
  if (!existsSync(demoWorldMain)) execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });
  demo = await startProcess("node", [demoWorldMain, "--port", "0", "--quiet"], {}, /demo-world listening on [\d.]+:(\d+)/);
  const port = Number(demo.match[1]);
  // Scrollback longer than the flood: the scrolled-back rows are never trimmed away under the
  // player. A long world name: the status text and the world selector must give way in small windows.
  const world = { id: "demo", name: WORLD, host: "127.0.0.1", port, charset: "cp1252", allowMccp: true, allowGmcp: true, username: "" };
  dataHome = demoDataHome("veldrane-e2e-view-", port, { scrollbackLines: 50_000, worlds: [world] }, { version: 2, items: [] });
  serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: dataHome }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  url = serve.match[1];
  profile = mkdtempSync(join(tmpdir(), "veldrane-chromium-"));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1024, height: 700 },
  });
  await browser.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(url).origin });
  page = browser.pages()[0] ?? (await browser.newPage());
  if (SHOTS) mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await stopProcess(serve?.proc);
  await stopProcess(demo?.proc);
  for (const dir of [dataHome, profile]) if (dir) rmSync(dir, { recursive: true, force: true });
});

const eventually = (read, check, what) => eventuallyWithin(STEP_MS, read, check, what);

const statusText = () => page.locator("#status").textContent();
const shot = async (name) => SHOTS && page.screenshot({ path: join(SHOTS, `${name}.png`) });

async function typeLine(text) {
  await page.locator("#command").click();
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

/** The text of the output rows between two heights (CSS pixels from the output's top), copied as a player would. */
async function rowsText(fromY, toY) {
  const box = await page.locator("#output canvas.textview-canvas").boundingBox();
  await page.mouse.move(box.x + 2, box.y + fromY);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 20, box.y + toY, { steps: 4 });
  await page.mouse.up();
  await page.keyboard.press("Control+KeyC");
  return page.evaluate(() => navigator.clipboard.readText());
}

async function outputText() {
  const box = await page.locator("#output canvas.textview-canvas").boundingBox();
  return rowsText(2, box.height - 3);
}

/** The marker's count, or null while it is hidden. */
async function markerCount() {
  const marker = page.locator("#output .textview-marker");
  if (!(await marker.isVisible())) return null;
  const m = /^\u25bc (\d+) new lines?$/.exec((await marker.textContent()) ?? "");
  assert.ok(m, "the marker reads '\u25bc N new lines'");
  return Number(m[1]);
}

async function connectAndLogIn() {
  await page.locator("#connect").click();
  await eventually(statusText, (s) => s === CONNECTED, "the connected status");
  await eventually(outputText, (t) => t.includes("Por qual nome"), "the login prompt");
  await typeLine("Tester");
  await eventually(() => page.locator("#command").evaluate((el) => el.classList.contains("masked")), (m) => m, "the password prompt");
  await typeLine("tester");
  await eventually(outputText, (t) => t.includes("Bem-vindo, Tester!"), "the welcome");
}

/** Every listed control lies wholly inside the window and on top where it is (nothing covers it). */
async function assertReachable(ids, size) {
  for (const id of ids) {
    const box = await page.locator(`#${id}`).boundingBox();
    assert.ok(box, `#${id} is shown at ${size}`);
    assert.ok(box.x >= 0 && box.y >= 0, `#${id} starts inside the window at ${size}: ${JSON.stringify(box)}`);
    const view = page.viewportSize();
    assert.ok(box.x + box.width <= view.width + 0.5 && box.y + box.height <= view.height + 0.5, `#${id} ends inside the window at ${size}: ${JSON.stringify(box)}`);
    const onTop = await page.evaluate(
      ([sel, x, y]) => document.querySelector(sel).contains(document.elementFromPoint(x, y)),
      [`#${id}`, box.x + box.width / 2, box.y + box.height / 2],
    );
    assert.ok(onTop, `#${id} is not covered at ${size}`);
  }
}

test("the output view and the status bar in a browser", { skip: missing?.[1] }, async (t) => {
  await t.test("scrolled back during a flood: the marker counts, the strip shows the newest line, a click returns", async () => {
    await page.goto(url);
    await eventually(() => page.title(), (title) => title === "Veldrane Client", "the page");
    await connectAndLogIn();
    await shot("connected-1024x700");

    await typeLine(`flood ${FLOOD_KB}`);
    const box = await page.locator("#output canvas.textview-canvas").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    // Ten rows back as soon as there is more output than the screen holds.
    await eventually(() => page.locator("#output .textview-scrollbar").isVisible(), (v) => v, "output to scroll back in");
    await page.mouse.wheel(0, -400);
    await eventually(markerCount, (n) => n !== null && n > 0, "the marker while scrolled back during the flood");
    const first = await markerCount();
    await shot("flood-scrolled-back-1024x700");
    const end = `Fim da enxurrada: ${FLOOD_KB} KB.`;
    // The strip lies below the marker: read the rows between the marker and the bottom edge.
    const stripText = async () => {
      const marker = await page.locator("#output .textview-marker").boundingBox();
      return rowsText(marker.y + marker.height + 14 - box.y, box.height - 3);
    };
    const strip = await eventually(stripText, (text) => text.includes(end), "the flood's last line in the live strip");
    const last = await markerCount();
    assert.ok(last >= first && last > 1000, `the marker counted the flood's lines (${first}, then ${last})`);
    assert.match(strip, /^\d{7} /m, "the strip shows the flood's lines above its last one");
    const marker = await page.locator("#output .textview-marker").boundingBox();
    const above = await rowsText(2, marker.y - box.y - 8);
    assert.ok(!above.includes(end), "the scrolled-back rows stay where the player left them");
    await shot("flood-strip-1024x700");

    await page.locator("#output .textview-marker").click();
    await eventually(markerCount, (n) => n === null, "the marker gone after its click");
    const bottom = await outputText();
    assert.ok(bottom.trimEnd().split("\n").slice(-3).some((l) => l.includes(end)), "back at the bottom: the flood's end on the last rows");
  });

  await t.test("in small windows every status bar control stays reachable", async () => {
    for (const [width, height] of [[560, 400], [480, 320]]) {
      const size = `${width}x${height}`;
      await page.setViewportSize({ width, height });
      await eventually(() => page.locator("#disconnect").isVisible(), (v) => v, "Disconnect while connected");
      await assertReachable(["status", "disconnect", "menu", "command"], size);
      const overflow = await page.locator("#status").evaluate((el) => getComputedStyle(el).textOverflow);
      assert.equal(overflow, "ellipsis", `the status text ends in an ellipsis when cut at ${size}`);
      await shot(`connected-${size}`);
    }
    await page.locator("#disconnect").click();
    await eventually(statusText, (s) => s === "Not connected", "the idle status");
    for (const [width, height] of [[560, 400], [480, 320]]) {
      const size = `${width}x${height}`;
      await page.setViewportSize({ width, height });
      await assertReachable(["status", "world", "connect", "menu", "command"], size);
      await shot(`idle-${size}`);
    }
    await page.setViewportSize({ width: 1024, height: 700 });
  });

  await t.test("when the core stops, the page says so at once and offers nothing that needs it", async () => {
    await page.locator("#connect").click();
    await eventually(statusText, (s) => s === CONNECTED, "the connected status");
    await stopProcess(serve.proc);
    await eventually(statusText, (s) => s === "Not connected", "Not connected once the core is gone");
    for (const id of ["disconnect", "connect-controls", "menu-wrap"]) {
      assert.equal(await page.locator(`#${id}`).isHidden(), true, `#${id} is no longer offered`);
    }
    await eventually(
      outputText,
      (t) => t.includes("Lost the connection to the client core. Reload the page after restarting it."),
      "the notice in the output",
    );
    await shot("core-lost-1024x700");
  });
});
