/*
 * Tests serve_rasterize, serve_metrics and vdmx_extents directly against FontCatalogue objects,
 * with no command layer in between. RasterFonts writes three generated FNT fonts into one
 * temporary folder and builds one catalogue for the whole suite. Each glyph's first row encodes
 * the font byte that was drawn, so comparing it with fnt_marker_row shows which byte a character
 * mapped to. ScalableFonts builds a catalogue from default options and uses fonts such as DejaVu
 * Sans Mono and Liberation Sans. The Vdmx tests build VDMX tables byte by byte, parse them on
 * their own, and add one to a copy of Liberation Sans to show it overrides OS/2.
 */
#include "glyphs/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "glyphs/font_catalogue.h"
#include "glyphs/font_requests.h"
#include "tests/glyphs/font_fixtures.h"

namespace veldrane {
namespace {

using testing::build_fnt;
using testing::fnt_marker_row;
using testing::FntDescription;
using testing::TempDir;
using testing::write_file;

namespace fs = std::filesystem;

// The VDMX precedence test copies this exact file, whose OS/2 values its expectations are computed
// from.
constexpr const char* kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The first width × channels bytes of coverage form the top row, which build_fnt fills with the
// glyph's own byte value.
std::vector<std::uint8_t> first_row(const GlyphBitmap& g) {
  return {g.coverage.begin(), g.coverage.begin() + g.width * g.channels};
}

// Raster fixtures: an ANSI and an OEM font, and one that stops at "~".
class RasterFonts : public ::testing::Test {
 protected:
  // Built once per suite and held through static raw pointers, since the tests only read them. The
  // fonts must be on disk before FontCatalogue::build scans the folder.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    FntDescription ansi;
    ansi.family = "Ansi Test";
    ansi.external_leading = 2;
    write_file(dir_->path() / "ansi.fnt", build_fnt(ansi));
    FntDescription oem = ansi;
    oem.family = "Oem Test";
    // Charset 255 with first_char 0 makes the OEM font cover every byte value. Its default_char is
    // '?' itself because the field counts from first_char, which is 0 here.
    oem.charset = 255;
    oem.first_char = 0;
    oem.default_char = '?';
    write_file(dir_->path() / "oem.fnt", build_fnt(oem));
    FntDescription ascii = ansi;
    ascii.family = "Ascii Only";
    ascii.last_char = 0x7E;
    write_file(dir_->path() / "ascii.fnt", build_fnt(ascii));
    // release() takes the catalogue out of its unique_ptr, so TearDownTestSuite deletes it, before
    // the folder it came from.
    catalogue_ = FontCatalogue::build(testing::user_fonts_only(dir_->path()))->release();
  }
  static void TearDownTestSuite() {
    delete catalogue_;
    delete dir_;
  }
  // Rasterizes one character in gray at 16 px with both flags false, and expects exactly one glyph
  // back.
  static GlyphBitmap one(const char* family, const char* utf8) {
    auto g = serve_rasterize(*catalogue_, {family, 16, false, false, Antialias::Gray}, utf8);
    EXPECT_TRUE(g.ok());
    EXPECT_EQ(g->size(), 1u);
    return g->front();
  }
  static inline TempDir* dir_ = nullptr;
  static inline FontCatalogue* catalogue_ = nullptr;
};

// Each case pairs a character with the font byte its charset should select. Characters the charset
// lacks, or bytes outside the font's range, fall back to '?'. Width 8 and height 16 come straight
// from the FNT cell.
TEST_F(RasterFonts, CharactersMapThroughTheFontsCharset) {
  struct Case {
    const char* name;
    const char* family;
    const char* text;
    std::uint32_t ch;
    std::uint8_t byte;  // the font byte expected to be drawn
  };
  const Case cases[] = {
      {"OEM shade", "Oem Test", "░", 0x2591, 176},
      {"OEM e acute", "Oem Test", "é", 0xE9, 0x82},
      {"OEM euro is missing", "Oem Test", "€", 0x20AC, '?'},
      {"ANSI euro", "Ansi Test", "€", 0x20AC, 0x80},
      {"ANSI e acute", "Ansi Test", "é", 0xE9, 0xE9},
      {"ANSI shade is missing", "Ansi Test", "░", 0x2591, '?'},
      {"out of the font's range", "Ascii Only", "é", 233, '?'},
      {"ASCII", "Ascii Only", "a", 'a', 'a'},
  };
  for (const auto& c : cases) {
    auto g = one(c.family, c.text);
    EXPECT_EQ(g.ch, c.ch) << c.name;
    EXPECT_EQ(g.width, 8u) << c.name;
    EXPECT_EQ(g.height, 16u) << c.name;
    EXPECT_EQ(first_row(g), fnt_marker_row(c.byte, 8)) << c.name;
  }
}

// Raster metrics ignore the requested 40 px. Ascent 12 with pixel height 16 gives descent 4, and
// external leading 2 raises the line height to 18. The lower-case family still finds "Ansi Test",
// and the third spec field set true shows up as synthetic_bold.
TEST_F(RasterFonts, MetricsComeFromTheHeader) {
  auto m = serve_metrics(*catalogue_, {"ansi test", 40, true, false, Antialias::Lcd});
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->family, "Ansi Test");
  EXPECT_EQ(m->ascent, 12);
  EXPECT_EQ(m->descent, 4);
  EXPECT_EQ(m->line_height, 18);
  EXPECT_EQ(m->cell_width, 8);
  EXPECT_EQ(m->underline_position, 2);
  EXPECT_EQ(m->underline_thickness, 1);
  EXPECT_TRUE(m->raster && m->monospace && m->synthetic_bold);
}

