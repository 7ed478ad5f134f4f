// The server's side of one telnet connection: option negotiation, MCCP v2 compression of
// everything sent after the start marker, GMCP framing, and the split of the player's bytes
// into typed lines. Game logic never sees a telnet byte.

import type { Socket } from "node:net";
import * as zlib from "node:zlib";
import { type Charset, decodeText, encodeText } from "./charset.js";

export const IAC = 255;
export const DONT = 254;
export const DO = 253;
export const WONT = 252;
export const WILL = 251;
export const SB = 250;
export const GA = 249;
export const SE = 240;

export const OPT_ECHO = 1;
export const OPT_TTYPE = 24;
export const OPT_COMPRESS2 = 86;
export const OPT_GMCP = 201;

const TTYPE_IS = 0;
const TTYPE_SEND = 1;

/** A typed line longer than this is cut: the rest of it is dropped until its line end. */
export const MAX_LINE_BYTES = 4096;
/** A subnegotiation that never ends is dropped once it grows past this. */
const MAX_SUBNEG_BYTES = 65536;
/** Terminal types are asked again until a name repeats or this many were heard. */
const MAX_TTYPE_ASKS = 4;

/** The options this side may enable; anything else the player's client asks for is refused. */
const LOCAL_OPTIONS = new Set([OPT_ECHO, OPT_COMPRESS2, OPT_GMCP]);

type ParserState = "data" | "iac" | "option" | "subneg" | "subnegIac";

export interface TelnetEvents {
  line(text: string): void;
  gmcp(pkg: string, data: unknown): void;
  /** Compression started or GMCP came on; the session may then send its first packages. */
  optionsChanged(): void;
  close(): void;
}

export interface TelnetOptions {
  charset: Charset;
  offerMccp: boolean;
  offerGmcp: boolean;
}

export class TelnetConnection {
  charset: Charset;
  readonly terminalTypes: string[] = [];

  private state: ParserState = "data";
  private verb = 0;
  private subneg: number[] = [];
  private subnegOverflow = false;
  private line: number[] = [];
  private afterCr = false;

  private readonly localOn = new Set<number>();
  private readonly localPending = new Set<number>();
  private readonly remoteOn = new Set<number>();
  private readonly refused = new Set<number>();
  private ttypeAsks = 0;
  private echoWanted = false;

  private deflater: zlib.Deflate | null = null;
  private closed = false;
  /** `end` was called: nothing more may be written (a deflater would fail on it). */
  private ending = false;

  constructor(
    private readonly socket: Socket,
    private readonly events: TelnetEvents,
    options: TelnetOptions,
  ) {
    this.charset = options.charset;
    socket.setNoDelay(true);
    socket.on("data", (chunk: Buffer) => this.receive(chunk));
    socket.on("error", () => this.socket.destroy());
    socket.on("close", () => {
      if (this.closed) return;
      this.closed = true;
      this.deflater?.destroy();
      this.events.close();
    });
    const offers: number[] = [];
    if (options.offerGmcp) offers.push(IAC, WILL, OPT_GMCP);
    if (options.offerMccp) offers.push(IAC, WILL, OPT_COMPRESS2);
    offers.push(IAC, DO, OPT_TTYPE);
    if (options.offerGmcp) this.localPending.add(OPT_GMCP);
    if (options.offerMccp) this.localPending.add(OPT_COMPRESS2);
    this.socket.write(Buffer.from(offers));
  }

  get gmcpEnabled(): boolean {
    return this.localOn.has(OPT_GMCP);
  }

  get compressing(): boolean {
    return this.deflater !== null;
  }

  get isClosed(): boolean {
    return this.closed || this.ending;
  }

  /** Sends text in the connection's charset; a 255 byte in it is doubled. */
  sendText(text: string): void {
    this.write(escapeIac(encodeText(text, this.charset)));
  }

  /** Like `sendText`, but resolves once the output may take more: for large floods. */
  sendTextPaced(text: string): Promise<void> {
    return this.writePaced(escapeIac(encodeText(text, this.charset)));
  }

  sendGmcp(pkg: string, data?: unknown): void {
    if (!this.gmcpEnabled) return;
    const body = data === undefined ? pkg : `${pkg} ${JSON.stringify(data)}`;
    this.write(frameSubnegotiation(OPT_GMCP, Buffer.from(body, "utf8")));
  }

