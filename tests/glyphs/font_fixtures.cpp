/*
 * Builds binary font fixtures in memory. build_fnt writes a version 3 Windows raster font (header,
 * character table, family name, bitmaps) from an FntDescription, and build_fon wraps several such
 * fonts as font resources in a minimal MZ/NE executable. with_sfnt_table rebuilds an sfnt font
 * with one table added or replaced. Small helpers read and write whole files, create and delete a
 * temporary directory, and name the fixtures folder.
 */
#include "tests/glyphs/font_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veldrane::testing {

namespace {

// Writes the low 16 bits little-endian at a fixed offset; higher bits are dropped and the buffer
// must already be large enough.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes a 32-bit value little-endian as its low half followed by its high half.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// Reads n bytes at the offset as a big-endian number.
std::uint32_t be(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}
// Writes the low n bytes of v big-endian, filling from the last byte backward.
void put_be(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) b[at + static_cast<std::size_t>(i)] = v & 0xFF;
}

constexpr std::size_t kHeaderSize = 148;  // version 3 header
constexpr std::size_t kEntrySize = 6;     // width (16 bits), offset (32 bits)

}  // namespace

// Layout: header, then count+1 six-byte table entries (the last is a sentinel), then the
// NUL-terminated family name, then pixel_height bytes per glyph. For example, first 65 and last 66
// give count 2 and table_end 148+3*6=166.
std::vector<std::uint8_t> build_fnt(const FntDescription& f) {
  const std::size_t count = static_cast<std::size_t>(f.last_char - f.first_char + 1);
  const std::size_t table_end = kHeaderSize + (count + 1) * kEntrySize;
  const std::size_t name_at = table_end;
  const std::size_t bits_at = name_at + f.family.size() + 1;
  const std::size_t glyph_bytes = f.pixel_height;  // one byte column: width <= 8
  // The buffer starts zero-filled, so every field not set below, and the name's terminator, is 0.
  std::vector<std::uint8_t> b(bits_at + (count + 1) * glyph_bytes, 0);

  put16(b, 0, 0x0300);
  // Records the total file size.
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  std::memcpy(&b[6], "test fixture", 12);
  put16(b, 66, 0);  // raster
  put16(b, 68, f.points);
  put16(b, 70, f.resolution);
  put16(b, 72, f.resolution);
  put16(b, 74, f.ascent);
  put16(b, 76, 0);
  put16(b, 78, f.external_leading);
  put16(b, 83, 400);
  b[85] = f.charset;
  put16(b, 86, f.fixed_pitch ? f.cell_width : 0);
  put16(b, 88, f.pixel_height);
  b[90] = f.fixed_pitch ? 0x30 : 0x31;  // low bit set: variable pitch
  put16(b, 91, f.cell_width);
  put16(b, 93, f.cell_width);
  b[95] = f.first_char;
  b[96] = f.last_char;
  b[97] = f.default_char;
  b[98] = 0;
  put16(b, 99, 1);
  put32(b, 105, static_cast<std::uint32_t>(name_at));
  put32(b, 113, static_cast<std::uint32_t>(bits_at));
  put32(b, 118, 0x0001);  // flags: fixed
  std::memcpy(&b[name_at], f.family.data(), f.family.size());

  for (std::size_t i = 0; i <= count; ++i) {
    const std::size_t entry = kHeaderSize + i * kEntrySize;
    const std::size_t glyph = bits_at + i * glyph_bytes;
    put16(b, entry, f.cell_width);
    put32(b, entry + 2, static_cast<std::uint32_t>(glyph));
    // The sentinel entry points just past the last glyph and gets no bitmap.
    if (i == count) continue;  // the sentinel entry of the format
    const auto byte = static_cast<std::uint8_t>(f.first_char + i);
    // The first row holds the character's own byte as a marker that fnt_marker_row can reproduce.
    // Row 1 and the last row stay blank, and the rows between get cell_width leftmost bits set:
    // width 6 gives 0xFF<<2, truncated to 0xFC.
    b[glyph] = byte;
    for (std::size_t r = 2; r + 1 < f.pixel_height; ++r) {
      b[glyph + r] = static_cast<std::uint8_t>(0xFF << (8 - f.cell_width));
    }
  }
  return b;
}

