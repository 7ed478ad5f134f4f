// Command line of the demo world:
//   node dist/src/main.js [--port N] [--host H] [--charset cp1252|utf8] [--no-mccp] [--no-gmcp]
//                         [--characters FILE] [--round-ms N] [--tick-ms N] [--quiet]
//                         [--dialect native|ire|aardwolf]
// Prints "demo-world listening on HOST:PORT" once it accepts connections (--port 0 picks a
// free port, which that line names).

import { fileURLToPath } from "node:url";
import { parseCharset } from "./charset.js";
import { DemoWorld, type ServerOptions } from "./server.js";
import { parseDialect } from "./dialects.js";

const DEFAULT_CHARACTERS = fileURLToPath(new URL("../../characters.json", import.meta.url));

interface Cli {
  port: number;
  host: string;
  quiet: boolean;
  server: ServerOptions;
}

function usage(message: string): never {
  process.stderr.write(
    `demo-world: ${message}\nusage: main.js [--port N] [--host H] [--charset cp1252|utf8] [--no-mccp] [--no-gmcp] ` +
      "[--characters FILE] [--round-ms N] [--tick-ms N] [--quiet] [--dialect native|ire|aardwolf]\n",
  );
  process.exit(2);
}

function parseArgs(argv: string[]): Cli {
  const cli: Cli = { port: 4000, host: "127.0.0.1", quiet: false, server: { charactersPath: DEFAULT_CHARACTERS } };
  const number = (flag: string, value: string | undefined, min: number, max: number) => {
    const n = Number(value);
    if (value === undefined || !Number.isInteger(n) || n < min || n > max) usage(`${flag} needs a whole number from ${min} to ${max}`);
    return n;
  };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`${flag} needs a value`);
      return argv[++i];
    };
    switch (flag) {
      case "--port": cli.port = number(flag, value(), 0, 65535); break;
      case "--host": cli.host = value(); break;
      case "--charset": {
        const c = parseCharset(value());
        if (!c) usage("--charset is cp1252 or utf8");
        cli.server.charset = c;
        break;
      }
      case "--no-mccp": cli.server.offerMccp = false; break;
      case "--no-gmcp": cli.server.offerGmcp = false; break;
      case "--characters": cli.server.charactersPath = value(); break;
      case "--round-ms": cli.server.roundMs = number(flag, value(), 50, 60_000); break;
      case "--tick-ms": cli.server.tickMs = number(flag, value(), 50, 600_000); break;
      case "--quiet": cli.quiet = true; break;
      case "--dialect": {
        const d = parseDialect(value());
        if (!d) usage("--dialect is native, ire or aardwolf");
        cli.server.dialect = d;
        break;
      }
      case "--help": case "-h": usage("a small telnet MUD for local play and tests");
      default: usage(`unknown option ${flag}`);
    }
  }
  return cli;
}

async function main(): Promise<void> {
  const cli = parseArgs(process.argv.slice(2));
  const log = cli.quiet ? () => {} : (m: string) => process.stderr.write(`demo-world: ${m}\n`);
  let world: DemoWorld;
  try {
    world = new DemoWorld({ ...cli.server, log });
  } catch (e) {
    process.stderr.write(`demo-world: ${(e as Error).message}\n`);
    process.exit(1);
  }
  let address;
  try {
    address = await world.listen(cli.port, cli.host);
  } catch (e) {
    process.stderr.write(`demo-world: cannot listen on ${cli.host}:${cli.port}: ${(e as Error).message}\n`);
    process.exit(1);
  }
  process.stdout.write(`demo-world listening on ${address.address}:${address.port}\n`);
  const stop = () => {
    void world.close().then(() => process.exit(0));
    setTimeout(() => process.exit(0), 1000).unref();
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}

void main();
