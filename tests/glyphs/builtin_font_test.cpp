/*
 * Tests the built-in bitmap font. parse_builtin_font turns the text resource into sizes made of
 * per-character row bitmaps, and pick_builtin_size chooses a size and a whole-number scale for a
 * requested pixel height. builtin_metrics and builtin_glyph derive line metrics and coverage from
 * that choice. shipped() parses the bundled resource once and dereferences the result, so every
 * test relies on the shipped resource parsing successfully.
 */
#include "glyphs/builtin_font.h"

#include <gtest/gtest.h>

#include <set>

namespace veldrane {
namespace {

// The function-local static is parsed on first use only and then shared by all tests.
const BuiltinFont& shipped() {
  static const BuiltinFont font = *parse_builtin_font(builtin_font_resource());
  return font;
}

// The repertoire every size must cover.
std::set<char32_t> repertoire() {
  // Collects the code points that each shipped size must contain: several inclusive ranges plus a
  // list of single characters, 210 in all.
  std::set<char32_t> out;
  auto range = [&](char32_t a, char32_t b) {
    for (char32_t c = a; c <= b; ++c) out.insert(c);
  };
  range(0x20, 0x7E), range(0xA1, 0xAC), range(0xAE, 0xBB), range(0xBF, 0xFF);
  for (char32_t c : {0x131,  0x160,  0x161,  0x178,  0x17D,  0x17E,  0x192,  0x2C6,
                     0x2DC,  0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D,
                     0x201E, 0x2020, 0x2021, 0x2022, 0x2026, 0x2039, 0x203A, 0x20AC}) {
    out.insert(c);
  }
  return out;
}

TEST(BuiltinFont, ShippedResourceHasThreeSizesOfTheWholeRepertoire) {
  const auto& font = shipped();
  ASSERT_EQ(font.sizes.size(), 3u);
  // Each row gives the width, height and ascent of one size, in resource order.
  const std::uint32_t expected[3][3] = {{8, 13, 11}, {9, 16, 13}, {12, 20, 16}};
  const auto chars = repertoire();
  ASSERT_EQ(chars.size(), 210u);
  for (int i = 0; i < 3; ++i) {
    const auto& size = font.sizes[static_cast<std::size_t>(i)];
    EXPECT_EQ(size.width, expected[i][0]);
    EXPECT_EQ(size.height, expected[i][1]);
    EXPECT_EQ(size.ascent, expected[i][2]);
    EXPECT_EQ(size.glyphs.size(), 210u);
    for (char32_t c : chars) EXPECT_TRUE(size.glyphs.count(c)) << std::hex << +c;
  }
  EXPECT_TRUE(builtin_font_resource().starts_with("# "));
  // The resource uses CR LF line ends, as the searched size header line shows.
  EXPECT_NE(builtin_font_resource().find("\r\n! 10 8 13 11\r\n"), std::string_view::npos);
}

TEST(BuiltinFont, PickPrefersNearestHeightThenSmallerScaleThenEarlierSize) {
  struct Case {
    std::uint32_t size_px, width, scale;
  };
  // Worked cases: 27 px picks the 13-high size at scale 2 (26, off by 1) over 32 or 20. A height
  // of 6, or 0, falls to the smallest size at scale 1. 200 px ends at the tallest size at scale 8,
  // although 13 at scale 15 would land nearer, so the scale tops out at 8. The largest 32-bit
  // request takes the same path without overflow.
  const Case cases[] = {{13, 8, 1}, {16, 9, 1}, {20, 12, 1},  {27, 8, 2}, {32, 9, 2},
                        {6, 8, 1},  {26, 8, 2}, {200, 12, 8}, {0, 8, 1},  {4294967295u, 12, 8}};
  for (const auto& c : cases) {
    auto pick = pick_builtin_size(shipped(), c.size_px);
    ASSERT_TRUE(pick.ok());
    EXPECT_EQ(pick->size->width, c.width) << c.size_px;
    EXPECT_EQ(pick->scale, c.scale) << c.size_px;
  }
}

TEST(BuiltinFont, MetricsFollowTheScaledCell) {
  struct Case {
    std::uint32_t size_px;
    bool bold;
    FontMetrics want;
  };
  // For 26 px bold, the 8x13 size at scale 2 gives ascent 11*2=22, descent 26-22=4 and cell width
  // 16, with bold synthesized. For 20 px, the 12x20 size gives ascent 16 and descent 4.
  const Case cases[] = {
      {16, false, {"Veldrane Mono", 13, 3, 16, 9, true, true, false, 1, 1}},
      {26, true, {"Veldrane Mono", 22, 4, 26, 16, true, true, true, 2, 2}},
      {20, false, {"Veldrane Mono", 16, 4, 20, 12, true, true, false, 2, 1}},
  };
  for (const auto& c : cases) {
    // The family is written in upper case yet matches the built-in family.
    FontSpec spec{"VELDRANE MONO", c.size_px, c.bold, true, Antialias::Lcd};
    auto m = builtin_metrics(shipped(), spec);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->family, c.want.family);
    EXPECT_EQ(m->ascent, c.want.ascent) << c.size_px;
    EXPECT_EQ(m->descent, c.want.descent) << c.size_px;
    EXPECT_EQ(m->line_height, c.want.line_height) << c.size_px;
    EXPECT_EQ(m->cell_width, c.want.cell_width) << c.size_px;
    EXPECT_TRUE(m->monospace && m->raster);
    EXPECT_EQ(m->synthetic_bold, c.want.synthetic_bold);
    EXPECT_EQ(m->underline_position, c.want.underline_position) << c.size_px;
    EXPECT_EQ(m->underline_thickness, c.want.underline_thickness) << c.size_px;
  }
}

TEST(BuiltinFont, GlyphsAreEnlargedByWholeBlocks) {
  // 13 px is the 8x13 size at scale 1; 26 px is the same size at scale 2.
  auto one = *builtin_glyph(shipped(), U'A', 13);
  auto two = *builtin_glyph(shipped(), U'A', 26);
  EXPECT_EQ(one.width, 8u);
  EXPECT_EQ(one.height, 13u);
  EXPECT_EQ(one.top, 11);
  EXPECT_EQ(one.advance, 8);
  EXPECT_EQ(one.channels, 1);
  ASSERT_EQ(two.width, 16u);
  ASSERT_EQ(two.height, 26u);
  EXPECT_EQ(two.top, 22);
  // Each scaled pixel equals the source pixel at (x/2, y/2), so every source pixel becomes a 2x2
  // block.
  for (std::uint32_t y = 0; y < two.height; ++y) {
    for (std::uint32_t x = 0; x < two.width; ++x) {
      EXPECT_EQ(two.coverage[y * 16 + x], one.coverage[(y / 2) * 8 + x / 2]) << x << "," << y;
    }
  }
  int inked = 0;
  // Coverage is only fully off or fully on, and the glyph has some ink.
  for (auto v : one.coverage) {
    EXPECT_TRUE(v == 0 || v == 255);
    inked += v == 255;
  }
  EXPECT_GT(inked, 10);
}

TEST(BuiltinFont, CharactersOutsideTheRepertoireDrawAsQuestionMark) {
  auto question = *builtin_glyph(shipped(), U'?', 16);
  // Characters outside the font keep their own code in ch but get the question mark's coverage;
  // 0xA0 lies just below the first range of the repertoire.
  for (char32_t c : {U'ł', U'☺', char32_t{0xA0}, char32_t{0x10FFFF}}) {
    auto g = *builtin_glyph(shipped(), c, 16);
    EXPECT_EQ(g.ch, static_cast<std::uint32_t>(c));
    EXPECT_EQ(g.coverage, question.coverage);
  }
  // 32 px picks the 9x16 size at scale 2: advance 9*2=18, with 18*32 empty coverage values.
  auto space = *builtin_glyph(shipped(), U' ', 32);
  EXPECT_EQ(space.advance, 18);
  EXPECT_EQ(space.coverage, std::vector<std::uint8_t>(18 * 32, 0));
}

TEST(BuiltinFont, ParserReadsBlocksAsWritten) {
  // Bare LF and CR LF both end lines; "@", "#", "!" and the space are glyphs inside a block;
  // a row line is taken as it comes even when it looks like a comment; a redefinition wins;
  // rows missing at the end stay empty.
  const std::string text =
      "# comment\r\n"
      "\r\n"
      "! 10 3 3 2 99\r\n"
      "@@# !\n"
      "#.. .#. ..# ###\r\n"
      "# comment-looking row\r\n"
      "### ... ... ...\r\n"
      "ignored line\r\n"
      "@@\r\n"
      "..#\r\n";
  // Each row line holds one space-separated group per glyph of the block, with the leftmost cell
  // as the highest bit, so the first row gives '#' the group ".#.", which is 0b010.
  auto font = parse_builtin_font(text);
  ASSERT_TRUE(font.ok()) << font.error().message;
  ASSERT_EQ(font->sizes.size(), 1u);
  const auto& g = font->sizes[0].glyphs;
  EXPECT_EQ(g.at(U'#'), (std::vector<std::uint16_t>{0b010, 0b000, 0b000}));
  EXPECT_EQ(g.at(U' '), (std::vector<std::uint16_t>{0b001, 0b000, 0b000}));
  EXPECT_EQ(g.at(U'!'), (std::vector<std::uint16_t>{0b111, 0b000, 0b000}));
  // "@" was redefined by the second block, which ran out of rows after one.
  EXPECT_EQ(g.at(U'@'), (std::vector<std::uint16_t>{0b001, 0b000, 0b000}));
}

TEST(BuiltinFont, BrokenResourcesAreRejected) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // A size header needs exactly four numbers separated by single spaces and a width of at most 16,
  // which fits the 16-bit rows; a glyph block before any header is refused.
  const Case cases[] = {
      {"too few numbers", "! 10 8 13\r\n", "size header"},
      {"not a number", "! 10 8 x 11\r\n", "size header"},
      {"double space", "! 10  8 13 11\r\n", "size header"},
      {"too wide", "! 10 17 13 11\r\n", "size header"},
      {"block first", "@abc\r\n! 10 8 13 11\r\n", "size header before glyphs"},
  };
  for (const auto& c : cases) {
    auto font = parse_builtin_font(c.text);
    ASSERT_FALSE(font.ok()) << c.name;
    EXPECT_EQ(font.error().message, c.error) << c.name;
  }
  // A resource holding only comments parses to a font with no sizes, and asking it for a glyph
  // fails.
  auto empty = parse_builtin_font("# nothing\r\n");
  ASSERT_TRUE(empty.ok());
  auto glyph = builtin_glyph(*empty, U'a', 16);
  ASSERT_FALSE(glyph.ok());
  EXPECT_EQ(glyph.error().message, "font has sizes");
}

}  // namespace
}  // namespace veldrane
