#!/usr/bin/env python3
"""Builds the "Veldrane Mono" text resource from the X11 misc-fixed bitmap fonts.

The designs come from the public-domain misc-fixed fonts shipped by Debian's xfonts-base:
8x13 as it is, 9x15 with one blank row on top (9x16, ascent 13) and 10x20 with one blank
column on each side (12x20). Usage:

    make_builtin_font.py [--fonts DIR] [--out FILE]
"""
import argparse
import gzip
import struct
import sys
from pathlib import Path

# (points, width, height, ascent, source file, columns added on the left). Rows need no
# padding: each glyph is placed by its own ascent against the cell's baseline.
SIZES = [
    (10, 8, 13, 11, "8x13.pcf.gz", 0),
    (12, 9, 16, 13, "9x15.pcf.gz", 0),
    (15, 12, 20, 16, "10x20.pcf.gz", 1),
]

PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_COMPRESSED_METRICS = 0x100


def resource_order():
    """The 210 characters in resource order: blocks of eight, the last one of two."""
    fixed = list("»¿ÆÐ×ØÞßæð÷øþ")
    order = (
        [chr(c) for c in range(0x20, 0x7F)]
        + [chr(c) for c in range(0xA1, 0xBB) if c != 0xAD]
        + fixed
        + list("€‚ƒ„…†‡ˆ‹‘’“”•–—˜›")
        + [chr(c) for c in range(0xC0, 0x100) if chr(c) not in fixed]
        + list("ıŠŽŸšž")
    )
    assert len(order) == 210 and len(set(order)) == 210, len(order)
    return order


class Pcf:
    """Just enough of the PCF format for monospaced bitmap fonts."""

    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise ValueError("not a PCF file")
        (count,) = struct.unpack_from("<I", data, 4)
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
            self.tables[kind] = (fmt, offset)
        self.data = data
        self.metrics = self._metrics()
        self.bitmaps = self._bitmaps()
        self.encoding = self._encodings()

    def _table(self, kind):
        fmt, offset = self.tables[kind]
        (fmt2,) = struct.unpack_from("<I", self.data, offset)
        endian = ">" if fmt2 & 4 else "<"
        return fmt2, offset + 4, endian

    def _metrics(self):
        fmt, pos, e = self._table(PCF_METRICS)
        out = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(e + "H", self.data, pos)
            pos += 2
            for i in range(n):
                vals = [b - 0x80 for b in self.data[pos + 5 * i : pos + 5 * i + 5]]
                out.append(tuple(vals))
        else:
            (n,) = struct.unpack_from(e + "I", self.data, pos)
            pos += 4
            for i in range(n):
                out.append(struct.unpack_from(e + "hhhhh", self.data, pos + 12 * i))
        return out  # (left bearing, right bearing, advance, ascent, descent)

    def _bitmaps(self):
        fmt, pos, e = self._table(PCF_BITMAPS)
        (n,) = struct.unpack_from(e + "I", self.data, pos)
        pos += 4
        offsets = struct.unpack_from(e + "%dI" % n, self.data, pos)
        pos += 4 * n + 16
        pad = 1 << (fmt & 3)
        msb_bits = bool(fmt & 8)
        unit = 1 << ((fmt >> 4) & 3)
        if unit != 1 and bool(fmt & 4) != msb_bits:
            raise ValueError("unsupported PCF scan unit")
        glyphs = []
        for i, (lsb, rsb, _adv, asc, desc) in enumerate(self.metrics):
            width, height = rsb - lsb, asc + desc
            stride = ((width + 7) // 8 + pad - 1) // pad * pad
            rows = []
            for r in range(height):
                row = self.data[pos + offsets[i] + r * stride : pos + offsets[i] + (r + 1) * stride]
                bits = []
                for c in range(width):
                    byte = row[c // 8]
                    bit = (byte >> (7 - c % 8)) & 1 if msb_bits else (byte >> (c % 8)) & 1
                    bits.append(bit)
                rows.append(bits)
            glyphs.append(rows)
        return glyphs

    def _encodings(self):
        fmt, pos, e = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, _default = struct.unpack_from(e + "5H", self.data, pos)
        pos += 10
        span = max2 - min2 + 1
        enc = {}
        for b1 in range(min1, max1 + 1):
            for b2 in range(min2, max2 + 1):
                (idx,) = struct.unpack_from(e + "H", self.data, pos + 2 * ((b1 - min1) * span + b2 - min2))
                if idx != 0xFFFF:
                    enc[b1 * 256 + b2] = idx
        return enc

    def cell(self, ch, width, height, ascent, left):
        """The glyph of ch drawn into a width x height cell with the baseline at ascent."""
        grid = [[0] * width for _ in range(height)]
        idx = self.encoding.get(ord(ch))
        if idx is None:
            raise KeyError("U+%04X missing" % ord(ch))
        lsb, _rsb, _adv, asc, _desc = self.metrics[idx]
        for r, bits in enumerate(self.bitmaps[idx]):
            y = ascent - asc + r
            for c, bit in enumerate(bits):
                x = left + lsb + c
                if bit and 0 <= y < height and 0 <= x < width:
                    grid[y][x] = 1
        return grid


def build(font_dir):
    order = resource_order()
    lines = [
        "# Veldrane Mono: the built-in monospaced bitmap font, drawn from the X11 misc-fixed fonts.",
        "# CC0 / public domain, like the misc-fixed designs it is derived from.",
        "# Format: a \"!\" line with points, width, height and ascent starts a size; then come blocks of",
        "# \"@\" plus their characters, one row per pixel line, glyphs separated by single spaces.",
    ]
    for points, width, height, ascent, name, left in SIZES:
        pcf = Pcf(gzip.decompress((font_dir / name).read_bytes()))
        lines.append("! %d %d %d %d" % (points, width, height, ascent))
        for start in range(0, len(order), 8):
            block = order[start : start + 8]
            cells = [pcf.cell(ch, width, height, ascent, left) for ch in block]
            lines.append("@" + "".join(block))
            for r in range(height):
                lines.append(" ".join("".join("#" if b else "." for b in cell[r]) for cell in cells))
    return "\r\n".join(lines) + "\r\n"


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fonts", type=Path, default=Path("/usr/share/fonts/X11/misc"))
    parser.add_argument("--out", type=Path, default=here.parent.parent / "assets/fonts/veldrane-mono.txt")
    args = parser.parse_args()
    text = build(args.fonts)
    args.out.write_bytes(text.encode("utf-8"))
    print("%s: %d bytes" % (args.out, len(text.encode("utf-8"))))


if __name__ == "__main__":
    sys.exit(main())