// Repeated characters give repeated equal glyphs, and empty text gives an empty list rather than
// an error.
TEST_F(RasterFonts, RepeatsAndEmptyText) {
  auto two = serve_rasterize(*catalogue_, {"Ansi Test", 16}, "aa");
  ASSERT_TRUE(two.ok());
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0], (*two)[1]);
  EXPECT_EQ((*two)[0].ch, 97u);
  auto none = serve_rasterize(*catalogue_, {"Ansi Test", 16}, "");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

class ScalableFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { catalogue_ = FontCatalogue::build({})->release(); }
  static void TearDownTestSuite() { delete catalogue_; }
  static inline FontCatalogue* catalogue_ = nullptr;
};

// For each mode, the first glyph ("M") must have 1 channel, or 3 for LCD, and width × height ×
// channels coverage bytes. Only Off gives pure 0/255 coverage. The space, the third glyph, must be
// blank yet advance as far as M.
TEST_F(ScalableFonts, AntialiasModesGiveTheirBitmapFormats) {
  for (auto mode : {Antialias::Off, Antialias::Gray, Antialias::Lcd}) {
    auto glyphs = serve_rasterize(*catalogue_, {"DejaVu Sans Mono", 16, false, false, mode}, "M@ ");
    ASSERT_TRUE(glyphs.ok()) << glyphs.error().message;
    const auto& m = (*glyphs)[0];
    EXPECT_EQ(m.channels, mode == Antialias::Lcd ? 3 : 1);
    EXPECT_EQ(m.coverage.size(), std::size_t{m.width} * m.height * m.channels);
    EXPECT_GT(m.width, 4u);
    EXPECT_LT(m.width, 12u) << "LCD widths count pixels, not subpixels";
    const bool binary = std::all_of(m.coverage.begin(), m.coverage.end(),
                                    [](auto v) { return v == 0 || v == 255; });
    EXPECT_EQ(binary, mode == Antialias::Off);
    const auto& space = (*glyphs)[2];
    EXPECT_TRUE(
        std::all_of(space.coverage.begin(), space.coverage.end(), [](auto v) { return v == 0; }));
    EXPECT_EQ(space.advance, m.advance);
  }
}

