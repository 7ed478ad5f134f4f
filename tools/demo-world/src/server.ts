// The demo world's listening socket: one game, one session per accepted connection.

import { type AddressInfo, type Server, type Socket, createServer } from "node:net";
import { type CharacterRecord, loadCharacters } from "./characters.js";
import type { Charset } from "./charset.js";
import { DEFAULT_GAME_OPTIONS, Game, type GameOptions } from "./game.js";
import { PlayerSession } from "./session.js";
import type { Dialect } from "./dialects.js";

/** Connections beyond this are turned away: the demo world is for a handful of players. */
export const MAX_CONNECTIONS = 64;

export interface ServerOptions extends Partial<GameOptions> {
  charactersPath: string;
  charset?: Charset;
  offerMccp?: boolean;
  offerGmcp?: boolean;
  dialect?: Dialect;
  log?: (message: string) => void;
}

export class DemoWorld {
  readonly game: Game;
  private readonly server: Server;
  private readonly sockets = new Set<Socket>();
  private readonly characters: CharacterRecord[];

  constructor(private readonly options: ServerOptions) {
    this.characters = loadCharacters(options.charactersPath);
    this.game = new Game({ ...DEFAULT_GAME_OPTIONS, ...definedOnly(options) });
    this.server = createServer((socket) => this.accept(socket));
  }

  listen(port: number, host: string): Promise<AddressInfo> {
    return new Promise((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(port, host, () => {
        this.server.removeListener("error", reject);
        resolve(this.server.address() as AddressInfo);
      });
    });
  }

  close(): Promise<void> {
    this.game.stop();
    for (const s of this.sockets) s.destroy();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }

  private accept(socket: Socket): void {
    if (this.sockets.size >= MAX_CONNECTIONS) {
      socket.end("O mundo está cheio. Tente mais tarde.\r\n");
      return;
    }
    this.sockets.add(socket);
    socket.on("close", () => this.sockets.delete(socket));
    new PlayerSession(socket, this.game, () => this.characters, {
      charset: this.options.charset ?? "cp1252",
      offerMccp: this.options.offerMccp ?? true,
      offerGmcp: this.options.offerGmcp ?? true,
      dialect: this.options.dialect ?? "native",
      log: this.options.log ?? (() => {}),
    });
  }
}

function definedOnly(options: Partial<GameOptions>): Partial<GameOptions> {
  const out: Partial<GameOptions> = {};
  if (options.roundMs !== undefined) out.roundMs = options.roundMs;
  if (options.tickMs !== undefined) out.tickMs = options.tickMs;
  return out;
}
