// Triggers, aliases and timers end to end: a trigger file in the data directory before start,
// the real page in Chromium served by veldrane-serve, the real core and sockets, the demo world.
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

/** Waits up to this long for one step; the demo world answers in milliseconds. */
const STEP_MS = 15_000;
/** The timer's period in seconds: short enough to see it fire twice within a step. */
const TICK_S = 2;

const missing = [
  [serveBinary, "veldrane-serve is not built"],
  [join(demoWorldDir, "package.json"), "the demo world is not in the tree"],
].find(([path]) => !existsSync(path));

const item = (fields) => ({ world: "demo", ...fields });
const TRIGGERS = {
  version: 2,
  items: [
    // Answers a game line: the reply goes to the server, which echoes it back highlighted.
    item({ kind: "trigger", id: "tanswer01", match: "Bem-vindo, *!", send: "destacar eco de %1" }),
    // A gag: the banner's fourth line goes without leaving an empty row.
    item({ kind: "trigger", id: "tgag00001", match: "*para praticar*", omit: true }),
    item({ kind: "alias", id: "talias001", match: "oi *", send: "destacar apelido %1" }),
    // Scoped to the character (in another letter case), so it waits until the login is done.
    item({ kind: "timer", id: "ttimer001", character: "tester", interval: TICK_S, send: "destacar tique" }),
  ],
};


let demo, serve, browser, page, dataHome, profile, url;
/** Every line the page handed to the core with `send_lines`, in order. */
const sentLines = [];
/** The game's main output as the core delivered it to the page: finished lines and the open one. */
const received = { lines: [], open: "", disconnected: false, lineHeight: 0 };

function onFrameReceived(payload) {
  for (const frame of frameMessages(payload)) onMessageReceived(frame);
}

function onMessageReceived(frame) {
  // The main view's line height in device pixels, from the font metrics the page asked for.
  if (typeof frame.ok?.lineHeight === "number") received.lineHeight ||= frame.ok.lineHeight;
  const msg = frame.message;
  if (msg?.kind === "disconnected") received.disconnected = true;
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

before(async () => {
  if (missing) return;
  if (!existsSync(demoWorldMain)) execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });
  demo = await startProcess("node", [demoWorldMain, "--port", "0", "--quiet", "--tick-ms", "600000"], {}, /demo-world listening on [\d.]+:(\d+)/);
  const port = Number(demo.match[1]);

  dataHome = demoDataHome("veldrane-e2e-triggers-", port, { autoReconnect: 0 }, TRIGGERS);

  serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: dataHome }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  url = serve.match[1];

  profile = mkdtempSync(join(tmpdir(), "veldrane-chromium-"));
  // A fresh profile directory of its own for every run.
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1000, height: 700 },
  });
  const context = browser;
  page = await context.newPage();
  page.on("websocket", (ws) => {
    ws.on("framereceived", (f) => onFrameReceived(f.payload));
    ws.on("framesent", (f) => onFrameSent(String(f.payload)));
  });
});

after(async () => {
  await browser?.close();
  await stopProcess(serve?.proc);
  await stopProcess(demo?.proc);
  for (const dir of [dataHome, profile]) if (dir) rmSync(dir, { recursive: true, force: true });
});

/**
 * The painted text rows of the main output: for the leftmost character cell of every pixel row,
 * whether it has ink. Returns the row index (in line heights) of the last row whose first cell
 * has ink, counted from the first such row.
 */
async function lastInkedRow(lineHeight) {
  const { width, height, data } = await page.evaluate(() => {
    const canvas = document.querySelector("#output canvas.textview-canvas");
    const image = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    return { width: canvas.width, height: canvas.height, data: Array.from(image.data) };
  });
  const inked = (x, y) => {
    const i = (y * width + x) * 4;
    return data[i] + data[i + 1] + data[i + 2] > 120;
  };
  let left = width;
  for (let y = 0; y < height; y++) for (let x = 0; x < left; x++) if (inked(x, y)) left = x;
  const tops = [];
  let inBand = false;
  for (let y = 0; y < height; y++) {
    let ink = false;
    for (let x = left; x < left + 5 && !ink; x++) ink = inked(x, y);
    if (ink && !inBand) tops.push(y);
    inBand = ink;
  }
  return Math.round((tops.at(-1) - tops[0]) / lineHeight);
}

const eventually = (read, check, what) => eventuallyWithin(STEP_MS, read, check, what);

const serverText = async () => [...received.lines, received.open].join("\n");
const outputHas = (needle, what) => eventually(serverText, (t) => t.includes(needle), what);
const ticks = () => sentLines.filter((l) => l === "destacar tique").length;

async function typeLine(text) {
  await page.locator("#command").click();
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

const skip = missing ? missing[1] : false;

test("a gag in the stored set removes the banner line without an empty row", { skip }, async () => {
  await page.goto(url);
  await typeLine("");
  await outputHas("Por qual nome", "the name prompt arrives");
  assert.ok(received.lines.some((l) => l.includes("para praticar")), "the server did send the gagged line");
  // Painted rows: two notices, three banner lines, "Digite ajuda...", the banner's own empty
  // line, then the prompt: row 7 with the gag, row 8 had it left a row behind.
  await eventually(() => lastInkedRow(received.lineHeight), (row) => row === 7, "the prompt is painted right below the banner");
});

test("a trigger answers a game line: its reply reaches the server", { skip }, async () => {
  await typeLine("Tester");
  await outputHas("Senha", "the password prompt arrives");
  await typeLine("tester");
  await outputHas("eco de Tester", "the server echoes the trigger's reply");
  assert.ok(sentLines.includes("destacar eco de Tester"));
});

test("an alias expands a typed command", { skip }, async () => {
  await typeLine("OI mundo");
  await outputHas("apelido mundo", "the server answers the expanded command");
  assert.ok(sentLines.includes("destacar apelido mundo"));
  assert.ok(!sentLines.includes("OI mundo"), "the typed line itself is not sent");
});

test("an every timer fires while connected and stops while disconnected", { skip }, async () => {
  const first = ticks();
  await eventually(async () => ticks(), (n) => n >= first + 2, "the timer fires twice");
  await outputHas("tique", "the server answers the timer");
  await typeLine("sair");
  await eventually(async () => received.disconnected, (d) => d, "the connection ends");
  const atEnd = ticks();
  await new Promise((r) => setTimeout(r, (TICK_S * 2 + 1) * 1000));
  assert.equal(ticks(), atEnd, "no timer sends while disconnected");
});