// The same face is asked for at 16, 30 and 16 again; the second 16 px glyph must equal the first,
// so rendering at 30 px leaves nothing behind. At 30 px, cell_width must equal the drawn glyph's
// advance.
TEST_F(ScalableFonts, OneFaceServesEverySizeInTurn) {
  auto at = [&](std::uint32_t size) {
    auto g = serve_rasterize(*catalogue_, {"DejaVu Sans Mono", size, false, false, Antialias::Gray},
                             "M");
    EXPECT_TRUE(g.ok());
    return g->front();
  };
  const auto small = at(16);
  const auto large = at(30);
  EXPECT_GT(large.height, small.height);
  EXPECT_EQ(at(16), small);
  auto metrics =
      serve_metrics(*catalogue_, {"DejaVu Sans Mono", 30, false, false, Antialias::Gray});
  ASSERT_TRUE(metrics.ok());
  EXPECT_EQ(metrics->cell_width, large.advance);
}

// At 16 px, OS/2 gives 1854 × 16 / 2048 ≈ 14.48, rounded to 14, and 434 × 16 / 2048 ≈ 3.39,
// rounded to 3, so the line height is 17.
TEST_F(ScalableFonts, OsTwoWindowsMetricsGiveAscentAndDescent) {
  // Liberation Sans: 2048 units per em, usWinAscent 1854, usWinDescent 434, no VDMX.
  auto m = serve_metrics(*catalogue_, {"Liberation Sans", 16});
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->family, "Liberation Sans");
  EXPECT_EQ(m->ascent, 14);
  EXPECT_EQ(m->descent, 3);
  EXPECT_EQ(m->line_height, 17);
  EXPECT_FALSE(m->raster);
  EXPECT_FALSE(m->monospace);
  EXPECT_GE(m->underline_position, 1);
  EXPECT_GE(m->underline_thickness, 1);
}

// Fixedsys output does not depend on the antialias mode: LCD and Off give equal single-channel
// glyphs and the same cell width.
TEST_F(ScalableFonts, FixedsysIsAlwaysMeasuredAndDrawnWithoutAntialias) {
  FontSpec lcd{"Fixedsys Excelsior 3.01", 16, false, false, Antialias::Lcd};
  FontSpec off = lcd;
  off.antialias = Antialias::Off;
  auto a = serve_rasterize(*catalogue_, lcd, "Wg");
  auto b = serve_rasterize(*catalogue_, off, "Wg");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ((*a)[0].channels, 1);
  auto ma = serve_metrics(*catalogue_, lcd);
  auto mb = serve_metrics(*catalogue_, off);
  ASSERT_TRUE(ma.ok() && mb.ok());
  EXPECT_EQ(ma->cell_width, mb->cell_width);
}

// Sizes above 1024 px are refused with a message naming the limit, while size 0 is still accepted.
TEST_F(ScalableFonts, AbsurdSizesFailInsteadOfExhaustingMemory) {
  auto m = serve_metrics(*catalogue_, {"DejaVu Sans Mono", 100000});
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().message, "font size too large: 100000 pixels (at most 1024)");
  EXPECT_TRUE(serve_metrics(*catalogue_, {"DejaVu Sans Mono", 0}).ok());
}

