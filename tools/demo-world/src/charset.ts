// Text encodings a connection can use. The game speaks Windows-1252 by default, as the old
// Portuguese MUDs do; a player may switch the connection to UTF-8 with the `charset` command.

export type Charset = "cp1252" | "utf8";

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five unassigned bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same number, as the WHATWG table does.
const HIGH_1252 = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152,
  0x8d, 0x17d, 0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122,
  0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];

// UTF-16 code unit -> Windows-1252 byte, -1 where the encoding has none. A flat table keeps the
// encoder fast enough for floods of tens of megabytes.
const ENCODE_1252 = new Int16Array(0x10000).fill(-1);
for (let i = 0; i < 256; i++) ENCODE_1252[i >= 0x80 && i < 0xa0 ? HIGH_1252[i - 0x80] : i] = i;

/** Encodes text; a character Windows-1252 lacks goes out as "?". */
export function encodeText(text: string, charset: Charset): Buffer {
  if (charset === "utf8") return Buffer.from(text, "utf8");
  const out = Buffer.allocUnsafe(text.length);
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    const byte = ENCODE_1252[unit];
    out[n++] = byte < 0 ? 0x3f : byte;
    // A character outside the BMP is one "?", not one per surrogate.
    if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next < 0xe000) i++;
    }
  }
  return out.subarray(0, n);
}

/** Decodes one complete line typed by the player; malformed UTF-8 becomes U+FFFD. */
export function decodeText(bytes: Uint8Array, charset: Charset): string {
  if (charset === "utf8") return Buffer.from(bytes).toString("utf8");
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b >= 0x80 && b < 0xa0 ? HIGH_1252[b - 0x80] : b);
  return text;
}

export function parseCharset(value: string): Charset | undefined {
  const v = value.trim().toLowerCase().replace(/[-_]/g, "");
  if (v === "utf8") return "utf8";
  if (v === "cp1252" || v === "windows1252" || v === "latin1") return "cp1252";
  return undefined;
}
