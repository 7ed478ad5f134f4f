// The character pane, room header, group and fight panels end to end: the real page in Chromium,
// served by veldrane-serve, playing the demo world as Tester while other characters connect over
// plain telnet sockets.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, demoDataHome, demoWorldDir, demoWorldMain, serveBinary, startProcess, stopProcess } from "./helpers.mjs";

const STEP_MS = 15_000;

const missing = [
  [serveBinary, "veldrane-serve is not built"],
  [join(demoWorldDir, "package.json"), "the demo world is not in the tree"],
].find(([path]) => !existsSync(path));

let demo, serve, browser, page, dataHome, profile, url, port;
const others = [];
const pageErrors = [];

before(async () => {
  if (missing) return;
  if (!existsSync(join(demoWorldDir, "dist/test/helpers.js"))) {
    execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });
  }
  // Short rounds: a fight shows its falling bar within a second or two.
  demo = await startProcess("node", [demoWorldMain, "--port", "0", "--quiet", "--round-ms", "400"], {}, /demo-world listening on [\d.]+:(\d+)/);
  port = Number(demo.match[1]);
  // The pane was introduced before: it stays closed until Ctrl+I.
  dataHome = demoDataHome("veldrane-e2e-charpane-", port, { characterPaneIntroduced: true }, { version: 2, items: [] });
  serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: dataHome }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  url = serve.match[1];
  profile = mkdtempSync(join(tmpdir(), "veldrane-chromium-"));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1024, height: 700 },
  });
  page = browser.pages()[0] ?? (await browser.newPage());
  page.on("pageerror", (e) => pageErrors.push(String(e)));
});

