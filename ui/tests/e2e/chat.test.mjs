// The chat pane, the clipboard and the window keys end to end: the real page in Chromium,
// served by veldrane-serve, against the demo world with a second player on a plain socket.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, demoDataHome, demoWorldDir, demoWorldMain, serveBinary, startProcess, stopProcess } from "./helpers.mjs";
import { eventuallyWithin } from "./helpers.mjs";

/** Waits up to this long for one step of a flow; the demo world answers in milliseconds. */
const STEP_MS = 15_000;

const missing = [
  [serveBinary, "veldrane-serve is not built"],
  [join(demoWorldDir, "package.json"), "the demo world is not in the tree"],
].find(([path]) => !existsSync(path));

let demo, serve, browser, page, dataHome, profile, url, port, visitor;
const pageErrors = [];

/** A second player on a plain socket: logs in and says what it is told to. */
function player(name, password) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, "127.0.0.1");
    let seen = "";
    let step = 0;
    socket.on("data", (chunk) => {
      // Telnet negotiation is left unanswered: the game then talks plain text.
      seen += chunk.toString("latin1").replace(/\xff[\xfb-\xfe]./gs, "");
      if (step === 0 && /nome/i.test(seen)) {
        step = 1;
        socket.write(`${name}\r\n`);
      } else if (step === 1 && /senha/i.test(seen)) {
        step = 2;
        socket.write(`${password}\r\n`);
      } else if (step === 2 && /Bem-vind/.test(seen)) {
        step = 3;
        resolve({ say: (line) => socket.write(`${line}\r\n`), close: () => socket.destroy() });
      }
    });
    socket.on("error", reject);
  });
}

before(async () => {
  if (missing) return;
  if (!existsSync(demoWorldMain)) execFileSync("npm", ["--prefix", demoWorldDir, "run", "--silent", "build"], { stdio: "inherit" });
  demo = await startProcess("node", [demoWorldMain, "--port", "0", "--quiet"], {}, /demo-world listening on [\d.]+:(\d+)/);
  port = Number(demo.match[1]);
  // The chat docked in the sidebar with tabs on "Chat", channel lines kept out of the output.
  dataHome = demoDataHome("veldrane-e2e-chat-", port, {
    chatPane: { docked: true, alsoInMain: false, split: true, tab: "chat" },
  }, { version: 2, items: [] });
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
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") pageErrors.push(m.text());
  });
});

after(async () => {
  visitor?.close();
  await browser?.close();
  await stopProcess(serve?.proc);
  await stopProcess(demo?.proc);
  for (const dir of [dataHome, profile]) if (dir) rmSync(dir, { recursive: true, force: true });
});

const eventually = (read, check, what) => eventuallyWithin(STEP_MS, read, check, what);

async function typeLine(p, text) {
  await p.locator("#command").click();
  await p.keyboard.type(text);
  await p.keyboard.press("Enter");
}

/** The main output's text: select every row and copy. */
async function outputText() {
  const box = await page.locator("#output canvas.textview-canvas").boundingBox();
  await page.mouse.move(box.x + 2, box.y + 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 20, box.y + box.height - 3, { steps: 5 });
  await page.mouse.up();
  await page.keyboard.press("Control+KeyC");
  return page.evaluate(() => navigator.clipboard.readText());
}

const tab = (key) => page.locator(`.chat-tab[data-key="${key}"]`);

