// The terminal view end to end: veldrane-serve (real core, real glyph service) and the page in
// headless Chromium; assertions on canvas pixels.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { join } from "node:path";
import { build } from "esbuild";
import { canvasPixels, launchBrowser, startServe, uiDir } from "./helpers.mjs";

/** Colours of the lit glyph pixels, background pixels and underline of every visible cell. */
function inspectCells() {
  const { view, fonts } = window.harness;
  const image = view.canvas.getContext("2d").getImageData(0, 0, view.canvas.width, view.canvas.height);
  const rgb = (x, y) => {
    const p = (y * image.width + x) * 4;
    return (image.data[p] << 16) | (image.data[p + 1] << 8) | image.data[p + 2];
  };
  const m = fonts.regular.metrics;
  const cells = [];
  for (const v of view.visible) {
    const line = view.line(v.lineId);
    const lay = view.rowsOf(line);
    for (let i = lay.rowStart[v.row]; i < lay.rowStart[v.row + 1]; i++) {
      const cp = lay.cp[i];
      const style = line.runs[lay.run[i]].style;
      const font = style.bold ? fonts.bold : fonts.regular;
      const glyph = font.glyphs.get(cp);
      const x0 = view.padX + lay.x[i];
      const baseline = v.y + m.ascent;
      const lit = new Set();
      const glyphColours = [];
      if (glyph && cp !== 32) {
        const shifts = style.bold && font.metrics.syntheticBold ? [0, 1] : [0];
        for (let gy = 0; gy < glyph.height; gy++) {
          for (let gx = 0; gx < glyph.width; gx++) {
            if (glyph.coverage[(gy * glyph.width + gx) * glyph.channels] === 0) continue;
            for (const s of shifts) {
              const x = x0 + glyph.left + gx + s;
              const y = baseline - glyph.top + gy;
              lit.add(y * image.width + x);
              if (s === 0) glyphColours.push(rgb(x, y));
            }
          }
        }
      }
      const underlineY = style.underline ? baseline + m.underlinePosition : -1;
      const backColours = new Set();
      for (let y = v.y; y < v.y + m.lineHeight; y++) {
        if (y === underlineY) continue;
        for (let x = x0; x < x0 + lay.adv[i]; x++) if (!lit.has(y * image.width + x)) backColours.add(rgb(x, y));
      }
      const underline = [];
      if (underlineY >= 0) for (let x = x0; x < x0 + lay.adv[i]; x++) underline.push(rgb(x, underlineY));
      cells.push({ ch: String.fromCodePoint(cp), style, glyphColours, backColours: [...backColours], underline });
    }
  }
  return { family: m.family, cells, text: view.visible.map((v) => view.line(v.lineId).text()) };
}

describe("terminal view in the browser", () => {
  let serve;
  let browser;

  before(async () => {
    serve = await startServe();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await serve?.stop();
  });

  test("the main page paints its splash, centred, with the core's glyphs", async () => {
    const { page } = browser;
    await page.goto(serve.url);
    await page.waitForFunction(
      () => {
        const c = document.querySelector("#output canvas.textview-canvas");
        const d = c?.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        for (let i = 0; d && i < d.length; i += 4) if (d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 255) return true;
        return false;
      },
      null,
      { timeout: 15_000 },
    );
    const { width, height, data } = await canvasPixels(page, "#output canvas.textview-canvas");
    let [left, right, top, bottom] = [width, -1, height, -1];
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const p = (y * width + x) * 4;
        if (data[p] !== 255 || data[p + 1] !== 255 || data[p + 2] !== 255) continue;
        [left, right, top, bottom] = [Math.min(left, x), Math.max(right, x), Math.min(top, y), Math.max(bottom, y)];
      }
    }
    assert.ok(Math.abs((left + right) / 2 - width / 2) <= 10, `white text centred: ${left}..${right} of ${width}`);
    assert.ok(top > height / 4 && bottom < (height * 3) / 4, `white text mid-height: ${top}..${bottom} of ${height}`);
    assert.ok(right - left > 60, "the splash title is wider than a few letters");
  });

  test("styled lines are painted pixel for pixel from the core's glyph bitmaps", async () => {
    const { page, errors } = browser;
    const bundle = await build({
      entryPoints: [join(uiDir, "tests/e2e/terminalHarness.ts")],
      bundle: true,
      format: "iife",
      target: "es2022",
      write: false,
      logLevel: "warning",
    });
    // The harness runs in a document the real server served (its "not found" page), so the
    // page keeps the server's origin, address space and content security policy; the bundle is
    // evaluated through the debugging protocol.
    await page.goto(`${serve.origin}/e2e-terminal-harness?token=${serve.token}`);
    errors.length = 0; // the "not found" itself
    await page.evaluate(() => {
      document.body.innerHTML = '<div id="output" style="position:relative;width:640px;height:320px"></div>';
      const link = document.createElement("link");
      link.rel = "stylesheet";
      link.href = "/styles.css";
      document.head.append(link);
      return new Promise((resolve) => (link.onload = link.onerror = resolve));
    });
    await page.evaluate(bundle.outputFiles[0].text);
    await page.waitForFunction(() => window.harness || window.harnessError, null, { timeout: 15_000 });
    assert.equal(await page.evaluate(() => window.harnessError), undefined);

    const { family, cells, text } = await page.evaluate(inspectCells);
    assert.equal(family, "Veldrane Mono");
    assert.deepEqual(text, ["Red green", "on blue", "under", "Notice text", ""]);
    for (const cell of cells) {
      const fg = cell.style.fg ?? 0xc0c0c0;
      const what = `${JSON.stringify(cell.ch)} in ${JSON.stringify(cell.style)}`;
      if (cell.ch !== " ") assert.ok(cell.glyphColours.length > 0, `${what} has lit pixels`);
      assert.ok(cell.glyphColours.every((c) => c === fg), `${what}: glyph pixels in its colour`);
      assert.deepEqual(cell.backColours, [cell.style.bg ?? 0], `${what}: background around the glyph`);
      assert.ok(cell.underline.every((c) => c === fg), `${what}: underline in its colour`);
    }
    const notice = cells.filter((c) => c.style.fg === 0xff0000 && c.style.bold);
    assert.equal(notice.map((c) => c.ch).join(""), "Notice ");
    assert.deepEqual(errors, []);
  });

  test("a mouse drag selects text and paints it in inverse video", async () => {
    const { page } = browser;
    const at = await page.evaluate(() => {
      const { view } = window.harness;
      const r = view.canvas.getBoundingClientRect();
      const row = view.visible[0];
      const lay = view.rowsOf(view.line(row.lineId));
      const cellX = (i) => r.left + (view.padX + lay.x[i] + 1) / devicePixelRatio;
      return { y: r.top + (row.y + 3) / devicePixelRatio, from: cellX(0), to: cellX(3) };
    });
    await page.mouse.move(at.from, at.y);
    await page.mouse.down();
    await page.mouse.move(at.to, at.y, { steps: 4 });
    await page.mouse.up();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const selected = await page.evaluate(() => window.harness.view.selectedText());
    const { cells } = await page.evaluate(inspectCells);
    assert.equal(selected, "Red");
    for (const cell of cells.slice(0, 3)) {
      assert.ok(cell.glyphColours.every((c) => c === 0), `${cell.ch}: selected glyph drawn black`);
      assert.deepEqual(cell.backColours, [0xff0000], `${cell.ch}: selection band in the text colour`);
    }
    assert.deepEqual(cells[3].backColours, [0], "the space after the selection is not selected");
  });
});
