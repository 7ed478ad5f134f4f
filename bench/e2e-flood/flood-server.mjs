// A game server that floods: it sends N MB of typical coloured MUD text (Windows-1252, CR LF,
// a colour change about every 20 characters, a GMCP vitals message every 50 lines), plain or
// compressed with MCCP v2, then the line "FLOOD-END 4242", and waits for the client to answer
// "flood-done". It reports, as one JSON line on stdout per connection, the time from the first
// flood byte to that answer.
//
//   node flood-server.mjs [--mb 8] [--mccp] [--port 0] [--tls-cert cert.pem --tls-key key.pem]
//
// Prints "flood listening on <port>" once it listens. Each connection gets its own flood. With a
// certificate and key it speaks TLS (the flood goes through the encryption; the figure then
// includes it).
import { readFileSync } from "node:fs";
import { createServer } from "node:net";
import { createServer as createTlsServer } from "node:tls";
import { constants, deflateSync } from "node:zlib";

const IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253, DONT = 254;
const COMPRESS2 = 86, GMCP = 201;
/** How long the server waits for the client's answers to its offers before flooding anyway. */
const NEGOTIATE_MS = 1500;
const SENTINEL = "FLOOD-END 4242";
const ANSWER = "flood-done";

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  if (i < 0) return fallback;
  const next = process.argv[i + 1];
  return next === undefined || next.startsWith("--") ? true : next;
}

const megabytes = Number(arg("mb", 8));
const mccp = arg("mccp", false) === true;
const port = Number(arg("port", 0));
const tlsCert = arg("tls-cert", null);
const tlsKey = arg("tls-key", null);

// Words of the game's language, with the accents that make the text Windows-1252 rather than
// ASCII.
const WORDS = (
  "você vê uma espada longa e afiada sobre a mesa de carvalho enquanto o guarda da cidade " +
  "observa atentamente cada movimento seu ação coração não está aqui ladrão fugiu pela " +
  "janela ao norte há uma porta de ferro trancada e ao sul um corredor escuro cheio de teias"
).split(" ");
const COLOURS = ["0;37", "1;31", "0;32", "1;33", "0;34", "1;35", "0;36", "1;37", "0;33", "1;32"];

function cp1252(text) {
  // Every character used here is Latin-1, where Windows-1252 agrees.
  return Buffer.from(text, "latin1");
}

// A deterministic stream of lines so that every client gets the same bytes.
function buildPayload(bytes) {
  const chunks = [];
  let size = 0;
  let seed = 12345;
  const rand = (n) => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed % n;
  };
  for (let line = 0; size < bytes; line++) {
    let text = "";
    let visible = 0;
    const width = 60 + rand(20);
    while (visible < width) {
      text += `\x1b[${COLOURS[rand(COLOURS.length)]}m`;
      let piece = "";
      while (piece.length < 18) piece += WORDS[rand(WORDS.length)] + " ";
      text += piece;
      visible += piece.length;
    }
    const buf = cp1252(`${text}\x1b[0m\r\n`);
    chunks.push(buf);
    size += buf.length;
    if (line % 50 === 49) {
      const vitals = JSON.stringify({ hp: 1000 - (line % 500), maxhp: 1000, mp: 400, maxmp: 500, ep: 80, maxep: 100 });
      const gmcp = Buffer.concat([Buffer.from([IAC, SB, GMCP]), Buffer.from(`Char.Vitals ${vitals}`), Buffer.from([IAC, SE])]);
      chunks.push(gmcp);
      size += gmcp.length;
    }
  }
  chunks.push(cp1252(`${SENTINEL}\r\n`));
  return Buffer.concat(chunks);
}

const payload = buildPayload(Math.round(megabytes * 1024 * 1024));
// Compressed once up front, so the server's own deflating is not part of the figure.
const compressed = mccp ? deflateSync(payload, { level: 6, finishFlush: constants.Z_SYNC_FLUSH }) : null;

function serve(socket) {
  socket.setNoDelay(true);
  let answers = "";
  let accepted = { mccp: false, gmcp: false };
  let pending = new Set([GMCP, ...(mccp ? [COMPRESS2] : [])]);
  let started = 0;
  let flooding = false;
  let negotiated = null;
  const done = new Promise((resolve) => (negotiated = resolve));
  const timer = setTimeout(() => negotiated(), NEGOTIATE_MS);

  socket.on("data", (data) => {
    // Answers to the offers: IAC DO/DONT <option>.
    for (let i = 0; i + 2 < data.length; i++) {
      if (data[i] !== IAC || (data[i + 1] !== DO && data[i + 1] !== DONT)) continue;
      const option = data[i + 2];
      if (option === COMPRESS2) accepted.mccp = data[i + 1] === DO;
      if (option === GMCP) accepted.gmcp = data[i + 1] === DO;
      pending.delete(option);
      if (pending.size === 0) negotiated();
    }
    if (!flooding) return;
    answers += data.toString("latin1");
    if (answers.includes(ANSWER)) {
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      const mb = payload.length / (1024 * 1024);
      console.log(JSON.stringify({ ms: Math.round(ms), mb: Number(mb.toFixed(2)), mbps: Number((mb / (ms / 1000)).toFixed(2)), mccp: accepted.mccp, gmcp: accepted.gmcp }));
      flooding = false;
      answers = "";
    } else if (answers.length > 4096) {
      answers = answers.slice(-64);
    }
  });
  socket.on("error", () => {});

  socket.write(Buffer.from([IAC, WILL, GMCP, ...(mccp ? [IAC, WILL, COMPRESS2] : [])]));
  done.then(() => {
    clearTimeout(timer);
    // A client that refused GMCP gets the same text without it; GMCP is dropped from the
    // payload only then (its bytes are a small share).
    let body = mccp && accepted.mccp ? compressed : payload;
    if (!accepted.gmcp && !(mccp && accepted.mccp)) body = stripGmcp(payload);
    const head = mccp && accepted.mccp ? Buffer.from([IAC, SB, COMPRESS2, IAC, SE]) : Buffer.alloc(0);
    flooding = true;
    started = process.hrtime.bigint();
    socket.write(head);
    writeAll(socket, body);
  });
}

function stripGmcp(buf) {
  const parts = [];
  let from = 0;
  for (let i = 0; i + 2 < buf.length; i++) {
    if (buf[i] === IAC && buf[i + 1] === SB && buf[i + 2] === GMCP) {
      parts.push(buf.subarray(from, i));
      const end = buf.indexOf(Buffer.from([IAC, SE]), i);
      from = i = end + 2;
    }
  }
  parts.push(buf.subarray(from));
  return Buffer.concat(parts);
}

// Writes in 64 KB pieces, waiting whenever the socket's buffer is full (TCP's own flow control).
function writeAll(socket, body) {
  let at = 0;
  const next = () => {
    while (at < body.length) {
      const piece = body.subarray(at, at + 65536);
      at += piece.length;
      if (!socket.write(piece)) return socket.once("drain", next);
    }
  };
  next();
}

// Over TLS a connection starts once its handshake is through, as it would with a game.
const server =
  tlsCert && tlsKey
    ? createTlsServer({ cert: readFileSync(tlsCert), key: readFileSync(tlsKey), minVersion: "TLSv1.2" }, serve)
    : createServer(serve);
server.listen(port, "127.0.0.1", () => console.log(`flood listening on ${server.address().port}`));
process.on("SIGTERM", () => process.exit(0));
