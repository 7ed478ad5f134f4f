// Import and export end to end in Chromium: the settings dialog's Import / Export menu with the
// browser mode's downloads and file picker, the real core storing what was imported, and a
// trigger from an imported trigger list answering a line of the demo world.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, demoDataHome, demoWorldDir, demoWorldMain, frameMessages, serveBinary, startProcess, stopProcess, uiDir } from "./helpers.mjs";
import { eventuallyWithin } from "./helpers.mjs";

const STEP_MS = 15_000;
const SHOTS = process.env.VELDRANE_SHOTS;
const LIST_FIXTURE = join(uiDir, "files/fixtures/demo.mct");

const missing = [
  [serveBinary, "veldrane-serve is not built"],
  [join(demoWorldDir, "package.json"), "the demo world is not in the tree"],
].find(([path]) => !existsSync(path));
const skip = missing ? missing[1] : false;

const MY_TRIGGERS = {
  version: 2,
  items: [{ kind: "trigger", id: "tmine0001", match: "*Taverna*", send: "", world: "demo", fg: 0xff0000 }],
  disabledGroups: [],
};
const MAP = { version: 1, rooms: { 1: { name: "Praça" } } };

let demo, port, browser, scratch;
const homes = [];
const serves = [];

before(async () => {
  if (missing) return;
  if (!existsSync(demoWorldMain)) execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });
  demo = await startProcess("node", [demoWorldMain, "--port", "0", "--quiet", "--tick-ms", "600000"], {}, /demo-world listening on [\d.]+:(\d+)/);
  port = Number(demo.match[1]);
  scratch = mkdtempSync(join(tmpdir(), "veldrane-e2e-files-"));
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
  for (const s of serves) await stopProcess(s.proc);
  await stopProcess(demo?.proc);
  for (const dir of [...homes, scratch]) if (dir) rmSync(dir, { recursive: true, force: true });
});

/** A client with its own data folder and a fresh browser profile, its page open. */
async function client(prefix, settings, triggers) {
  const home = demoDataHome(prefix, port, settings, triggers);
  homes.push(home);
  const serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: home }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  serves.push(serve);
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1024, height: 700 } });
  const page = await context.newPage();
  const sent = [];
  const output = { text: "" };
  page.on("websocket", (ws) => {
    ws.on("framesent", (f) => {
      try {
        const msg = JSON.parse(String(f.payload));
        if (msg.cmd === "send_lines") sent.push(...msg.args.lines);
      } catch {
        // not a command frame
      }
    });
    ws.on("framereceived", (f) => {
      for (const frame of frameMessages(f.payload)) {
        const msg = frame.message;
        if (msg?.kind !== "events") continue;
        for (const ev of msg.events) if (ev.sink === "main" && ev.t === "text") output.text += ev.text;
      }
    });
  });
  await page.goto(serve.match[1]);
  await page.locator("#command").waitFor({ timeout: STEP_MS });
  return { page, dataDir: join(home, "org.veldrane.client"), sent, output };
}

async function menu(page, item) {
  await page.locator("#command").click();
  await page.keyboard.press("Control+Comma");
  await page.locator("dialog.settings-dialog[open]").waitFor({ timeout: STEP_MS });
  await page.getByRole("button", { name: "Import / Export" }).click();
  await page.getByRole("menuitem", { name: item }).click();
}

const eventually = (read, check, what) => eventuallyWithin(STEP_MS, read, check, what);

const readJson = (path) => {
  try {
    return JSON.parse(readFileSync(path, "utf8"));
  } catch {
    return null;
  }
};
const toastText = (page) => page.locator("#toasts .toast").last().textContent({ timeout: STEP_MS });

let exported;

