// How fast the demo world pushes a flood to a bare client, plain and with MCCP: the ceiling a
// client benchmark that uses "flood" can reach. Prints figures; asserts nothing.
//   npm run bench -- [kilobytes]

import { connect } from "node:net";
import * as zlib from "node:zlib";
import { startServer } from "../test/helpers.js";

const END = Buffer.from("Fim da enxurrada");
const OFFER_MCCP = Buffer.from([255, 251, 86]);
const START_MCCP = Buffer.from([255, 250, 86, 255, 240]);

interface Result {
  ms: number;
  text: number;
  wire: number;
}

function run(port: number, mccp: boolean, kb: number): Promise<Result> {
  const socket = connect(port, "127.0.0.1");
  let inflater: zlib.Inflate | null = null;
  let phase: "name" | "password" | "welcome" | "flood" = "name";
  let text = 0;
  let wire = 0;
  let started = 0;
  let tail = Buffer.alloc(0);
  return new Promise((resolve) => {
    const onText = (chunk: Buffer) => {
      text += chunk.length;
      const look = Buffer.concat([tail, chunk]);
      tail = look.subarray(Math.max(0, look.length - 64));
      const seen = (s: string) => look.includes(Buffer.from(s, "latin1"));
      if (phase === "name" && seen("conhecido?")) {
        phase = "password";
        socket.write("Tester\r\n");
      } else if (phase === "password" && seen("Senha: ")) {
        phase = "welcome";
        socket.write("tester\r\n");
      } else if (phase === "welcome" && seen("Bem-vindo")) {
        phase = "flood";
        text = 0;
        wire = 0;
        started = performance.now();
        socket.write(`flood ${kb}\r\n`);
      } else if (phase === "flood" && look.includes(END)) {
        socket.destroy();
        resolve({ ms: performance.now() - started, text, wire });
      }
    };
    socket.on("data", (chunk: Buffer) => {
      wire += chunk.length;
      if (inflater) {
        inflater.write(chunk);
        return;
      }
      if (chunk.includes(OFFER_MCCP)) socket.write(Buffer.from([255, mccp ? 253 : 254, 86]));
      const start = chunk.indexOf(START_MCCP);
      if (mccp && start >= 0) {
        onText(chunk.subarray(0, start));
        inflater = zlib.createInflate();
        inflater.on("data", onText);
        inflater.write(chunk.subarray(start + START_MCCP.length));
        return;
      }
      onText(chunk);
    });
  });
}

const kb = Number(process.argv[2] ?? 20480);
const server = await startServer();
for (const mccp of [false, true]) {
  const r = await run(server.port, mccp, kb);
  const mb = (n: number) => (n / 1048576).toFixed(1);
  console.log(
    `flood ${kb} KB, MCCP ${mccp ? "on " : "off"}: ${mb(r.text)} MB of text, ${mb(r.wire)} MB on the wire, ` +
      `${r.ms.toFixed(0)} ms, ${(r.text / 1048576 / (r.ms / 1000)).toFixed(1)} MB/s of text`,
  );
}
await server.stop();
