/*
 * Parses a text font resource into designed bitmap sizes and draws its glyphs at whole-number
 * scales. parse_builtin_font walks the lines: a "! " line opens a new size through
 * parse_size_header, an "@" line names a block of characters whose following rows read_block
 * stores in the latest size, and blank lines, "# " comments and any other lines are skipped.
 * pick_builtin_size chooses the size and scale whose scaled height lies nearest a request.
 * builtin_glyph and builtin_metrics both go through that pick, so a glyph and the metrics for one
 * pixel size always agree on size and scale.
 */
#include "glyphs/builtin_font.h"

#include <charconv>
#include <cstdlib>

#include "glyphs/utf8.h"

namespace veldrane {

namespace {

// A row is a 16-bit mask, so no design may be wider.
constexpr std::uint32_t kMaxWidth = 16;
// Scales run from 1 to this value, so a request far above the tallest height times 8 still gets
// scale 8.
constexpr std::uint32_t kMaxScale = 8;

// Splits off the next line; a CR directly before the LF belongs to the line ending.
std::string_view next_line(std::string_view& text) {
  auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  // A CR is dropped only when an LF follows it; a CR at the very end of text with no LF stays in
  // the line.
  if (!line.empty() && line.back() == '\r' && end != std::string_view::npos) {
    line.remove_suffix(1);
  }
  return line;
}

// Splits on single spaces only: two spaces in a row give an empty piece and an empty line gives
// one empty piece, so each glyph keeps its column in a row line.
std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    auto space = line.find(' ', start);
    pieces.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return pieces;
}

// Needs four unsigned decimal numbers; the first is checked but not stored, then width, height and
// ascent. Pieces past the fourth are ignored, and an empty piece, a sign, a trailing character or
// an overflowing value fails the header.
Result<BuiltinSize> parse_size_header(std::string_view rest) {
  auto pieces = split_spaces(rest);
  if (pieces.size() < 4) return make_error("size header");
  std::uint32_t numbers[4];
  for (int i = 0; i < 4; ++i) {
    auto piece = pieces[static_cast<std::size_t>(i)];
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), numbers[i]);
    if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size()) {
      return make_error("size header");
    }
  }
  // Width is capped because a row mask has 16 bits; height and ascent have no bound here.
  if (numbers[1] > kMaxWidth) return make_error("size header");
  BuiltinSize size;
  size.width = numbers[1];
  size.height = numbers[2];
  size.ascent = numbers[3];
  return size;
}

// Each space-separated piece of a row line is one glyph, matched in order to the characters after
// "@". '#' sets a pixel and any other character leaves it clear; for width 5, "#..#" sets bits 4
// and 1, mask 18. Reading stops after height lines or at end of text, leaving missing rows zero,
// and the consumed lines are never rescanned as headers.
void read_block(std::string_view chars, std::string_view& text, BuiltinSize& size) {
  std::vector<char32_t> block = decode_utf8(chars);
  std::vector<std::vector<std::uint16_t>> rows(block.size(),
                                               std::vector<std::uint16_t>(size.height, 0));
  for (std::uint32_t r = 0; r < size.height && !text.empty(); ++r) {
    auto pieces = split_spaces(next_line(text));
    for (std::size_t g = 0; g < block.size() && g < pieces.size(); ++g) {
      std::uint16_t mask = 0;
      for (std::size_t c = 0; c < size.width && c < pieces[g].size(); ++c) {
        if (pieces[g][c] == '#') mask |= static_cast<std::uint16_t>(1u << (size.width - 1 - c));
      }
      rows[g][r] = mask;
    }
  }
  // A character given again in the same size keeps the rows read last.
  for (std::size_t g = 0; g < block.size(); ++g) size.glyphs[block[g]] = std::move(rows[g]);
}

}  // namespace

Result<BuiltinFont> parse_builtin_font(std::string_view text) {
  BuiltinFont font;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    if (line.empty() || line.starts_with("# ")) continue;
    if (line.starts_with("! ")) {
      VELDRANE_TRY(size, parse_size_header(line.substr(2)));
      font.sizes.push_back(std::move(size));
    } else if (line.starts_with("@")) {
      // Glyph rows need a size to attach to, so a block before any header fails the whole parse.
      if (font.sizes.empty()) return make_error("size header before glyphs");
      read_block(line.substr(1), text, font.sizes.back());
    }
  }
  return font;
}

