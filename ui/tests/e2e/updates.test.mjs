// The update button end to end: a local HTTPS server (its certificate trusted only through the
// test build's seam) offers a newer release; the page shows the button, asks before updating,
// and a failed install reaches the player as a toast while the button comes back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser, repoRoot, serveBinary, startProcess, stopProcess, tempDir } from "./helpers.mjs";

const STEP_MS = 15_000;
const missing = !existsSync(serveBinary);

let scratch, https, serve, browser;

before(async () => {
  if (missing) return;
  scratch = tempDir("veldrane-e2e-updates-");
  const www = join(scratch.dir, "www");
  execFileSync("mkdir", ["-p", www]);
  const cert = join(scratch.dir, "cert.pem");
  const key = join(scratch.dir, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=localhost",
    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", cert], { stdio: "ignore" });
  https = await startProcess("python3", [join(repoRoot, "tests/updates/https_server.py"), "--dir", www, "--cert", cert, "--key", key],
    {}, /^(\d+)\n/);
  const base = `https://127.0.0.1:${https.match[1]}`;
  writeFileSync(join(www, "latest.json"), JSON.stringify({
    version: "9.9.0",
    notes: "Um mapa novo.",
    platforms: { "linux-x86_64": { url: `${base}/package.tar.gz`, signature: "not a signature" } },
  }));
  serve = await startProcess(serveBinary, [], {
    XDG_DATA_HOME: join(scratch.dir, "data"),
    HOME: scratch.dir,
    VELDRANE_TEST_UPDATE_ENDPOINT: `${base}/latest.json`,
    VELDRANE_TEST_UPDATE_CA_FILE: cert,
  }, /veldrane-serve: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
  browser = await launchBrowser({ width: 1024, height: 700 });
});

after(async () => {
  await browser?.close();
  await stopProcess(serve?.proc);
  await stopProcess(https?.proc);
  scratch?.remove();
});

test("the main window offers the newer release and reports a failed install", { skip: missing && "veldrane-serve is not built" }, async () => {
  const { page, errors } = browser;
  await page.goto(serve.match[1]);
  const button = page.locator("#update");
  await button.waitFor({ state: "visible", timeout: STEP_MS });
  assert.equal(await button.textContent(), "Update to 9.9");

  await button.click();
  const dialog = page.locator(".confirm[role=dialog]");
  await dialog.waitFor({ timeout: STEP_MS });
  const text = await dialog.locator("p").first().textContent();
  assert.equal(text, "Veldrane Client 9.9.0 is available.\n\nUm mapa novo.\n\nUpdating closes the client, with every window and connection, and opens the new version.");
  // Cancel changes nothing.
  await dialog.getByRole("button", { name: "Cancel" }).click();
  assert.equal(await button.isEnabled(), true);

  await button.click();
  await page.locator(".confirm[role=dialog]").getByRole("button", { name: "Update now" }).click();
  // A build tree is not an installed release: the install is refused before anything is fetched.
  const toast = page.locator(".toast.error");
  await toast.waitFor({ timeout: STEP_MS });
  assert.match(await toast.textContent(), /^Update failed: this copy of the client was not installed from a release package/);
  await page.waitForFunction(() => {
    const b = document.getElementById("update");
    return b && !b.disabled && b.textContent === "Update to 9.9";
  }, null, { timeout: STEP_MS });
  assert.deepEqual(errors, []);
});