  /** Asks the client to stop echoing (around a password) or to echo again. */
  setEcho(serverEchoes: boolean): void {
    if (this.echoWanted === serverEchoes) return;
    this.echoWanted = serverEchoes;
    this.localPending.add(OPT_ECHO);
    if (!serverEchoes) this.localOn.delete(OPT_ECHO);
    this.write(Buffer.from([IAC, serverEchoes ? WILL : WONT, OPT_ECHO]));
  }

  /** Ends the session politely: the compressed stream is finished before the socket closes. */
  end(): void {
    if (this.closed || this.ending) return;
    this.ending = true;
    if (this.deflater) {
      // The last compressed bytes leave only once the stream has ended on the reading side.
      this.deflater.once("end", () => this.socket.end());
      this.deflater.end();
    } else {
      this.socket.end();
    }
  }

  /** Drops the connection at once, as a network failure would. */
  drop(): void {
    this.socket.destroy();
  }

  private write(bytes: Buffer): void {
    if (this.closed || this.ending || bytes.length === 0) return;
    if (this.deflater) {
      this.deflater.write(bytes);
      this.deflater.flush(zlib.constants.Z_SYNC_FLUSH);
    } else {
      this.socket.write(bytes);
    }
  }

  private writePaced(bytes: Buffer): Promise<void> {
    if (this.closed || this.ending) return Promise.resolve();
    const sink: NodeJS.WritableStream = this.deflater ?? this.socket;
    const more = this.deflater ? this.deflater.write(bytes) : this.socket.write(bytes);
    this.deflater?.flush(zlib.constants.Z_SYNC_FLUSH);
    const socketFull = this.socket.writableNeedDrain;
    if (more && !socketFull) return Promise.resolve();
    const target = socketFull ? this.socket : sink;
    return new Promise((resolve) => {
      const done = () => {
        target.removeListener("drain", done);
        this.socket.removeListener("close", done);
        resolve();
      };
      target.once("drain", done);
      this.socket.once("close", done);
    });
  }

  private receive(chunk: Buffer): void {
    for (const byte of chunk) {
      switch (this.state) {
        case "data":
          if (byte === IAC) this.state = "iac";
          else this.dataByte(byte);
          break;
        case "iac":
          if (byte === IAC) {
            this.dataByte(IAC);
            this.state = "data";
          } else if (byte >= WILL && byte <= DONT) {
            this.verb = byte;
            this.state = "option";
          } else if (byte === SB) {
            this.subneg = [];
            this.subnegOverflow = false;
            this.state = "subneg";
          } else {
            this.state = "data"; // GA, NOP, AYT and friends mean nothing to this game
          }
          break;
        case "option":
          this.state = "data";
          this.negotiate(this.verb, byte);
          break;
        case "subneg":
          if (byte === IAC) this.state = "subnegIac";
          else this.subnegByte(byte);
          break;
        case "subnegIac":
          if (byte === SE) {
            this.state = "data";
            if (!this.subnegOverflow && this.subneg.length > 0) this.subnegotiation(this.subneg);
          } else if (byte === IAC) {
            this.subnegByte(IAC);
            this.state = "subneg";
          } else {
            this.state = "data"; // a broken subnegotiation is abandoned
          }
          break;
      }
      if (this.closed) return;
    }
  }

  private subnegByte(byte: number): void {
    if (this.subneg.length >= MAX_SUBNEG_BYTES) this.subnegOverflow = true;
    else this.subneg.push(byte);
  }

  private dataByte(byte: number): void {
    // CR LF, CR NUL, a lone CR or a lone LF all end a line once.
    if (byte === 10 || byte === 0) {
      if (this.afterCr) {
        this.afterCr = false;
        return;
      }
      if (byte === 0) return;
      this.endLine();
      return;
    }
    this.afterCr = false;
    if (byte === 13) {
      this.afterCr = true;
      this.endLine();
      return;
    }
    if (byte === 8 || byte === 127) {
      this.line.pop();
      return;
    }
    if (this.line.length < MAX_LINE_BYTES) this.line.push(byte);
  }

