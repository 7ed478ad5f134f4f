// The screen reader's view of the page end to end: the real page in Chromium, served by
// veldrane-serve with the real core, against the demo world, read through the accessibility
// tree the browser builds.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, demoDataHome, demoWorldDir, demoWorldMain, serveBinary, startProcess, stopProcess } from "./helpers.mjs";
import { eventuallyWithin } from "./helpers.mjs";

const STEP_MS = 15_000;
const WRONG_PASSWORD = "zq9-wrong-pass";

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
  dataHome = demoDataHome("veldrane-e2e-a11y-", port, { screenReader: true }, {
    version: 2,
    items: [{ kind: "trigger", id: "tgag00001", match: "*para praticar*", omit: true }],
  });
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
});

after(async () => {
  await browser?.close();
  await stopProcess(serve?.proc);
  await stopProcess(demo?.proc);
  for (const dir of [dataHome, profile]) if (dir) rmSync(dir, { recursive: true, force: true });
});

const eventually = (read, check, what) => eventuallyWithin(STEP_MS, read, check, what);

const logSnapshot = () => page.locator("#a11y-log").ariaSnapshot();
const announced = () => page.locator("#a11y-announce").textContent();

async function typeLine(text) {
  await page.locator("#command").click();
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

/** The interactive nodes of the accessibility tree Chromium gives assistive technology. */
async function interactiveNodes() {
  const cdp = await browser.newCDPSession(page);
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  await cdp.detach();
  const roles = new Set([
    "button", "checkbox", "combobox", "link", "listbox", "menuitem", "menuitemcheckbox", "menuitemradio",
    "option", "radio", "searchbox", "slider", "spinbutton", "switch", "tab", "textbox", "treeitem", "MenuListOption",
  ]);
  return nodes
    .filter((n) => !n.ignored && roles.has(n.role?.value))
    .map((n) => ({ role: n.role.value, name: String(n.name?.value ?? "").trim() }));
}

test("a screen reader can play the demo world", { skip: missing?.[1] }, async (t) => {
  await t.test("every control of the page has a name before and after connecting", async () => {
    await page.goto(url);
    // The markup's title is there before the page has started: wait for what start-up builds.
    await page.waitForSelector("#command[role=textbox]", { state: "attached", timeout: STEP_MS });
    await eventually(() => page.locator("#world").inputValue(), (v) => v === "demo", "the world selected");
    const before = await interactiveNodes();
    assert.ok(before.some((n) => n.role === "combobox" && n.name === "World"), JSON.stringify(before));
    assert.ok(before.some((n) => n.role === "textbox" && n.name === "Command"), JSON.stringify(before));
    assert.ok(before.some((n) => n.role === "button" && n.name === "Connect"), JSON.stringify(before));
    assert.deepEqual(before.filter((n) => n.name === ""), []);
  });

  await t.test("connecting is announced in the assertive region, and keyboard alone connects", async () => {
    // Tab order: the command line, then the world selector and Connect.
    await page.locator("#world").focus();
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "connect");
    await page.keyboard.press("Enter");
    await eventually(announced, (s) => s === "Connected to Demo.", "the connect notice");
    assert.equal(await page.locator("#a11y-announce").getAttribute("aria-live"), "assertive");
    const after = await interactiveNodes();
    assert.ok(after.some((n) => n.role === "button" && n.name === "Disconnect"), JSON.stringify(after));
    assert.deepEqual(after.filter((n) => n.name === ""), []);
  });

  await t.test("the log holds the game's lines in order, without the gagged line or a password", async () => {
    await eventually(logSnapshot, (s) => s.includes("Nome do personagem") || s.includes("Digite ajuda"), "the banner in the log");
    await typeLine("Tester");
    await eventually(() => page.locator("#command").evaluate((el) => el.classList.contains("masked")), (m) => m, "the password prompt");
    await typeLine(WRONG_PASSWORD);
    await eventually(logSnapshot, (s) => s.includes("Nome ou senha incorretos"), "the refusal");
    await typeLine("Tester");
    await eventually(() => page.locator("#command").evaluate((el) => el.classList.contains("masked")), (m) => m, "the second password prompt");
    await typeLine("tester");
    const snapshot = await eventually(logSnapshot, (s) => s.includes("Bem-vindo, Tester!"), "the welcome in the log");
    assert.match(snapshot, /^- log "Game output"/);
    const order = ["V E L D R A N E", "Digite ajuda", "Nome ou senha incorretos", "Bem-vindo, Tester!"];
    const at = order.map((needle) => snapshot.indexOf(needle));
    assert.ok(at.every((i, k) => i >= 0 && (k === 0 || i > at[k - 1])), `lines in order: ${JSON.stringify(at)}\n${snapshot}`);
    assert.ok(!snapshot.includes("para praticar"), "the gagged line is not in the log");
    assert.ok(!snapshot.includes(WRONG_PASSWORD) && !/\btester\b/.test(snapshot), "no password in the log");
    // In the game the panels fed by GMCP are up: their controls are named too.
    const playing = await interactiveNodes();
    assert.deepEqual(playing.filter((n) => n.name === ""), [], JSON.stringify(playing));
  });

  await t.test("Alt+1 reads the newest line again, Alt+2 the one before", async () => {
    const rowCount = () => page.locator("#a11y-log > div").count();
    const before = await rowCount();
    await typeLine("olhar");
    await eventually(rowCount, (n) => n >= before + 3, "the room in the log");
    const snapshot = await logSnapshot();
    await page.keyboard.press("Alt+Digit1");
    const rows = await page.locator("#a11y-log > div").allTextContents();
    assert.equal(await announced(), rows.at(-1), snapshot);
    await page.keyboard.press("Alt+Digit2");
    assert.equal(await announced(), rows.at(-2));
  });

  await t.test("the log stays bounded", async () => {
    await typeLine("flood 300");
    await eventually(logSnapshot, (s) => s.includes("Fim da enxurrada"), "the flood's end in the log");
    const count = await page.locator("#a11y-log > div").count();
    assert.ok(count <= 300, `${count} rows`);
  });

  await t.test("disconnecting is announced", async () => {
    await page.locator("#disconnect").click();
    await eventually(announced, (s) => /^Disconnected\./.test(s), "the disconnect notice");
  });
});
