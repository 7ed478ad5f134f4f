// Bundles the pages into dist/, which the native build embeds into the executables.
import { build } from "esbuild";
import { cpSync, mkdirSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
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
  minify: true,
  logLevel: "warning",
});
for (const file of readdirSync(root)) {
  if (file.endsWith(".html") || file.endsWith(".css")) cpSync(join(root, file), join(out, file));
}
