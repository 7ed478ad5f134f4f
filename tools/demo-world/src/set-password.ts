// npm run set-password -- <name> : reads a new password from standard input (one line) and
// stores its hash in characters.json. The password never appears on the command line.

import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { setPassword } from "./characters.js";

const file = process.env.DEMO_WORLD_CHARACTERS ?? fileURLToPath(new URL("../../characters.json", import.meta.url));
const name = process.argv[2];
if (!name) {
  process.stderr.write("usage: npm run set-password -- <name>   (the password is read from standard input)\n");
  process.exit(2);
}
const rl = createInterface({ input: process.stdin });
rl.once("line", (password) => {
  rl.close();
  if (password.length === 0) {
    process.stderr.write("set-password: empty password refused\n");
    process.exit(2);
  }
  try {
    setPassword(file, name, password);
    process.stdout.write(`set-password: password of ${name} changed in ${file}\n`);
  } catch (e) {
    process.stderr.write(`set-password: ${(e as Error).message}\n`);
    process.exit(1);
  }
});