// A VDMX table with one ratio record (1:1) and one group of entries.
std::vector<std::uint8_t> vdmx(std::uint8_t x, std::uint8_t y0, std::uint8_t y1,
                               std::vector<std::array<int, 3>> entries, int num_ratios = 1) {
  // The header is version 1, one record, then the ratio count, each a big-endian 16-bit value.
  std::vector<std::uint8_t> t = {0, 1, 0, 1, 0, static_cast<std::uint8_t>(num_ratios)};
  // Each ratio record is charset 1 followed by the x ratio and the y range.
  for (int i = 0; i < num_ratios; ++i) t.insert(t.end(), {1, x, y0, y1});
  // The group follows the array of 16-bit offsets, one per ratio. With one ratio, the group starts
  // at 6 + 4 + 2 = 12.
  const std::size_t group = t.size() + 2 * static_cast<std::size_t>(num_ratios);
  for (int i = 0; i < num_ratios; ++i) {
    t.insert(t.end(), {static_cast<std::uint8_t>(group >> 8), static_cast<std::uint8_t>(group)});
  }
  // The group header holds the entry count and the size range 8 to 40. Each entry is height, yMax
  // and yMin as big-endian 16-bit values, so yMin -4 is stored as 0xFF 0xFC.
  t.insert(t.end(), {0, static_cast<std::uint8_t>(entries.size()), 8, 40});
  for (auto [h, max, min] : entries) {
    for (int v : {h, max, min}) {
      t.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
      t.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
  }
  return t;
}

// vdmx_extents returns yMax and the negated yMin of the entry whose height equals the requested
// pixel size; for example, {16, 15, -4} gives {15, 4}. An all-zero ratio or one covering 1:1 is
// used. A ratio that does not match, a missing height or any table too short gives none.
TEST(Vdmx, EntriesForTheRequestedHeight) {
  using Ext = std::optional<std::pair<std::int32_t, std::int32_t>>;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> table;
    std::uint32_t size_px;
    Ext want;
  };
  // Dropping the last byte cuts the only entry's yMin short.
  auto truncated = vdmx(0, 0, 0, {{16, 15, -4}});
  truncated.pop_back();
  const Case cases[] = {
      {"all-zero ratio", vdmx(0, 0, 0, {{15, 14, -3}, {16, 15, -4}}), 16, Ext{{15, 4}}},
      {"ratio covers 1:1", vdmx(1, 1, 1, {{16, 13, -2}}), 16, Ext{{13, 2}}},
      {"no entry for the height", vdmx(0, 0, 0, {{15, 14, -3}}), 16, std::nullopt},
      {"ratio for other pixels", vdmx(2, 1, 1, {{16, 13, -2}}), 16, std::nullopt},
      {"entry cut short", truncated, 16, std::nullopt},
      {"too short", {0, 1, 0}, 16, std::nullopt},
      {"ratios past the end", vdmx(0, 0, 0, {}, 0), 16, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vdmx_extents(c.table, c.size_px), c.want) << c.name;
}

// At 16 px the added VDMX entry gives ascent 12 and descent 5, still a line height of 17. The
// table has no entry for 32 px, so at that size OS/2 supplies the values again.
TEST(Vdmx, TakesPrecedenceOverOsTwo) {
  TempDir user;
  auto font = testing::read_file(kLiberationSans);
  // OS/2 would give 14 and 3 at 16 pixels.
  write_file(user.path() / "vdmx.ttf",
             testing::with_sfnt_table(font, "VDMX", vdmx(0, 0, 0, {{16, 12, -5}})));
  // The user folder holds only the modified copy and no system fonts, so "Liberation Sans"
  // resolves to the font carrying the VDMX table.
  auto catalogue = FontCatalogue::build(testing::user_fonts_only(user.path())).value();
  auto at16 = serve_metrics(*catalogue, {"Liberation Sans", 16});
  ASSERT_TRUE(at16.ok()) << at16.error().message;
  EXPECT_EQ(at16->ascent, 12);
  EXPECT_EQ(at16->descent, 5);
  EXPECT_EQ(at16->line_height, 17);
  auto at32 = serve_metrics(*catalogue, {"Liberation Sans", 32});
  ASSERT_TRUE(at32.ok());
  EXPECT_EQ(at32->ascent, 29);  // round(1854 * 32 / 2048) from OS/2
  EXPECT_EQ(at32->descent, 7);
}

}  // namespace
}  // namespace veldrane
