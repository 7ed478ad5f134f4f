// One player's connection: the login dialogue, then typed lines become game commands, one at
// a time and in order.

import type { Socket } from "node:net";
import { type CharacterRecord, findCharacter, hashPassword, verifyPassword } from "./characters.js";
import type { Charset } from "./charset.js";
import { toAnsi } from "./colour.js";
import { runCommand } from "./commands.js";
import { EVERYTHING, type Game } from "./game.js";
import type { Link, Player } from "./player.js";
import { TelnetConnection } from "./telnet.js";
import { DialectEncoder, type Dialect } from "./dialects.js";

/** Refused logins allowed before the connection is closed. */
const MAX_PASSWORD_TRIES = 3;
/** A connection that has not logged in by then is closed. */
const LOGIN_TIMEOUT_MS = 180_000;
/** Lines typed while a slow command (a flood) runs wait here; beyond this they are dropped. */
const MAX_QUEUED_LINES = 200;

export const NAME_PROMPT = "Por qual nome você é conhecido? ";
export const PASSWORD_PROMPT = "Senha: ";

export interface SessionOptions {
  charset: Charset;
  offerMccp: boolean;
  offerGmcp: boolean;
  /** The GMCP family the game speaks (native unless asked). */
  dialect?: Dialect;
  log(message: string): void;
}

type LoginState =
  | { step: "name" }
  | { step: "password"; record: CharacterRecord | undefined; name: string }
  | { step: "playing"; player: Player };

/** Checked against when the name is unknown, so that a refusal takes as long either way. */
const UNKNOWN_NAME_HASH = hashPassword("unknown name");

const BANNER =
  "&B=============================================================&n\r\n" +
  "&Y   V E L D R A N E&n  &w—&n &Cmundo de demonstração&n\r\n" +
  "&B=============================================================&n\r\n" +
  "&wUm pequeno mundo para praticar: vila, floresta, torre e ação!&n\r\n" +
  "&KDigite &Cajuda&K depois de entrar para ver os comandos.&n\r\n\r\n";

export class PlayerSession implements Link {
  private readonly telnet: TelnetConnection;
  private state: LoginState = { step: "name" };
  private queue: string[] = [];
  private busy = false;
  private refusals = 0;
  private readonly loginTimer: NodeJS.Timeout;
  private readonly encoder: DialectEncoder;

  constructor(
    socket: Socket,
    private readonly game: Game,
    private readonly characters: () => CharacterRecord[],
    private readonly options: SessionOptions,
  ) {
    this.encoder = new DialectEncoder(options.dialect ?? "native");
    this.telnet = new TelnetConnection(
      socket,
      {
        line: (text) => this.onLine(text),
        gmcp: (pkg, data) => this.onGmcp(pkg, data),
        optionsChanged: () => this.onOptionsChanged(),
        close: () => this.onClose(),
      },
      { charset: options.charset, offerMccp: options.offerMccp, offerGmcp: options.offerGmcp },
    );
    this.sendText(toAnsi(BANNER + `&W${NAME_PROMPT}&n`));
    this.loginTimer = setTimeout(() => {
      if (this.state.step === "playing") return;
      this.sendText(toAnsi("\r\n&RTempo esgotado.&n\r\n"));
      this.quit();
    }, LOGIN_TIMEOUT_MS);
    this.loginTimer.unref();
  }

  get charset(): Charset {
    return this.telnet.charset;
  }

  set charset(value: Charset) {
    this.telnet.charset = value;
  }

  get gmcpEnabled(): boolean {
    return this.telnet.gmcpEnabled;
  }

  sendText(text: string): void {
    this.telnet.sendText(text);
  }

  sendTextPaced(text: string): Promise<void> {
    return this.telnet.sendTextPaced(text);
  }

  sendGmcp(pkg: string, data?: unknown): void {
    for (const [name, value] of this.encoder.encode(pkg, data)) this.telnet.sendGmcp(name, value);
  }

  quit(): void {
    this.telnet.end();
  }

  drop(): void {
    this.telnet.drop();
  }

  private onClose(): void {
    clearTimeout(this.loginTimer);
    if (this.state.step === "playing") {
      this.options.log(`${this.state.player.name} left`);
      this.game.leave(this.state.player, this);
    }
    this.queue = [];
  }

  /** The client's hello names it in the log; nothing else it sends changes the game. */
  private onGmcp(pkg: string, data: unknown): void {
    if (pkg.toLowerCase() !== "core.hello" || typeof data !== "object" || data === null) return;
    const hello = data as { client?: unknown; version?: unknown };
    if (typeof hello.client === "string") {
      this.options.log(`client ${JSON.stringify(hello.client.slice(0, 40))} ${JSON.stringify(String(hello.version ?? "").slice(0, 20))}`);
    }
  }

  /** GMCP switched on after login: the panels need the whole state at once. */
  private onOptionsChanged(): void {
    if (this.state.step === "playing" && this.gmcpEnabled) this.state.player.mark(...EVERYTHING);
  }

  private onLine(text: string): void {
    if (this.state.step !== "playing") return this.login(text);
    if (this.queue.length >= MAX_QUEUED_LINES) return;
    this.queue.push(text);
    if (!this.busy) void this.drain();
  }

  private async drain(): Promise<void> {
    this.busy = true;
    while (this.queue.length > 0 && this.state.step === "playing" && !this.telnet.isClosed) {
      const line = this.queue.shift()!;
      const player = this.state.player;
      try {
        await runCommand(this.game, player, line);
      } catch (e) {
        this.options.log(`command failed: ${(e as Error).stack ?? e}`);
        player.send("&RAlgo deu errado com esse comando.&n\r\n");
      }
    }
    this.busy = false;
  }

  private login(text: string): void {
    const state = this.state;
    if (state.step === "name") {
      const name = text.trim();
      if (name === "") return this.sendText(toAnsi(`&W${NAME_PROMPT}&n`));
      // An unknown name still gets a password prompt, so that names cannot be probed.
      this.state = { step: "password", record: findCharacter(this.characters(), name), name };
      return this.askPassword();
    }
    if (state.step !== "password") return;
    this.telnet.setEcho(false);
    this.sendText("\r\n");
    const ok = verifyPassword(text, state.record?.password ?? UNKNOWN_NAME_HASH) && state.record !== undefined;
    if (!ok) {
      this.refusals++;
      this.options.log(`login refused for ${JSON.stringify(state.name.slice(0, 20))}`);
      if (this.refusals >= MAX_PASSWORD_TRIES) {
        this.sendText(toAnsi("&RNome ou senha incorretos. Tentativas demais; até logo.&n\r\n"));
        return this.quit();
      }
      this.state = { step: "name" };
      return this.sendText(toAnsi(`&RNome ou senha incorretos.&n\r\n&W${NAME_PROMPT}&n`));
    }
    const record = state.record!;
    this.options.log(`${record.name} entered`);
    this.sendText(toAnsi(`&GBem-vindo, ${record.name}!&n\r\n\r\n`));
    const player = this.game.enter(record, this);
    this.state = { step: "playing", player };
    clearTimeout(this.loginTimer);
    this.game.showRoom(player);
  }

  private askPassword(): void {
    this.telnet.setEcho(true);
    this.sendText(PASSWORD_PROMPT);
  }
}
