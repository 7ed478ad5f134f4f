// The binary batches in which the core hands a page its connections' messages (see
// docs/bridge-protocol.md): segments of whole JSON messages and of output events in a compact
// form (UTF-8 text plus small style records), decoded here straight into the event records the
// controller routes.

/** Segment kinds of a batch. */
const SEGMENT_MESSAGE = 0;
const SEGMENT_EVENTS = 1;
const SEGMENT_HEADER = 9;

/** Record tags inside an events segment. */
const RECORD_STYLE = 1;
const RECORD_TEXT = 2;
const RECORD_BREAK = 3;
const RECORD_EVENT = 4;
const RECORD_BLOCK = 5;

const FG = 1;
const BG = 2;
const BOLD = 4;
const ITALIC = 8;
const UNDERLINE = 16;
const STRIKE = 32;

const utf8 = new TextDecoder("utf-8");

export interface BatchHandlers {
  /** A whole bridge message, as JSON text. */
  message(json: string): void;
  /** One channel's output events, as the "events" message would carry them. */
  events(channel: number, events: Record<string, unknown>[]): void;
}

/** Decodes one batch and hands each segment on in order. Throws on a malformed batch. */
export function decodeBatch(buffer: ArrayBuffer, handlers: BatchHandlers): void {
  const bytes = new Uint8Array(buffer);
  const view = new DataView(buffer);
  let at = 0;
  while (at < bytes.length) {
    if (at + SEGMENT_HEADER > bytes.length) throw new Error("a batch ends inside a segment header");
    const kind = bytes[at]!;
    const channel = view.getUint32(at + 1, true);
    const length = view.getUint32(at + 5, true);
    const start = at + SEGMENT_HEADER;
    const end = start + length;
    if (end > bytes.length) throw new Error("a batch ends inside a segment");
    if (kind === SEGMENT_MESSAGE) handlers.message(utf8.decode(bytes.subarray(start, end)));
    else if (kind === SEGMENT_EVENTS) handlers.events(channel, decodeEvents(bytes, start, end));
    else throw new Error(`a batch holds an unknown segment kind ${kind}`);
    at = end;
  }
}

/** The output events of an events segment. Runs of one style share one style object, which
 * the page treats as immutable (restyling and remapping make new ones). */
export function decodeEvents(bytes: Uint8Array, start: number, end: number): Record<string, unknown>[] {
  const events: Record<string, unknown>[] = [];
  const styles: Record<string, unknown>[] = [];
  // The runs' texts come as one block each, decoded once and cut by UTF-16 lengths.
  let block = "";
  let blockAt = 0;
  let at = start;
  const varint = (): number => {
    let value = 0;
    let shift = 0;
    for (;;) {
      if (at >= end) throw new Error("an events segment ends inside a length");
      const b = bytes[at++]!;
      value += (b & 0x7f) * 2 ** shift;
      if (b < 0x80) return value;
      shift += 7;
    }
  };
  while (at < end) {
    const tag = bytes[at++]!;
    if (tag === RECORD_TEXT) {
      const style = styles[bytes[at++]!];
      const length = varint();
      if (!style || blockAt + length > block.length) throw new Error("an events segment holds a bad text record");
      events.push({ sink: "main", t: "text", text: block.substring(blockAt, blockAt + length), style });
      blockAt += length;
    } else if (tag === RECORD_BLOCK) {
      const length = varint();
      if (at + length > end) throw new Error("an events segment ends inside a text block");
      block = utf8.decode(bytes.subarray(at, at + length));
      blockAt = 0;
      at += length;
    } else if (tag === RECORD_BREAK) {
      events.push({ sink: "main", t: "break" });
    } else if (tag === RECORD_STYLE) {
      const slot = bytes[at++]!;
      const flags = bytes[at++]!;
      const style: Record<string, unknown> = {};
      if (flags & FG) {
        style.fg = bytes[at]! | (bytes[at + 1]! << 8) | (bytes[at + 2]! << 16);
        at += 3;
      }
      if (flags & BG) {
        style.bg = bytes[at]! | (bytes[at + 1]! << 8) | (bytes[at + 2]! << 16);
        at += 3;
      }
      if (flags & BOLD) style.bold = true;
      if (flags & ITALIC) style.italic = true;
      if (flags & UNDERLINE) style.underline = true;
      if (flags & STRIKE) style.strike = true;
      if (at > end) throw new Error("an events segment ends inside a style");
      styles[slot] = style;
    } else if (tag === RECORD_EVENT) {
      const length = varint();
      if (at + length > end) throw new Error("an events segment ends inside an event");
      events.push(JSON.parse(utf8.decode(bytes.subarray(at, at + length))) as Record<string, unknown>);
      at += length;
    } else {
      throw new Error(`an events segment holds an unknown record ${tag}`);
    }
  }
  return events;
}

/** The acknowledgement a page sends once it has handled a binary batch of `bytes` bytes. */
export function ackFrame(bytes: number): ArrayBuffer {
  const out = new ArrayBuffer(4);
  new DataView(out).setUint32(0, bytes, true);
  return out;
}
