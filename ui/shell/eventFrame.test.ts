import { describe, expect, it } from "vitest";
import { ackFrame, decodeBatch, decodeEvents } from "./eventFrame";
import { installDeliver } from "./webkit";

const utf8 = new TextEncoder();

/** A segment: kind, channel, length, payload. */
function segment(kind: number, channel: number, payload: Uint8Array): Uint8Array {
  const out = new Uint8Array(9 + payload.length);
  const view = new DataView(out.buffer);
  out[0] = kind;
  view.setUint32(1, channel, true);
  view.setUint32(5, payload.length, true);
  out.set(payload, 9);
  return out;
}

function concat(...parts: (Uint8Array | number[] | string)[]): Uint8Array {
  const arrays = parts.map((p) => (typeof p === "string" ? utf8.encode(p) : Uint8Array.from(p)));
  const out = new Uint8Array(arrays.reduce((n, a) => n + a.length, 0));
  let at = 0;
  for (const a of arrays) out.set(a, (at += a.length) - a.length);
  return out;
}

const buffer = (bytes: Uint8Array) => bytes.slice().buffer as ArrayBuffer;

/** A text block record: the runs' text as UTF-8, ahead of the records that cut it up. */
function block(text: string): Uint8Array {
  const bytes = utf8.encode(text);
  const length = bytes.length < 0x80 ? [bytes.length] : [(bytes.length & 0x7f) | 0x80, bytes.length >> 7];
  return concat([5, ...length], bytes);
}

describe("event records", () => {
  it.each([
    ["a default run", concat(block("ab"), [1, 0, 0, 2, 0, 2]), [{ sink: "main", t: "text", text: "ab", style: {} }]],
    [
      "a coloured run, a break and a run that reuses the slot",
      concat(block("xy"), [1, 0, 1, 0, 0, 0xff, 2, 0, 1, 3, 2, 0, 1]),
      [
        { sink: "main", t: "text", text: "x", style: { fg: 0xff0000 } },
        { sink: "main", t: "break" },
        { sink: "main", t: "text", text: "y", style: { fg: 0xff0000 } },
      ],
    ],
    [
      "background and flags",
      concat(block("z"), [1, 3, 2 | 4 | 8 | 16 | 32, 3, 2, 1, 2, 3, 1]),
      [{ sink: "main", t: "text", text: "z", style: { bg: 0x010203, bold: true, italic: true, underline: true, strike: true } }],
    ],
    [
      "runs cut from the block by UTF-16 lengths, beyond the BMP too",
      concat(block("ação €🐉!"), [1, 0, 0, 2, 0, 6, 2, 0, 3]),
      [
        { sink: "main", t: "text", text: "ação €", style: {} },
        { sink: "main", t: "text", text: "🐉!", style: {} },
      ],
    ],
    [
      "a long block with a two-byte length",
      concat(block("a".repeat(300)), [1, 0, 0, 2, 0, 0xac, 0x02]),
      [{ sink: "main", t: "text", text: "a".repeat(300), style: {} }],
    ],
    [
      "a second block replaces the first",
      concat(block("ab"), [1, 0, 0, 2, 0, 2], block("cd"), [1, 0, 0, 2, 0, 1, 2, 0, 1]),
      [
        { sink: "main", t: "text", text: "ab", style: {} },
        { sink: "main", t: "text", text: "c", style: {} },
        { sink: "main", t: "text", text: "d", style: {} },
      ],
    ],
  ])("%s", (_name, bytes, expected) => {
    expect(decodeEvents(bytes, 0, bytes.length)).toEqual(expected);
  });

  it("reads gmcp and chat events from their JSON", () => {
    const gmcp = '{"sink":"main","t":"gmcp","package":"Char.Vitals","data":{"hp":1}}';
    const chat = '{"sink":"comm","channel":"gossip","t":"break"}';
    const bytes = concat([4, gmcp.length], gmcp, [4, chat.length], chat);
    expect(decodeEvents(bytes, 0, bytes.length)).toEqual([
      { sink: "main", t: "gmcp", package: "Char.Vitals", data: { hp: 1 } },
      { sink: "comm", channel: "gossip", t: "break" },
    ]);
  });

  it.each([
    ["a text in a slot never defined", concat(block("a"), [2, 5, 1])],
    ["a text longer than its block", concat(block("a"), [1, 0, 0, 2, 0, 2])],
    ["a text with no block", concat([1, 0, 0, 2, 0, 1])],
    ["a block longer than its segment", concat([5, 9], "a")],
    ["an unknown record", concat([9])],
  ])("refuses %s", (_name, bytes) => {
    expect(() => decodeEvents(bytes, 0, bytes.length)).toThrow();
  });
});

describe("batches", () => {
  it("hands on messages and each channel's events in order", () => {
    const got: unknown[] = [];
    const batch = concat(
      segment(0, 0, utf8.encode('{"channel":4,"message":{"kind":"connected"}}')),
      segment(1, 4, concat([3])),
      segment(1, 5, concat(block("q"), [1, 0, 0, 2, 0, 1])),
    );
    decodeBatch(buffer(batch), {
      message: (json) => got.push(JSON.parse(json)),
      events: (channel, events) => got.push({ channel, events }),
    });
    expect(got).toEqual([
      { channel: 4, message: { kind: "connected" } },
      { channel: 4, events: [{ sink: "main", t: "break" }] },
      { channel: 5, events: [{ sink: "main", t: "text", text: "q", style: {} }] },
    ]);
  });

  it("refuses a batch cut inside a segment", () => {
    const batch = segment(1, 1, concat([3, 3])).subarray(0, 10);
    expect(() => decodeBatch(buffer(batch), { message() {}, events() {} })).toThrow();
  });

  it("acknowledges a batch by its size, little-endian", () => {
    expect([...new Uint8Array(ackFrame(0x010203))]).toEqual([3, 2, 1, 0]);
  });

  it("pulls batches on the desktop until it gets an empty one, and again when woken", async () => {
    const win = {};
    const queue = [buffer(concat([1])), buffer(concat([2])), new ArrayBuffer(0)];
    const got: number[] = [];
    let fetched = 0;
    installDeliver(
      win,
      () => {},
      (b) => got.push(new Uint8Array(b)[0]!),
      async () => (fetched++, queue.shift() ?? new ArrayBuffer(0)),
    );
    await new Promise((r) => setTimeout(r, 0));
    expect(got).toEqual([1, 2]);
    queue.push(buffer(concat([3])));
    (win as { __veldrane: { pull(): void } }).__veldrane.pull();
    await new Promise((r) => setTimeout(r, 0));
    expect(got).toEqual([1, 2, 3]);
    expect(fetched).toBe(5);
  });
});
