// The game state end to end: the real page in Chromium through veldrane-serve against the demo
// world, in its own dialect and in the IRE and Aardwolf ones: the vitals bar, a fight, a spell's
// effect icon, Dispel, floating damage, a highlighted line, the administration row.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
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

/** Waits up to this long for one step of a flow. */
const STEP_MS = 20_000;

const missing = [
  [serveBinary, "veldrane-serve is not built"],
  [join(demoWorldDir, "package.json"), "the demo world is not in the tree"],
].find(([path]) => !existsSync(path));

const worlds = {};
let serve, browser, page, dataHome, url;

async function startWorld(dialect) {
  const w = await startProcess(
    "node",
    [demoWorldMain, "--port", "0", "--quiet", "--round-ms", "400", "--dialect", dialect],
    {},
    /demo-world listening on [\d.]+:(\d+)/,
  );
  return { proc: w.proc, port: Number(w.match[1]) };
}

before(async () => {
  if (missing) return;
  if (!existsSync(demoWorldMain)) execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });
  for (const dialect of ["native", "ire", "aardwolf"]) worlds[dialect] = await startWorld(dialect);
  const world = (id, port) => ({
    id,
    name: id,
    host: "127.0.0.1",
    port,
    charset: "cp1252",
    passwordPrompt: "(?i)(senha|password)\\s*:\\s*$",
    allowMccp: true,
    allowGmcp: true,
    username: "",
  });
  dataHome = demoDataHome("veldrane-e2e-gamestate-", worlds.native.port, {
    worlds: Object.entries(worlds).map(([id, w]) => world(id, w.port)),
    lastWorldId: "native",
    autoReconnect: 0,
  }, { version: 2, items: [] });
  serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: dataHome }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  url = serve.match[1];
  browser = await launchBrowser({ width: 1024, height: 700 });
  page = browser.page;
});

after(async () => {
  await browser?.close();
  await stopProcess(serve?.proc);
  for (const w of Object.values(worlds)) await stopProcess(w.proc);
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
  assert.fail(`${what}; last seen: ${JSON.stringify(last)}`);
}

async function typeLine(text) {
  await page.locator("#command").click();
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

const statusText = () => page.locator("#status").textContent();
const textOf = (sel) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, sel);
const shown = (sel) =>
  page.evaluate((s) => {
    const el = document.querySelector(s);
    return el !== null && el.closest("[hidden]") === null && el.getBoundingClientRect().width > 0;
  }, sel);

/** Records every element of class `cls` added to the page (floaters live for a second). */
async function recordAdded(cls) {
  await page.evaluate((c) => {
    window.__added ??= {};
    window.__added[c] = [];
    new MutationObserver((list) => {
      for (const m of list) for (const n of m.addedNodes) if (n.classList?.contains(c)) window.__added[c].push(n.className + " " + n.textContent);
    }).observe(document.body, { childList: true, subtree: true });
  }, cls);
}
const added = (cls) => page.evaluate((c) => window.__added[c], cls);

async function login(worldId, name, password) {
  await page.locator("#world").selectOption(worldId);
  await page.locator("#connect").click();
  await eventually(statusText, (s) => s.startsWith("Connected"), `connected to ${worldId}`);
  await page.waitForTimeout(200);
  await typeLine(name);
  await page.waitForTimeout(200);
  await typeLine(password);
}

async function disconnect() {
  await page.locator("#disconnect").click();
  await eventually(statusText, (s) => s === "Not connected", "the idle status");
}

/** Counts canvas pixels of the glow: bright red and green with some blue, which neither the
 * yellow text (no blue) nor white or grey text (equal parts) has. */
function glowPixels() {
  return page.evaluate(() => {
    const canvas = document.querySelector("#output canvas.textview-canvas");
    const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    let n = 0;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      sum = (sum + r * 3 + g * 5 + b * 7 + i) % 1_000_003;
      if (r > 200 && g > 200 && b > 60 && b < 200) n++;
    }
    return { n, sum };
  });
}

