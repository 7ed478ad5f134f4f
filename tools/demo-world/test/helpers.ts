// A real demo-world process on a free port, and a small telnet client that speaks to it the way
// a MUD client does: it answers negotiations, inflates MCCP with Node's zlib and collects the
// text and GMCP it receives.

import { type ChildProcess, spawn } from "node:child_process";
import { connect, type Socket } from "node:net";
import { fileURLToPath } from "node:url";
import * as zlib from "node:zlib";

const MAIN = fileURLToPath(new URL("../src/main.js", import.meta.url));
/** Only bounds a failing wait; a loaded machine may take a while to answer. */
const WAIT_MS = 15000;

export const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
export const ECHO = 1, TTYPE = 24, COMPRESS2 = 86, GMCP = 201;

export interface Server {
  port: number;
  stop(): Promise<void>;
}

export async function startServer(extra: string[] = []): Promise<Server> {
  const child: ChildProcess = spawn(process.execPath, [MAIN, "--port", "0", "--quiet", ...extra], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const port = await new Promise<number>((resolve, reject) => {
    let out = "";
    child.stdout!.on("data", (d: Buffer) => {
      out += d.toString();
      const m = /demo-world listening on 127\.0\.0\.1:(\d+)\n/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    child.once("exit", (code) => reject(new Error(`demo-world exited with ${code} before listening`)));
  });
  return {
    port,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.kill("SIGTERM");
      }),
  };
}

export interface ClientOptions {
  mccp?: boolean;
  gmcp?: boolean;
}

type Event =
  | { kind: "negotiation"; verb: number; option: number }
  | { kind: "subneg"; option: number; body: number[] };

export class TestClient {
  /** Everything received as text, ANSI sequences included, decoded as Windows-1252 / Latin-1. */
  raw = "";
  readonly events: Event[] = [];
  /** Each message with `at`, the length of `raw` when it arrived: its place among the text. */
  readonly gmcp: { pkg: string; data: unknown; at: number }[] = [];
  compressed = false;
  closed = false;
  gmcpOn = false;

  private state: "data" | "iac" | "option" | "subneg" | "subnegIac" = "data";
  private verb = 0;
  private subneg: number[] = [];
  private inflater: zlib.Inflate | null = null;
  private waiters = new Set<() => void>();
  private readonly socket: Socket;

  /** What the client accepts; a test may change it mid-session. */
  readonly options: ClientOptions;

  private constructor(socket: Socket, options: ClientOptions) {
    this.options = { ...options };
    this.socket = socket;
    socket.on("data", (chunk: Buffer) => this.receiveRaw(chunk));
    socket.on("close", () => {
      // Inflated output is delivered asynchronously: the session has ended once it is all in.
      const ended = () => {
        this.closed = true;
        this.wake();
      };
      if (this.inflater) {
        this.inflater.once("close", ended);
        this.inflater.end();
      } else ended();
    });
    socket.on("error", () => {});
  }

  static connect(port: number, options: ClientOptions = {}): Promise<TestClient> {
    return new Promise((resolve, reject) => {
      const socket = connect(port, "127.0.0.1", () => resolve(new TestClient(socket, options)));
      socket.once("error", reject);
    });
  }

  /** Plain text: ANSI sequences removed, CR dropped. */
  get text(): string {
    return this.raw.replace(/\x1b\[[0-9;]*[A-Za-z]/g, "").replace(/\r/g, "");
  }

  /** Turns GMCP on from the client's side, as a client whose player switched it on does. */
  askForGmcp(): void {
    this.options.gmcp = true;
    this.gmcpOn = true;
    this.send([IAC, DO, GMCP]);
  }

  send(bytes: number[] | Buffer): void {
    this.socket.write(Buffer.isBuffer(bytes) ? bytes : Buffer.from(bytes));
  }

  sendLine(text: string): void {
    this.socket.write(Buffer.concat([Buffer.from(text, "latin1"), Buffer.from("\r\n")]));
  }

  close(): void {
    this.socket.destroy();
  }

  /** Waits until the check holds, failing with what was received when it does not. */
  async waitFor(what: string, check: () => boolean, ms = WAIT_MS): Promise<void> {
    if (check()) return;
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters.delete(wake);
        reject(new Error(`timed out waiting for ${what}; text so far:\n${this.text.slice(-1500)}`));
      }, ms);
      const wake = () => {
        if (!check()) return;
        clearTimeout(timer);
        this.waiters.delete(wake);
        resolve();
      };
      this.waiters.add(wake);
    });
  }

  waitForText(needle: string | RegExp, from = 0): Promise<void> {
    const found = () => (typeof needle === "string" ? this.text.indexOf(needle, from) >= 0 : needle.test(this.text.slice(from)));
    return this.waitFor(`text ${needle}`, found);
  }

  async waitForGmcp(pkg: string, where: (data: any) => boolean = () => true, from = 0): Promise<any> {
    const find = () => this.gmcp.slice(from).find((m) => m.pkg === pkg && where(m.data));
    await this.waitFor(`GMCP ${pkg}`, () => find() !== undefined);
    return find()!.data;
  }

  async login(name: string, password: string): Promise<void> {
    await this.waitForText("conhecido?");
    this.sendLine(name);
    await this.waitForText("Senha: ");
    this.sendLine(password);
    await this.waitForText(`Bem-vindo, ${name}!`);
  }

  private wake(): void {
    for (const w of [...this.waiters]) w();
  }

  private receiveRaw(chunk: Buffer): void {
    if (this.inflater) {
      this.inflater.write(chunk);
      return;
    }
    this.parse(chunk, 0);
    this.wake();
  }

  private parse(chunk: Buffer, start: number): void {
    let text = "";
    for (let i = start; i < chunk.length; i++) {
      const b = chunk[i];
      switch (this.state) {
        case "data":
          if (b === IAC) this.state = "iac";
          else text += String.fromCharCode(b);
          break;
        case "iac":
          if (b === IAC) {
            text += "\xff";
            this.state = "data";
          } else if (b >= WILL && b <= DONT) {
            this.verb = b;
            this.state = "option";
          } else if (b === SB) {
            this.subneg = [];
            this.state = "subneg";
          } else this.state = "data";
          break;
        case "option":
          this.state = "data";
          this.events.push({ kind: "negotiation", verb: this.verb, option: b });
          this.answer(this.verb, b);
          break;
        case "subneg":
          if (b === IAC) this.state = "subnegIac";
          else this.subneg.push(b);
          break;
        case "subnegIac":
          if (b === IAC) {
            this.subneg.push(IAC);
            this.state = "subneg";
          } else {
            this.state = "data";
            const [option, ...body] = this.subneg;
            this.raw += text;
            text = "";
            this.events.push({ kind: "subneg", option, body });
            if (option === GMCP) this.onGmcp(Buffer.from(body).toString("utf8"));
            if (option === TTYPE && body[0] === 1) this.send([IAC, SB, TTYPE, 0, ...Buffer.from("ansi"), IAC, SE]);
            if (option === COMPRESS2 && this.options.mccp) {
              this.startInflate(chunk.subarray(i + 1));
              return;
            }
          }
          break;
      }
    }
    this.raw += text;
  }

  private startInflate(rest: Buffer): void {
    this.compressed = true;
    const inflater = zlib.createInflate();
    inflater.on("data", (out: Buffer) => {
      this.parse(out, 0);
      this.wake();
    });
    inflater.on("error", (e) => {
      this.raw += `\n[inflate error: ${e.message}]\n`;
      this.wake();
    });
    this.inflater = inflater;
    if (rest.length > 0) inflater.write(rest);
  }

  private onGmcp(text: string): void {
    const space = text.indexOf(" ");
    const pkg = space < 0 ? text : text.slice(0, space);
    this.gmcp.push({ pkg, data: space < 0 ? null : JSON.parse(text.slice(space + 1)), at: this.raw.length });
  }

  private answer(verb: number, option: number): void {
    // Like a real client, an option already on is not answered again.
    if (verb === WILL && option === GMCP && !this.gmcpOn) {
      this.gmcpOn = !!this.options.gmcp;
      this.send([IAC, this.options.gmcp ? DO : DONT, GMCP]);
    }
    else if (verb === WILL && option === COMPRESS2) this.send([IAC, this.options.mccp ? DO : DONT, COMPRESS2]);
    else if (verb === WILL && option === ECHO) this.send([IAC, DO, ECHO]);
    else if (verb === WONT && option === ECHO) this.send([IAC, DONT, ECHO]);
    else if (verb === DO && option === TTYPE) this.send([IAC, WILL, TTYPE]);
  }
}

export function negotiations(client: TestClient): string[] {
  const names: Record<number, string> = { [WILL]: "WILL", [WONT]: "WONT", [DO]: "DO", [DONT]: "DONT" };
  return client.events.flatMap((e) => (e.kind === "negotiation" ? [`${names[e.verb]} ${e.option}`] : []));
}