after(async () => {
  for (const c of others) c.close();
  await browser?.close();
  await stopProcess(serve?.proc);
  await stopProcess(demo?.proc);
  for (const dir of [dataHome, profile]) if (dir) rmSync(dir, { recursive: true, force: true });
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

/** Another character over a bare telnet socket, logged in. */
async function character(name, password) {
  const { TestClient } = await import(pathToFileURL(join(demoWorldDir, "dist/test/helpers.js")).href);
  const c = await TestClient.connect(port, { gmcp: false });
  others.push(c);
  await c.login(name, password);
  return c;
}

const texts = (selector) => page.locator(selector).allTextContents();
const rowNames = (selector) => texts(`#charpane ${selector} .item-name`);
const visible = (selector) => page.locator(selector).isVisible();

async function login() {
  await page.locator("#connect").click();
  await eventually(() => page.locator("#status").textContent(), (s) => s === "Connected to Demo", "connected");
  await eventually(() => page.locator("#command").isVisible(), Boolean, "the command line");
  await typeLine("Tester");
  await eventually(() => page.locator("#command").evaluate((el) => el.classList.contains("masked")), Boolean, "the password prompt");
  await typeLine("tester");
}

/** Opens the menu of the row named `name` in the current tab and runs its action `label`. */
async function runItemAction(name, label) {
  await page.locator("#charpane .item-row", { has: page.locator(".item-name", { hasText: name }) }).first().click();
  await page.locator(".charpane-menu .item-menu-action", { hasText: label }).click();
}

test("the character pane and the game panels play the demo world", { skip: missing?.[1] }, async (t) => {
  await page.goto(url);
  await login();

  await t.test("Ctrl+I opens the pane once the game speaks GMCP", async () => {
    await eventually(() => visible(".charpane-fab"), Boolean, "the opener button");
    assert.equal(await visible("#charpane"), false);
    await page.keyboard.press("Control+KeyI");
    await eventually(() => visible("#charpane"), Boolean, "the pane");
    assert.equal(await visible("#sidebar"), true);
    assert.equal(await visible(".charpane-fab"), false);
    assert.deepEqual(await texts(".charpane-tab"), ["Players", "Inventory", "Equipped", "Stats"]);
  });

  await t.test("the players tab lists the connected characters", async () => {
    await eventually(() => texts("#charpane .player-row .name"), (n) => n.includes("Tester"), "Tester in the list");
    await character("Visitante", "visitante");
    await eventually(() => texts("#charpane .player-row .name"), (n) => n.includes("Visitante"), "Visitante joins the list");
    assert.ok((await texts("#charpane .pane-heading")).some((h) => h.startsWith("Immortals · ")));
    assert.equal(await page.locator("#charpane .player-row.self .name").textContent(), "Tester");
  });

  await t.test("the inventory shows the items, and an unfolded container stays open across a reconnect", async () => {
    await page.locator(".charpane-tab", { hasText: "Inventory" }).click();
    await eventually(() => rowNames(""), (n) => n.includes("uma bolsa de veludo") && n.includes("uma caixinha de ferro"), "the kit");
    const bag = page.locator("#charpane .item-row", { has: page.locator(".item-name", { hasText: "uma bolsa de veludo" }) });
    assert.equal(await page.locator("#charpane .item-row", { hasText: "uma caixinha de ferro" }).locator(".item-ctl").getAttribute("title"), "Trancado");
    assert.ok(!(await rowNames("")).includes("um rubi"));
    await bag.locator("button.unfold").click();
    await eventually(() => rowNames(".item-contents"), (n) => n.includes("um rubi") && n.includes("um saquinho de ervas"), "the bag's contents");

    await page.locator("#disconnect").click();
    await eventually(() => visible("#connect"), Boolean, "disconnected");
    await login();
    await page.locator(".charpane-tab", { hasText: "Inventory" }).click();
    await eventually(() => rowNames(".item-contents"), (n) => n.includes("um rubi"), "the bag open again");
  });

  await t.test("an item's menu sends the command that moves it between inventory and equipment", async () => {
    await page.locator(".charpane-tab", { hasText: "Equipped" }).click();
    await eventually(() => rowNames(""), (n) => n.includes("um colar de contas"), "the necklace worn");
    await runItemAction("um colar de contas", "Remove");
    await eventually(() => rowNames(""), (n) => !n.includes("um colar de contas"), "the necklace taken off");
    await page.locator(".charpane-tab", { hasText: "Inventory" }).click();
    await eventually(() => rowNames(""), (n) => n.includes("um colar de contas"), "the necklace carried");
    await page.locator("#charpane .item-row", { has: page.locator(".item-name", { hasText: "um colar de contas" }) }).click();
    assert.equal(await page.locator(".charpane-menu .item-menu-action").first().locator(".item-menu-hint").textContent(), "wear colar");
    await page.locator(".charpane-menu .item-menu-action", { hasText: "Wear" }).click();
    await eventually(() => rowNames(""), (n) => !n.includes("um colar de contas"), "the necklace leaves the inventory");
    await page.locator(".charpane-tab", { hasText: "Equipped" }).click();
    await eventually(() => rowNames(""), (n) => n.includes("um colar de contas"), "the necklace worn again");
    assert.ok((await texts("#charpane .pane-heading")).includes("Acessórios"));
  });

  await t.test("the room header follows a walk and its exits walk", async () => {
    await typeLine("recall");
    await eventually(() => page.locator(".room-name").textContent(), (n) => n === "Templo de Pedravale", "the temple");
    await typeLine("sul");
    await eventually(() => page.locator(".room-name").textContent(), (n) => n === "Praça Central", "the square");
    assert.equal(await page.locator(".room-area").textContent(), "Vila de Pedravale");
    // Tester is an immortal: the room number shows.
    assert.equal(await page.locator(".room-vnum .vnum-chip").textContent(), "#3002");
    assert.equal(await visible(".room-vnum .vnum-chip"), true);
    assert.deepEqual(await texts(".room-exits .exit"), ["Norte", "Leste", "Sul", "Oeste", "Baixo"]);
    await page.locator(".room-exits .exit", { hasText: "Norte" }).click();
    await eventually(() => page.locator(".room-name").textContent(), (n) => n === "Templo de Pedravale", "back in the temple by the exit");
  });

  await t.test("grouping shows a health bar per member", async () => {
    const visitante = others[0];
    visitante.sendLine("recall");
    visitante.sendLine("seguir tester");
    const aprendiz = await character("Aprendiz", "aprendiz");
    aprendiz.sendLine("recall");
    aprendiz.sendLine("seguir tester");
    await eventually(() => page.locator(".group-panel .member").count(), (n) => n === 2, "two members' bars");
    assert.deepEqual((await texts(".group-panel .member-name")).sort(), ["Aprendiz", "Visitante"]);
  });

  await t.test("attacking a mob shows the fight panel with a falling bar", async () => {
    await typeLine("sul");
    await eventually(() => page.locator(".room-name").textContent(), (n) => n === "Praça Central", "the square");
    await typeLine("matar boneco");
    await eventually(() => visible(".fight-panel"), Boolean, "the fight panel");
    assert.equal(await page.locator(".fight-name").textContent(), "um boneco de treino");
    const width = () => page.locator(".fight-fill").evaluate((el) => parseFloat(el.style.width));
    await eventually(width, (w) => w < 90, "the health falling");
    const pct = await page.locator(".fight-pct").textContent();
    assert.match(pct, /^\d+%$/);
    // VELDRANE_SHOT=<file> keeps a picture of the page mid-fight, pane open.
    if (process.env.VELDRANE_SHOT) await page.screenshot({ path: process.env.VELDRANE_SHOT });
    await typeLine("fugir");
  });

  assert.deepEqual(pageErrors, []);
});
