// The automap end to end: the real page in Chromium, served by veldrane-serve, playing the demo
// world as Tester. What the map drew is read from the canvas, what the model placed from the map
// file the client saves.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  demoDataHome,
  demoWorldDir,
  demoWorldMain,
  launchBrowser,
  serveBinary,
  startProcess,
  stopProcess,
} from "./helpers.mjs";

/** Waits up to this long for one step of a flow; the demo world answers in milliseconds. */
const STEP_MS = 20_000;

const missing = [
  [serveBinary, "veldrane-serve is not built"],
  [join(demoWorldDir, "package.json"), "the demo world is not in the tree"],
].find(([path]) => !existsSync(path));

let demo, serve, browser, page, dataHome, url;

const mapFile = () => join(dataHome, "org.veldrane.client", "maps", "demo", "tester.json");
const settingsFile = () => join(dataHome, "org.veldrane.client", "settings.json");

before(async () => {
  if (missing) return;
  if (!existsSync(demoWorldMain)) execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });
  demo = await startProcess("node", [demoWorldMain, "--port", "0", "--quiet"], {}, /demo-world listening on [\d.]+:(\d+)/);
  dataHome = demoDataHome("veldrane-e2e-map-", Number(demo.match[1]), {}, { version: 2, items: [] });
  serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: dataHome }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  url = serve.match[1];
  browser = await launchBrowser({ width: 1024, height: 700 });
  page = browser.page;
});

after(async () => {
  await browser?.close();
  await stopProcess(serve?.proc);
  await stopProcess(demo?.proc);
  if (dataHome) rmSync(dataHome, { recursive: true, force: true });
});