  private endLine(): void {
    const text = decodeText(Uint8Array.from(this.line), this.charset);
    this.line = [];
    this.events.line(text);
  }

  private reply(verb: number, option: number): void {
    this.write(Buffer.from([IAC, verb, option]));
  }

  private negotiate(verb: number, option: number): void {
    switch (verb) {
      case DO:
        return this.onDo(option);
      case DONT:
        return this.onDont(option);
      case WILL:
        return this.onWill(option);
      case WONT:
        return this.onWont(option);
    }
  }

  private onDo(option: number): void {
    const pending = this.localPending.delete(option);
    if (!LOCAL_OPTIONS.has(option)) {
      if (!this.refused.has(option)) {
        this.refused.add(option);
        this.reply(WONT, option);
      }
      return;
    }
    if (this.localOn.has(option)) return;
    if (option === OPT_ECHO && !this.echoWanted) {
      // Only the password prompt turns the server's echo on; a late DO to a withdrawn WILL
      // has already been answered by that WONT.
      if (!pending) this.reply(WONT, option);
      return;
    }
    if (!pending) this.reply(WILL, option);
    this.localOn.add(option);
    if (option === OPT_COMPRESS2) this.startCompression();
    if (option === OPT_GMCP || option === OPT_COMPRESS2) this.events.optionsChanged();
  }

  private onDont(option: number): void {
    const pending = this.localPending.delete(option);
    if (option === OPT_ECHO) this.echoWanted = false;
    if (!this.localOn.has(option)) return;
    this.localOn.delete(option);
    if (!pending) this.reply(WONT, option);
    // A compressed stream that has started stays on: MCCP v2 gives the client no way to stop it.
  }

  private onWill(option: number): void {
    if (option === OPT_TTYPE) {
      if (this.remoteOn.has(option)) return;
      this.remoteOn.add(option);
      this.askTerminalType();
      return;
    }
    if (!this.refused.has(option)) {
      this.refused.add(option);
      this.reply(DONT, option);
    }
  }

  private onWont(option: number): void {
    this.remoteOn.delete(option);
  }

  private askTerminalType(): void {
    this.ttypeAsks++;
    this.write(frameSubnegotiation(OPT_TTYPE, Buffer.from([TTYPE_SEND])));
  }

  private subnegotiation(bytes: number[]): void {
    const [option, ...body] = bytes;
    if (option === OPT_TTYPE && body[0] === TTYPE_IS) {
      const name = Buffer.from(body.slice(1)).toString("latin1");
      const repeated = this.terminalTypes.includes(name);
      if (!repeated) this.terminalTypes.push(name);
      if (!repeated && this.ttypeAsks < MAX_TTYPE_ASKS) this.askTerminalType();
    } else if (option === OPT_GMCP && this.gmcpEnabled) {
      const text = Buffer.from(body).toString("utf8");
      const space = text.indexOf(" ");
      const pkg = space < 0 ? text : text.slice(0, space);
      let data: unknown = null;
      if (space >= 0) {
        try {
          data = JSON.parse(text.slice(space + 1));
        } catch {
          data = null;
        }
      }
      this.events.gmcp(pkg, data);
    }
  }

  private startCompression(): void {
    if (this.deflater) return;
    this.socket.write(Buffer.from([IAC, SB, OPT_COMPRESS2, IAC, SE]));
    const deflater = zlib.createDeflate();
    deflater.on("data", (out: Buffer) => {
      if (!this.socket.destroyed) this.socket.write(out);
    });
    deflater.on("error", () => this.socket.destroy());
    this.deflater = deflater;
  }
}

export function escapeIac(bytes: Buffer): Buffer {
  const count = bytes.reduce((n, b) => (b === IAC ? n + 1 : n), 0);
  if (count === 0) return bytes;
  const out = Buffer.allocUnsafe(bytes.length + count);
  let j = 0;
  for (const b of bytes) {
    out[j++] = b;
    if (b === IAC) out[j++] = IAC;
  }
  return out;
}

export function frameSubnegotiation(option: number, body: Buffer): Buffer {
  return Buffer.concat([Buffer.from([IAC, SB, option]), escapeIac(body), Buffer.from([IAC, SE])]);
}
