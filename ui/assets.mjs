// Builds the pictures the pages ship with: the effect pictures (game-icons, CC BY 3.0) as white
// PNGs that the effects overlay draws over each effect's tint, and the line icons (Tabler, MIT)
// as SVG files used through CSS masks. Both land in dist/ and are embedded with the pages.
import { Resvg } from "@resvg/resvg-js";
import { mkdirSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const require = createRequire(import.meta.url);

/** Pixel size of an effect picture: icons show at up to 32 CSS px on 2x screens. */
const PICTURE_PX = 64;

/** The file name of an effect's picture: lower case, no apostrophes, blanks as hyphens. */
export function pictureFile(effect) {
  return `${effect.toLowerCase().replace(/['\u2019]/g, "").replace(/\s+/g, "-")}.png`;
}

export function buildEffectPictures(root, out) {
  const set = require("@iconify-json/game-icons/icons.json");
  const { tints } = JSON.parse(readFileSync(join(root, "panels/effects/pictures.json"), "utf8"));
  const dir = join(out, "effects");
  mkdirSync(dir, { recursive: true });
  const size = set.width ?? 512;
  let count = 0;
  for (const table of Object.values(tints)) {
    for (const [effect, icon] of Object.entries(table)) {
      const data = set.icons[icon];
      if (!data) throw new Error(`game-icons has no icon "${icon}" (for the effect "${effect}")`);
      const body = data.body.replaceAll("currentColor", "#ffffff");
      const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${data.width ?? size} ${data.height ?? size}">${body}</svg>`;
      const target = join(dir, pictureFile(effect));
      const png = new Resvg(svg, { fitTo: { mode: "width", value: PICTURE_PX } }).render().asPng();
      // Rewriting an unchanged picture would only churn the embedded assets' hashes.
      if (!existsSync(target) || !readFileSync(target).equals(png)) writeFileSync(target, png);
      count++;
    }
  }
  return count;
}

export function buildLineIcons(root, out) {
  const { icons } = JSON.parse(readFileSync(join(root, "panels/lineIcons.json"), "utf8"));
  const dir = join(out, "icons");
  mkdirSync(dir, { recursive: true });
  const base = join(root, "node_modules/@tabler/icons/icons/outline");
  for (const name of icons) {
    const svg = readFileSync(join(base, `${name}.svg`), "utf8").replace(/\s*class="[^"]*"/, "");
    writeFileSync(join(dir, `${name}.svg`), svg);
  }
  return icons.length;
}

/** The character pane's pictures (panels/panelIcons.json): game-icons and tabler SVGs for CSS masks. */
export function buildPanelIcons(root, out) {
  const table = JSON.parse(readFileSync(join(root, "panels/panelIcons.json"), "utf8"));
  const names = new Set(Object.entries(table).filter(([k]) => k !== "_comment").flatMap(([, v]) => Object.values(v)));
  const set = require("@iconify-json/game-icons/icons.json");
  const gameDir = join(out, "icons/game");
  mkdirSync(gameDir, { recursive: true });
  const tabler = join(root, "node_modules/@tabler/icons/icons/outline");
  for (const name of names) {
    const [from, icon] = name.split(":");
    if (from === "game-icons") {
      const data = set.icons[icon];
      if (!data) throw new Error(`game-icons has no icon "${icon}" (panels/panelIcons.json)`);
      const size = set.width ?? 512;
      const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${data.width ?? size} ${data.height ?? size}">${data.body}</svg>`;
      writeFileSync(join(gameDir, `${icon}.svg`), svg);
    } else if (from === "tabler") {
      const svg = readFileSync(join(tabler, `${icon}.svg`), "utf8").replace(/\s*class="[^"]*"/, "");
      writeFileSync(join(out, "icons", `${icon}.svg`), svg);
    } else {
      throw new Error(`unknown icon set in "${name}" (panels/panelIcons.json)`);
    }
  }
  return names.size;
}