async function eventually(read, check, what) {
  const until = Date.now() + STEP_MS;
  let last;
  while (Date.now() < until) {
    last = await read();
    if (check(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${what}; last seen: ${JSON.stringify(last)?.slice(0, 400)}`);
}

async function typeLine(text) {
  await page.locator("#command").click();
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

/** The saved map file, or null while there is none. */
function savedMap() {
  try {
    return JSON.parse(readFileSync(mapFile(), "utf8"));
  } catch {
    return null;
  }
}

const roomIn = (map, num) => map?.rooms.find((r) => r.num === num);
const hasRooms = (...nums) => (map) => nums.every((n) => roomIn(map, n));

/** A summary of the map canvas: its size, how many pixels are drawn, and a checksum. */
function mapCanvas() {
  return page.evaluate(() => {
    const canvas = document.querySelector(".automap canvas");
    const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    let drawn = 0;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 0) drawn++;
      sum = (sum * 31 + data[i] + data[i + 1] * 3 + data[i + 3] * 7) % 1_000_000_007;
    }
    return { width: canvas.width, height: canvas.height, drawn, sum };
  });
}

const panelShown = () => page.locator(".automap").isVisible();

async function login() {
  await page.locator("#connect").click();
  await eventually(() => page.locator("#status").textContent(), (s) => s === "Connected to Demo", "connected");
  await typeLine("Tester");
  await eventually(() => page.locator("#command").evaluate((el) => el.classList.contains("masked")), (m) => m, "the password prompt");
  await typeLine("tester");
}

test("the automap maps the demo world as Tester walks it", { skip: missing?.[1] }, async (t) => {
  await page.goto(url);
  await eventually(() => page.title(), (title) => title === "Veldrane Client", "the page");

  await t.test("logging in shows the map with the first room, and walking adds rooms around the player", async () => {
    await login();
    await eventually(panelShown, (v) => v, "the map panel");
    const first = await eventually(mapCanvas, (c) => c.drawn > 200, "the first room drawn");
    await typeLine("sul");
    await eventually(mapCanvas, (c) => c.drawn > first.drawn + 200, "the second room drawn");
    // A new character had no map: one is written 3 s after the last change.
    await eventually(savedMap, hasRooms(3001, 3002), "the map file with both rooms");
  });

  await t.test("the forest loop lands on a second sheet and the vortex starts new sections", async () => {
    for (const step of ["oeste", "norte", "leste", "sul", "entrar", "cima"]) await typeLine(step);
    const map = await eventually(savedMap, hasRooms(3019, 3021, 3022), "the walk in the file");
    const at = (num) => {
      const r = roomIn(map, num);
      return [r.section, r.sheet, r.x, r.y, r.z];
    };
    assert.deepEqual(
      [3001, 3002, 3010, 3017, 3018, 3019, 3020, 3021, 3022].map(at),
      [
        [1, 1, 0, 0, 0],
        [1, 1, 0, 1, 0],
        [1, 1, -1, 1, 0],
        [1, 1, -1, 0, 0],
        // The clearing claims the temple's cell: it and the stone circle go on sheet 2.
        [1, 2, 0, 0, 0],
        [1, 2, 0, 1, 0],
        // "in" is not a mapped direction, and the vortex throws the player into the tower.
        [2, 3, 0, 0, 0],
        [3, 4, 0, 0, 0],
        [3, 4, 0, 0, 1],
      ],
    );
    assert.deepEqual([map.version, map.sections, map.sheets], [1, 3, 4]);
    assert.equal(roomIn(map, 3021).name, "Biblioteca da Torre");
  });

  await t.test("hovering the player's room names it", async () => {
    const box = await page.locator(".automap canvas").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await eventually(() => page.locator(".automap-tip").textContent(), (text) => text?.includes("Observatório"), "the tip");
  });

  await t.test("after a reconnect the stored map is back", async () => {
    await page.locator("#disconnect").click();
    await eventually(() => page.locator("#status").textContent(), (s) => s === "Not connected", "disconnected");
    await login();
    await eventually(panelShown, (v) => v, "the map panel");
    await typeLine("baixo");
    // The library is a known room: the map needs no new section, and the file keeps every room.
    const map = await eventually(savedMap, (m) => m && m.tick > 9, "a save after the walk");
    assert.equal(map.rooms.length, 9);
    assert.deepEqual([map.sections, map.sheets], [3, 4]);
  });

  await t.test("zoom and drag change the canvas, and the zoom is kept in the settings", async () => {
    const before = await mapCanvas();
    assert.deepEqual([before.width, before.height], [300, 200]);
    await page.getByRole("button", { name: "Zoom in" }).click();
    const zoomed = await eventually(mapCanvas, (c) => c.width === 150, "the zoomed canvas");
    assert.equal(zoomed.height, 100);
    await eventually(() => JSON.parse(readFileSync(settingsFile(), "utf8")).automapScale, (s) => s === 2, "automapScale saved");
    const box = await page.locator(".automap canvas").boundingBox();
    await page.mouse.move(box.x + 150, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 190, box.y + 130, { steps: 4 });
    await page.mouse.up();
    await eventually(mapCanvas, (c) => c.sum !== zoomed.sum, "the dragged canvas");
    // The command line has the focus back after the drag.
    assert.equal(await page.evaluate(() => document.activeElement?.id), "command");
  });

  await t.test("resetting through the confirmation empties the map and its file", async () => {
    const box = await page.locator(".automap canvas").boundingBox();
    await page.mouse.click(box.x + 40, box.y + 40, { button: "right" });
    await page.locator(".automap-menu button", { hasText: "Reset map" }).click();
    await page.locator(".confirm .confirm-action", { hasText: "Reset map" }).click();
    // The file goes at once and comes back with only the room the player is in.
    await eventually(() => existsSync(mapFile()), (e) => !e, "the map file deleted");
    const map = await eventually(savedMap, (m) => m !== null, "the new map file");
    assert.deepEqual(map.rooms.map((r) => r.num), [3021]);
    assert.deepEqual([map.sections, map.sheets], [1, 1]);
  });

  await t.test("Ctrl+M hides and shows the panel", async () => {
    await page.locator("#command").click();
    await page.keyboard.press("Control+KeyM");
    await eventually(panelShown, (v) => !v, "the panel hidden");
    await page.keyboard.press("Control+KeyM");
    await eventually(panelShown, (v) => v, "the panel shown again");
    assert.deepEqual(browser.errors, []);
  });
});
