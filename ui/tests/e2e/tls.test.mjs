// An encrypted world end to end: the demo world's TLS port with its self-signed certificate,
// reached through a relay that records what crosses the wire. The first connection is refused
// with the certificate's fingerprint, the player trusts it, the lock badge shows, the login
// works and neither the name nor the password ever crosses the wire readable.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, connect } from "node:net";
import { join } from "node:path";
import { demoDataHome, demoWorldMain, launchBrowser, serveBinary, startProcess, stopProcess } from "./helpers.mjs";

const STEP_MS = 20_000;
const missing = !existsSync(serveBinary) || !existsSync(demoWorldMain);

let demo, demoLog = "", relay, wire = Buffer.alloc(0), serve, browser, dataHome, fingerprint;

function waitFor(check, what, ms = STEP_MS) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      if (check()) return resolve();
      if (Date.now() - started > ms) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(poll, 25);
    };
    poll();
  });
}

before(async () => {
  if (missing) return;
  demo = spawn("node", [demoWorldMain, "--port", "0", "--tls-port", "0"], { stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  demo.stdout.on("data", (d) => (out += d));
  demo.stderr.on("data", (d) => (demoLog += d));
  await waitFor(() => /demo-world listening on/.test(out), "the demo world");
  const m = /demo-world TLS listening on [\d.]+:(\d+) \(certificate SHA-256 ([0-9A-F:]+)\)/.exec(out);
  assert.ok(m, out);
  const tlsPort = Number(m[1]);
  fingerprint = m[2];

  // Everything the client sends is recorded as it crosses the wire.
  relay = createServer((client) => {
    const upstream = connect(tlsPort, "127.0.0.1");
    client.on("data", (d) => (wire = Buffer.concat([wire, d])));
    client.pipe(upstream).pipe(client);
    const close = () => { client.destroy(); upstream.destroy(); };
    client.on("error", close);
    upstream.on("error", close);
  });
  await new Promise((r) => relay.listen(0, "127.0.0.1", r));

  dataHome = demoDataHome("veldrane-e2e-tls-", relay.address().port, { autoReconnect: 0 }, { version: 2, items: [] });
  const settingsFile = join(dataHome, "org.veldrane.client", "settings.json");
  const settings = JSON.parse(readFileSync(settingsFile, "utf8"));
  settings.worlds[0].tls = true;
  writeFileSync(settingsFile, JSON.stringify(settings));
  serve = await startProcess(serveBinary, [], { XDG_DATA_HOME: dataHome }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  browser = await launchBrowser({ width: 1024, height: 700 });
});

after(async () => {
  await browser?.close();
  await stopProcess(serve?.proc);
  relay?.close();
  await stopProcess(demo);
});

test("trusting the game's own certificate, then playing over TLS", { skip: missing && "not built" }, async () => {
  const { page, errors } = browser;
  await page.goto(serve.match[1]);
  await page.locator("#connect").click();

  // Refused with the fingerprint; the question names the same one.
  const dialog = page.locator(".confirm[role=dialog]");
  await dialog.waitFor({ timeout: STEP_MS });
  assert.match(await dialog.textContent(), new RegExp(`SHA-256 ${fingerprint}`));
  await dialog.getByRole("button", { name: "Trust and connect" }).click();

  // Connected with the lock badge; the pin is stored with the world.
  await page.locator("#flags .tls").waitFor({ timeout: STEP_MS });
  await waitFor(() => {
    const saved = JSON.parse(readFileSync(join(dataHome, "org.veldrane.client", "settings.json"), "utf8"));
    return saved.worlds[0].tlsPin === fingerprint;
  }, "the trusted fingerprint in the settings file");

  const command = page.locator("#command");
  await command.click();
  await page.keyboard.type("Tester");
  await page.keyboard.press("Enter");
  // The password prompt masks the command line.
  await page.locator("#command.masked").waitFor({ timeout: STEP_MS });
  await page.keyboard.type("tester");
  await page.keyboard.press("Enter");
  await waitFor(() => /Tester entered/.test(demoLog), "the login over TLS");

  assert.ok(wire.length > 0, "bytes crossed the relay");
  assert.equal(wire.toString("latin1").toLowerCase().includes("tester"), false, "the name or password crossed in the clear");
  assert.deepEqual(errors, []);
});