// Builds the MZ header whose offset 0x3C points to the NE header at 64. The resource table sits 64
// bytes after that, followed by the resident names, and the font data starts on a 16-byte
// boundary.
std::vector<std::uint8_t> build_fon(const std::vector<std::vector<std::uint8_t>>& fonts) {
  constexpr std::size_t kNe = 64;         // the NE header follows a bare MZ header
  constexpr std::size_t kResources = 64;  // resource table, relative to the NE header
  constexpr std::uint32_t kShift = 4;     // resource offsets and sizes in 16-byte units
  // The resource table holds a 2-byte shift, an 8-byte type header, 12 bytes per font and a 2-byte
  // terminator.
  const std::size_t table_size = 2 + 8 + 12 * fonts.size() + 2;
  const std::size_t names = kResources + table_size;  // resident names, relative to NE
  std::size_t data_at = kNe + names + 8;
  // Rounds up to 16 because resource offsets count 16-byte units; one font gives 64+88+8=160,
  // already aligned.
  data_at = (data_at + 15) / 16 * 16;

  std::vector<std::uint8_t> b(data_at, 0);
  b[0] = 'M', b[1] = 'Z';
  put32(b, 0x3C, kNe);
  b[kNe] = 'N', b[kNe + 1] = 'E';
  put16(b, kNe + 0x24, kResources);
  put16(b, kNe + 0x26, static_cast<std::uint32_t>(names));

  std::size_t at = kNe + kResources;
  put16(b, at, kShift);
  put16(b, at + 2, 0x8008);  // RT_FONT
  put16(b, at + 4, static_cast<std::uint32_t>(fonts.size()));
  at += 10;
  for (const auto& font : fonts) {
    const std::size_t units = (font.size() + 15) / 16;
    // The offset in units is exact because the buffer's size stays a multiple of 16.
    put16(b, at, static_cast<std::uint32_t>(b.size() / 16));
    put16(b, at + 2, static_cast<std::uint32_t>(units));
    put16(b, at + 6, 0x8001);
    at += 12;
    b.insert(b.end(), font.begin(), font.end());
    // Pads each font to whole 16-byte units so the next one stays aligned.
    b.resize(b.size() + units * 16 - font.size(), 0);
  }
  // The resident name is a length-prefixed string: a length byte of 4, then "TEST".
  std::memcpy(&b[kNe + names], "\4TEST", 5);
  return b;
}

// Expands a byte into width coverage values, most significant bit leftmost, as 255 or 0, matching
// the marker row that build_fnt writes.
std::vector<std::uint8_t> fnt_marker_row(std::uint8_t byte, std::uint16_t width) {
  std::vector<std::uint8_t> row;
  for (std::uint16_t c = 0; c < width; ++c) row.push_back((byte & (0x80 >> c)) ? 255 : 0);
  return row;
}

// Reads the table count at offset 4 and each 16-byte record at 12+16*i (tag, then offset and
// length; the checksum is skipped). It drops any table with the new tag, adds the new table, sorts
// by tag, and rewrites the tables back to back padded to 4 bytes. Only the first four header bytes
// are copied, and checksums are left zero.
std::vector<std::uint8_t> with_sfnt_table(const std::vector<std::uint8_t>& font, const char tag[4],
                                          const std::vector<std::uint8_t>& table) {
  const std::size_t num = be(font, 4, 2);
  struct Table {
    std::uint32_t tag;
    std::vector<std::uint8_t> data;
  };
  std::vector<Table> tables;
  // Reads the four tag characters as a big-endian number, so sorting the numbers sorts the tags
  // bytewise.
  const std::uint32_t new_tag = be(std::vector<std::uint8_t>(tag, tag + 4), 0, 4);
  for (std::size_t i = 0; i < num; ++i) {
    const std::size_t rec = 12 + 16 * i;
    const std::uint32_t t = be(font, rec, 4);
    const std::size_t off = be(font, rec + 8, 4), len = be(font, rec + 12, 4);
    if (t != new_tag) tables.push_back({t, {font.begin() + off, font.begin() + off + len}});
  }
  tables.push_back({new_tag, table});
  std::sort(tables.begin(), tables.end(), [](auto& a, auto& c) { return a.tag < c.tag; });

  std::vector<std::uint8_t> out(12 + 16 * tables.size(), 0);
  std::copy(font.begin(), font.begin() + 4, out.begin());
  put_be(out, 4, static_cast<std::uint32_t>(tables.size()), 2);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::size_t rec = 12 + 16 * i;
    put_be(out, rec, tables[i].tag, 4);
    // Each table's offset is the output size at that moment, since tables are appended in sorted
    // order.
    put_be(out, rec + 8, static_cast<std::uint32_t>(out.size()), 4);
    put_be(out, rec + 12, static_cast<std::uint32_t>(tables[i].data.size()), 4);
    out.insert(out.end(), tables[i].data.begin(), tables[i].data.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

// Throws when the file cannot be opened, so a missing system font fails the test loudly.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates parent folders first; write errors are not reported.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Throws if mkdtemp cannot create the directory, so no test runs against a bad path.
TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "veldrane-glyphs-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The folder comes from a macro defined when the tests are built.
std::filesystem::path fixtures_dir() {
  return VELDRANE_FONT_FIXTURES;
}

}  // namespace veldrane::testing