test("chat, clipboard and window keys in a browser", { skip: missing?.[1] }, async (t) => {
  await t.test("logging in shows the docked chat pane once the game speaks GMCP", async () => {
    await page.goto(url);
    await page.locator("#connect").click();
    await eventually(() => page.locator("#status").textContent(), (s) => s === "Connected to Demo", "connected");
    await typeLine(page, "Tester");
    await typeLine(page, "tester");
    await eventually(() => page.locator("#sidebar .chat-pane").isVisible(), (v) => v, "the chat pane in the sidebar");
  });

  await t.test("a tell from Visitante lands in its tab with an unread count, not in the main output", async () => {
    visitor = await player("Visitante", "visitante");
    visitor.say("chat ola a todos");
    await eventually(() => tab("chat").isVisible(), (v) => v, "the Chat tab");
    visitor.say("contar Tester psiu, aqui");
    await eventually(() => tab("tell").textContent(), (s) => s === "Tells1", "the Tells tab with one unread line");
    assert.equal(await tab("tell").evaluate((el) => el.classList.contains("unread")), true);
    const main = await outputText();
    assert.ok(!main.includes("psiu"), "the tell is not in the main output");
    await tab("tell").click();
    const shown = await page.locator(".chat-stream:not([hidden]) .chat-line").allTextContents();
    assert.match(shown.at(-1), /^\d\d:\d\d Visitante conta a você, 'psiu, aqui'$/, "the time-stamped tell");
    assert.equal(await tab("tell").textContent(), "Tells", "shown: read");
  });

  await t.test("copying a red word with colour codes gives the game's codes", async () => {
    await typeLine(page, "cores");
    // Find the lowest bright red word on the canvas and double-click it.
    const spot = await eventually(
      () =>
        page.evaluate(() => {
          const canvas = document.querySelector("#output canvas.textview-canvas");
          const { data, width } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
          // The lowest row of bright red pixels, and the middle of that red stretch.
          const red = (i) => data[i] > 230 && data[i + 1] < 30 && data[i + 2] < 30;
          let last = -1;
          for (let i = data.length - 4; i >= 0 && last < 0; i -= 4) if (red(i)) last = i / 4;
          if (last < 0) return null;
          const y = Math.floor(last / width);
          let lo = width;
          let hi = -1;
          for (let row = y - 6; row <= y; row++) {
            for (let x = 0; x < width; x++) {
              if (red((row * width + x) * 4)) {
                lo = Math.min(lo, x);
                hi = Math.max(hi, x);
              }
            }
          }
          const r = canvas.getBoundingClientRect();
          return { x: r.left + (lo + hi) / 2 / devicePixelRatio, y: r.top + (y - 3) / devicePixelRatio };
          return null;
        }),
      (s) => s !== null,
      "bright red text",
    );
    await page.mouse.dblclick(spot.x, spot.y);
    await page.keyboard.press("Control+Shift+KeyC");
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    // Whichever bright red word was lowest on screen (the prompt's or the sample's), it comes
    // back in bright red code and returns to plain at the end.
    assert.match(copied, /^&R[^&\s]+&n$/);
  });

  await t.test("F5 does not reload the page", async () => {
    await page.evaluate(() => (window.__stillHere = true));
    await page.keyboard.press("F5");
    await page.keyboard.press("Control+KeyR");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => window.__stillHere === true), true);
  });

  await t.test("Ctrl+N opens a second tab that connects on its own", async () => {
    await page.locator("#command").click();
    const [second] = await Promise.all([browser.waitForEvent("page"), page.keyboard.press("Control+KeyN")]);
    await second.waitForLoadState();
    await eventually(() => second.locator("#status").textContent(), (s) => s === "Not connected", "the second tab started");
    await second.locator("#connect").click();
    await eventually(() => second.locator("#status").textContent(), (s) => s === "Connected to Demo", "the second tab's connection");
    // The first tab's connection carries on.
    assert.equal(await page.locator("#status").textContent(), "Connected to Demo");
    await second.close();
  });

  await t.test("the chat pops out into a pop-up window and docks back when it closes", async () => {
    await page.locator(".chat-gear").click();
    const [popup] = await Promise.all([
      browser.waitForEvent("page"),
      page.locator(".chat-menu-item", { hasText: "Dock in sidebar" }).click(),
    ]);
    popup.on("console", (m) => {
      if (m.type() === "error") pageErrors.push(`pop-up: ${m.text()}`);
    });
    const lines = () => popup.locator(".chat-line").allTextContents();
    await eventually(lines, (l) => l.some((x) => x.includes("psiu, aqui")), "the history in the pop-up");
    assert.equal(await page.locator("#sidebar .chat-pane").isVisible(), false, "not in the main window meanwhile");
    visitor.say("chat de novo");
    await eventually(lines, (l) => l.some((x) => x.includes("de novo")), "a new line in the pop-up");
    await popup.close();
    await eventually(() => page.locator("#sidebar .chat-pane").isVisible(), (v) => v, "the chat docked back");
  });

  await t.test("the page reported no errors", () => {
    assert.deepEqual(pageErrors, []);
  });
});
