// Bundles the pages into dist/, which the native build embeds into the executables.
import { build } from "esbuild";
import { cpSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const root = dirname(fileURLToPath(import.meta.url));
const out = join(root, "dist");
mkdirSync(out, { recursive: true });

const entries = ["index", "chat"].filter((name) =>
  readdirSync(root).includes(`${name}.ts`),
);
await build({
  entryPoints: entries.map((name) => join(root, `${name}.ts`)),
  outdir: out,
  bundle: true,
  format: "esm",
  target: "es2022",
  sourcemap: false,
  // VELDRANE_UI_MINIFY=0 keeps names, for readable profiles.
  minify: process.env.VELDRANE_UI_MINIFY !== "0",
  logLevel: "warning",
});

// Each panel keeps its styles beside its code (ui/<folder>/*.css); the pages link one sheet, so
// the base sheet comes first and the feature sheets follow in path order.
function featureSheets(dir) {
  const found = [];
  for (const name of readdirSync(dir).sort()) {
    if (name === "node_modules" || name === "dist" || name === "tests" || name.startsWith(".")) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) found.push(...featureSheets(path));
    else if (name.endsWith(".css") && dir !== root) found.push(path);
  }
  return found;
}
const sheets = [join(root, "styles.css"), ...featureSheets(root)];
writeFileSync(
  join(out, "styles.css"),
  sheets.map((path) => `/* ${relative(root, path)} */\n${readFileSync(path, "utf8")}`).join("\n"),
);
for (const file of readdirSync(root)) {
  if (file.endsWith(".html")) cpSync(join(root, file), join(out, file));
}

// Effect pictures and line icons, made from the icon packages.
const { buildEffectPictures, buildLineIcons, buildPanelIcons } = await import("./assets.mjs");
buildEffectPictures(root, out);
buildLineIcons(root, out);
buildPanelIcons(root, out);