test("exporting from the settings dialog downloads the whole configuration", { skip }, async () => {
  const a = await client("veldrane-e2e-export-", { knownCharacters: [{ world: "demo", name: "Tester" }], bell: false }, MY_TRIGGERS);
  mkdirSync(join(a.dataDir, "maps/demo"), { recursive: true });
  writeFileSync(join(a.dataDir, "maps/demo/Tester.json"), JSON.stringify(MAP));
  const download = a.page.waitForEvent("download", { timeout: STEP_MS });
  await menu(a.page, "Export all settings");
  const file = await download;
  const name = file.suggestedFilename();
  assert.match(name, /^veldrane-client-\d{4}-\d{2}-\d{2}\.veldrane$/);
  exported = join(scratch, name);
  await file.saveAs(exported);
  assert.equal(await toastText(a.page), `Settings exported to ${name}`);
  const content = readJson(exported);
  assert.equal(content.format, "veldrane-client-export");
  assert.equal(content.version, 1);
  assert.deepEqual(Object.keys(content.sections).sort(), ["maps", "settings", "triggers"]);
  assert.deepEqual(content.sections.triggers.items.map((i) => i.id), ["tmine0001"]);
  assert.deepEqual(content.sections.maps, { "demo/Tester": MAP });
  assert.equal(content.sections.settings.bell, false);
  assert.ok(!/password"\s*:/i.test(readFileSync(exported, "utf8")), "no password field in the file");
  // The dialog stays open after an export; the player closes it.
  await a.page.keyboard.press("Escape");
});

test("the download imports back into a fresh profile", { skip }, async () => {
  const b = await client("veldrane-e2e-import-", { bell: true, worlds: [] }, { version: 2, items: [] });
  const chooser = b.page.waitForEvent("filechooser", { timeout: STEP_MS });
  await menu(b.page, "Import settings from file");
  await (await chooser).setFiles(exported);
  const dialog = b.page.locator("dialog.file-modal[open]");
  await dialog.waitFor({ timeout: STEP_MS });
  assert.match(await dialog.locator("h2").textContent(), /^Import from this file \(exported .+\):$/);
  const labels = await dialog.locator("label").allTextContents();
  assert.deepEqual(labels, ["Settings and worlds", "Triggers, timers and aliases (1)", "Maps (1 character)"]);
  if (SHOTS) await b.page.screenshot({ path: join(SHOTS, "files-import.png") });
  await dialog.getByRole("button", { name: "Import" }).click();
  assert.equal(await toastText(b.page), "Settings, triggers and maps imported");
  await b.page.locator("dialog.settings-dialog[open]").waitFor({ state: "detached", timeout: STEP_MS }).catch(() => {});
  const triggers = await eventually(() => readJson(join(b.dataDir, "triggers.json")), (t) => t?.items?.length === 1, "the triggers are saved");
  assert.equal(triggers.items[0].id, "tmine0001");
  const settings = await eventually(() => readJson(join(b.dataDir, "settings.json")), (s) => s?.bell === false, "the settings are saved");
  assert.ok(settings.worlds.some((w) => w.id === "demo"));
  assert.deepEqual(readJson(join(b.dataDir, "maps/demo/Tester.json")), MAP);
});

test("an imported trigger list adds its items, its trigger answers a game line, and the list exports again", { skip }, async () => {
  const c = await client("veldrane-e2e-list-", { autoReconnect: 0 }, { version: 2, items: [] });
  const chooser = c.page.waitForEvent("filechooser", { timeout: STEP_MS });
  await menu(c.page, "Import triggers and aliases");
  await (await chooser).setFiles(LIST_FIXTURE);
  const dialog = c.page.locator("dialog.file-modal[open]");
  await dialog.waitFor({ timeout: STEP_MS });
  assert.equal(await dialog.locator("h2").textContent(), '"demo.mct" has 2 triggers and 1 alias.');
  assert.match(await dialog.textContent(), /\* morreu\.: sends to a script/);
  await dialog.getByRole("combobox", { name: "Apply to" }).selectOption("demo");
  if (SHOTS) await c.page.screenshot({ path: join(SHOTS, "files-list-import.png") });
  await dialog.getByRole("button", { name: "Import" }).click();
  assert.equal(await toastText(c.page), "Imported 2 triggers and 1 alias. Save to keep them.");
  await c.page.getByRole("button", { name: "Save and close" }).click();
  const saved = await eventually(() => readJson(join(c.dataDir, "triggers.json")), (t) => t?.items?.length === 3, "the list is saved");
  assert.deepEqual(saved.items.map((i) => [i.world, i.enabled]), [["demo", true], ["demo", false], ["demo", true]]);

  const type = async (text) => {
    await c.page.locator("#command").click();
    await c.page.keyboard.type(text);
    await c.page.keyboard.press("Enter");
  };
  const shown = (needle, what) => eventually(async () => c.output.text, (t) => t.includes(needle), what);
  await type("");
  await shown("Por qual nome", "the name prompt arrives");
  await type("Tester");
  await shown("Senha", "the password prompt arrives");
  await type("tester");
  await eventually(async () => c.sent, (s) => s.includes("destacar lista de Tester"), "the imported trigger answers the welcome line");

  // And back out as a list file: a download named after the world, in the list format.
  const download = c.page.waitForEvent("download", { timeout: STEP_MS });
  await menu(c.page, "Export triggers and aliases");
  const exportDialog = c.page.locator("dialog.file-modal[open]");
  await exportDialog.waitFor({ timeout: STEP_MS });
  assert.equal(await exportDialog.getByRole("combobox", { name: "World" }).inputValue(), "demo");
  assert.match(await exportDialog.textContent(), /Exports 2 triggers and 1 alias\./);
  await exportDialog.getByRole("button", { name: "Export…" }).click();
  const file = await download;
  assert.equal(file.suggestedFilename(), "veldrane.demo.triggers");
  const text = readFileSync(await file.path(), "utf8");
  assert.ok(text.startsWith('<?xml version="1.0" encoding="UTF-8"?>\r\n<!DOCTYPE muclient>\r\n'));
  assert.match(text, /match="\^Bem-vindo, \(\\w\+\)!\$"/);
  assert.equal(await toastText(c.page), "Exported to veldrane.demo.triggers");
});
