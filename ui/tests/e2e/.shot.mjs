import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, demoDataHome, demoWorldMain, serveBinary, startProcess, stopProcess } from "./helpers.mjs";
import { connect } from "node:net";
const demo = await startProcess("node", [demoWorldMain, "--port", "0", "--quiet"], {}, /demo-world listening on [\d.]+:(\d+)/);
const port = Number(demo.match[1]);
const chatPane = JSON.parse(process.argv[2]);
const home = demoDataHome("shot-", port, { chatPane }, { version: 2, items: [] });
const serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: home }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
const ctx = await browser.newContext({ viewport: { width: 1024, height: 700 } });
const page = await ctx.newPage();
const popups = [];
ctx.on("page", (p) => popups.push(p));
page.on("console", (m) => console.log("console", m.type(), m.text()));
await page.goto(serve.match[1]);
await page.locator("#connect").click();
await page.waitForTimeout(1500);
for (const l of ["Tester", "tester"]) { await page.locator("#command").click(); await page.keyboard.type(l); await page.keyboard.press("Enter"); await page.waitForTimeout(800); }
const s = connect(port, "127.0.0.1"); let seen = "", step = 0;
s.on("data", (d) => { seen += d.toString("latin1");
  if (step === 0 && /nome/i.test(seen)) { step = 1; s.write("Visitante\r\n"); }
  else if (step === 1 && /senha/i.test(seen)) { step = 2; s.write("visitante\r\n"); }
  else if (step === 2 && /Bem-vind/.test(seen)) { step = 3; s.write("chat &Rvermelho&n e normal\r\ncontar Tester psiu\r\ngritar socorro\r\nleilao espada longa\r\n"); } });
await page.waitForTimeout(3000);
await page.screenshot({ path: `/tmp/chatshots/${process.argv[3]}.png` });
if (process.argv[4] === "menu") { await page.locator(".chat-gear").first().click(); await page.waitForTimeout(300); await page.screenshot({ path: `/tmp/chatshots/${process.argv[3]}-menu.png` }); }
for (const [i, p] of popups.entries()) await p.screenshot({ path: `/tmp/chatshots/${process.argv[3]}-popup${i}.png` });
console.log("popups", popups.length);
s.destroy(); await browser.close(); await stopProcess(serve.proc); await stopProcess(demo.proc);