test("game state in the native dialect", { skip: missing?.[1] }, async (t) => {
  await page.goto(url);
  await eventually(() => page.title(), (title) => title === "Veldrane Client", "the page");
  await recordAdded("floater");

  await t.test("the vitals bar shows the game's numbers", async () => {
    await login("native", "Visitante", "visitante");
    await eventually(() => shown(".vbar-hp"), (s) => s, "the vitals bar");
    const hp = await eventually(() => textOf(".vbar-hp .vbar-value"), (v) => /^\d+\/\d+$/.test(v ?? ""), "the hit points");
    assert.match(await textOf(".vbar-mana .vbar-value"), /^\d+\/\d+$/);
    assert.match(await textOf(".vbar-moves .vbar-value"), /^\d+\/\d+$/);
    assert.equal(await textOf(".vchip-level"), "L10");
    assert.equal(await shown(".admin-row"), false);
    const [now, max] = hp.split("/").map(Number);
    const shift = await page.evaluate(() => document.querySelector(".vbar-hp .vbar-fill").style.transform);
    const width = 100 + parseFloat(/translateX\((-?[\d.]+)%\)/.exec(shift)?.[1] ?? "NaN");
    assert.ok(Math.abs(width - (Math.min(now, max) / max) * 100) < 0.01, `hp fill ${shift} for ${hp}`);
  });

  await t.test("casting a spell shows its effect icon with a time and a picture", async () => {
    await typeLine("conjurar armadura");
    const icon = '.effect[data-key="aff:armor"]';
    await eventually(() => shown(icon), (s) => s, "the armour icon");
    // The spell lasts four game hours; a game tick may already have passed.
    assert.match(await textOf(`${icon} .effect-time`), /^[1-4]h$/);
    const loaded = await eventually(
      () => page.evaluate((s) => document.querySelector(`${s} img`)?.naturalWidth ?? 0, icon),
      (w) => w > 0,
      "the armour picture",
    );
    assert.equal(loaded, 64);
  });

  await t.test("Dispel sends dissipar with the effect name", async () => {
    await page.locator('.effect[data-key="aff:armor"]').hover();
    await eventually(() => shown(".effects-pop .effects-dispel"), (s) => s, "the detail card");
    assert.equal(await textOf(".effects-pop .effects-name"), "Armor");
    await page.locator(".effects-pop .effects-dispel").click();
    await eventually(() => shown('.effect[data-key="aff:armor"]'), (s) => !s, "the icon gone after the dispel");
  });

  await t.test("a fight moves the bar and floats the damage taken", async () => {
    const before = await textOf(".vbar-hp .vbar-value");
    await typeLine("sul");
    await typeLine("oeste");
    await typeLine("matar lobo");
    const floaters = await eventually(() => added("floater"), (list) => list.some((f) => f.includes("damage")), "a damage number");
    assert.match(floaters.find((f) => f.includes("damage")), /floater damage \u2212\d/);
    await eventually(() => textOf(".vbar-hp .vbar-value"), (v) => v !== before, "the hit points after a hit");
    await typeLine("fugir");
  });

  await t.test("destacar makes the next matching line glow and animate", async () => {
    await page.mouse.move(5, 5);
    const quiet = await glowPixels();
    assert.equal(quiet.n, 0, "no glow before the highlight");
    await typeLine("destacar Um brilho de teste");
    const first = await eventually(glowPixels, (g) => g.n > 20, "glow pixels around the line");
    await eventually(glowPixels, (g) => g.sum !== first.sum, "the glow animating");
  });

  await t.test("the administration row appears for the immortal and its chips send commands", async () => {
    await disconnect();
    await login("native", "Tester", "tester");
    await eventually(() => shown(".admin-row"), (s) => s, "the administration row");
    assert.equal(await shown(".vbar-hp"), false, "an administrator in its own body has no bars");
    assert.match(await textOf(".vchip-invis"), /^Invisibility: /);
    assert.match(await textOf(".achip-uptime .achip-text"), /^Uptime: \d+m$/);
    const before = await page.evaluate(() => document.querySelector(".achip-nohassle").classList.contains("on"));
    await page.locator(".achip-nohassle").click();
    await eventually(
      () => page.evaluate(() => document.querySelector(".achip-nohassle").classList.contains("on")),
      (on) => on !== before,
      "the nohassle chip after its command",
    );
    await page.locator(".achip-unsaved").click();
    await eventually(() => shown(".admin-menu"), (s) => s, "the unsaved menu");
    assert.equal(await textOf(".admin-menu .item-menu-title"), "Not saved yet: click one to save it");
    await page.keyboard.press("Escape");
    assert.equal(await shown(".admin-menu"), false);
    assert.equal(await page.evaluate(() => document.activeElement?.id), "command");
    await disconnect();
  });
  assert.deepEqual(browser.errors, []);
});

for (const dialect of ["ire", "aardwolf"]) {
  test(`the ${dialect} dialect shows the generic presentation with the translated numbers`, { skip: missing?.[1] }, async () => {
    await login(dialect, "Visitante", "visitante");
    await eventually(() => page.evaluate(() => document.body.classList.contains("generic-gmcp")), (g) => g, "the generic presentation");
    const hp = await eventually(() => textOf(".vbar-hp .vbar-value"), (v) => /^\d+\/\d+$/.test(v ?? ""), "translated hit points");
    assert.match(hp, /^\d+\/\d+$/);
    assert.match(await textOf(".vbar-mana .vbar-value"), /^\d+\/\d+$/);
    if (dialect === "ire") {
      await typeLine("conjurar voar");
      await eventually(() => shown('.effect[data-key="aff:fly"]'), (s) => s, "the translated defence");
    }
    await disconnect();
    assert.deepEqual(browser.errors, []);
  });
}