Result<BuiltinPick> pick_builtin_size(const BuiltinFont& font, std::uint32_t size_px) {
  if (font.sizes.empty()) return make_error("font has sizes");
  BuiltinPick best{nullptr, 0};
  std::uint64_t best_distance = 0;
  for (const auto& size : font.sizes) {
    for (std::uint32_t k = 1; k <= kMaxScale; ++k) {
      // Distance is |height × k − size_px|. With heights 8 then 12 and a request of 24, size 8 at
      // k=3 and size 12 at k=2 both reach 0; the second replaces the first because its scale is
      // smaller.
      std::int64_t d = static_cast<std::int64_t>(size.height) * k - size_px;
      auto distance = static_cast<std::uint64_t>(d < 0 ? -d : d);
      // Strictly better only: ties keep the smaller scale, then the earlier size.
      if (!best.size || distance < best_distance || (distance == best_distance && k < best.scale)) {
        best = {&size, k};
        best_distance = distance;
      }
    }
  }
  return best;
}

Result<GlyphBitmap> builtin_glyph(const BuiltinFont& font, char32_t ch, std::uint32_t size_px) {
  VELDRANE_TRY(pick, pick_builtin_size(font, size_px));
  const BuiltinSize& size = *pick.size;
  const std::uint32_t k = pick.scale;
  auto found = size.glyphs.find(ch);
  // A missing character falls back to '?'; if that is missing too, rows stays null and a blank
  // bitmap of full cell size is returned.
  if (found == size.glyphs.end()) found = size.glyphs.find(U'?');
  const std::vector<std::uint16_t>* rows = found == size.glyphs.end() ? nullptr : &found->second;

  GlyphBitmap out;
  out.ch = static_cast<std::uint32_t>(ch);
  out.width = size.width * k;
  out.height = size.height * k;
  out.left = 0;
  out.top = static_cast<std::int32_t>(size.ascent * k);
  out.advance = static_cast<std::int32_t>(size.width * k);
  out.channels = 1;
  // Coverage is one byte per pixel, row-major, width×k by height×k, zero-filled; each set design
  // pixel becomes a k by k block of 255, so width 8 at scale 2 draws 16 pixels wide.
  out.coverage.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  if (!rows) return out;
  for (std::uint32_t r = 0; r < size.height && r < rows->size(); ++r) {
    const std::uint16_t mask = (*rows)[r];
    if (mask == 0) continue;
    for (std::uint32_t c = 0; c < size.width; ++c) {
      if (!(mask & (1u << (size.width - 1 - c)))) continue;
      for (std::uint32_t y = r * k; y < (r + 1) * k; ++y) {
        auto* line = &out.coverage[static_cast<std::size_t>(y) * out.width];
        for (std::uint32_t x = c * k; x < (c + 1) * k; ++x) line[x] = 255;
      }
    }
  }
  return out;
}

Result<FontMetrics> builtin_metrics(const BuiltinFont& font, const FontSpec& spec) {
  VELDRANE_TRY(pick, pick_builtin_size(font, spec.size_px));
  const BuiltinSize& size = *pick.size;
  const auto k = static_cast<std::int32_t>(pick.scale);
  const auto ascent = static_cast<std::int32_t>(size.ascent);
  // Descent is the part of the line height below the ascent, e.g. height 12 with ascent 10 gives
  // 2.
  const auto descent = static_cast<std::int32_t>(size.height) - ascent;
  FontMetrics m;
  m.family = std::string(kBuiltinFamily);
  m.ascent = ascent * k;
  m.descent = descent * k;
  m.line_height = static_cast<std::int32_t>(size.height) * k;
  m.cell_width = static_cast<std::int32_t>(size.width) * k;
  m.monospace = true;
  m.raster = true;
  m.synthetic_bold = spec.bold;
  // Half the design descent, at least one pixel, times the scale: descent 2 at k=2 puts the
  // underline 2 pixels below the baseline, 2 pixels thick.
  m.underline_position = k * std::max(1, descent / 2);
  m.underline_thickness = k;
  return m;
}

}  // namespace veldrane
