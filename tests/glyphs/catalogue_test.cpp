/*
 * Tests FontCatalogue. build scans user folders, and optionally the system fonts and in-memory
 * font data, into raster families made of strikes plus a sorted family listing. resolve maps a
 * FontSpec to a cached face entry, which serve_metrics and serve_rasterize then use to draw.
 * Raster fixtures are generated with build_fnt and build_fon into TempDir folders; the scalable
 * cases depend on fonts installed on the system. Checks cover duplicate strikes, skipped files,
 * listed sizes, fallback families, synthetic bold and how many faces the cache opens.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "glyphs/font_catalogue.h"
#include "glyphs/font_requests.h"
#include "tests/glyphs/font_fixtures.h"

#include FT_WINFONTS_H

namespace veldrane {
namespace {

using testing::build_fnt;
using testing::FntDescription;
using testing::TempDir;
using testing::write_file;

namespace fs = std::filesystem;

// Builds a catalogue from the given user folders, with system fonts on by default and no in-memory
// fonts, and hands back ownership of it.
std::unique_ptr<FontCatalogue> build(std::vector<fs::path> user_dirs, bool system = true) {
  auto catalogue = FontCatalogue::build(CatalogueOptions{std::move(user_dirs), system, {}});
  EXPECT_TRUE(catalogue.ok()) << catalogue.error().message;
  return std::move(*catalogue);
}

// Matches the name exactly and case-sensitively, and returns null when it is absent, so tests can
// assert that a name is not listed.
const FontFamily* find_family(const std::vector<FontFamily>& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](auto& f) { return f.name == name; });
  return it == list.end() ? nullptr : &*it;
}

// Sets the ascent to three quarters of the height, rounded down (16 gives 12); the charset
// defaults to 0.
FntDescription strike(std::string family, std::uint16_t pixel_height, std::uint16_t points,
                      std::uint16_t dpi, std::uint8_t charset = 0) {
  FntDescription d;
  d.family = std::move(family);
  d.pixel_height = pixel_height;
  d.ascent = static_cast<std::uint16_t>(pixel_height * 3 / 4);
  d.points = points;
  d.resolution = dpi;
  d.charset = charset;
  return d;
}

struct FntHeader {
  std::string family;
  FT_WinFNT_HeaderRec header;
};

// Reads what FreeType itself says about a raster fixture, so tests assume nothing about it.
FntHeader read_header(const fs::path& file) {
  // Opens the fixture as a face so expectations come from the header FreeType reads rather than
  // from assumed values.
  auto library = *make_ft_library(true);
  auto face = open_face(library, file.string(), 0);
  EXPECT_TRUE(face.ok());
  FntHeader out{(*face)->family_name, {}};
  // FT_Get_WinFNT_Header returns 0 on success.
  EXPECT_EQ(FT_Get_WinFNT_Header(face->get(), &out.header), 0);
  return out;
}

// The listed result shows what the scan keeps. The suffix is matched without regard to case and by
// the last extension only. A second file with the same family (in any case), height and resolution
// is dropped in favor of the first in name order. Charset 255 is kept and charset 2 is not. The
// nameless ".fnt", the ".fonx" file, the junk file and the font four folders down are all skipped,
// while three folders down is still scanned.
TEST(RasterScan, StrikesAreCollectedByFamilyResolutionAndHeight) {
  TempDir user;
  const fs::path dir = user.path();
  write_file(dir / "a_term.fon.FNT", build_fnt(strike("Term", 16, 12, 96)));
  write_file(dir / "b_term.fnt", build_fnt(strike("TERM", 16, 12, 96)));   // same strike again
  write_file(dir / "c_term.Fon", build_fnt(strike("term", 20, 12, 120)));  // a second strike
  write_file(dir / "d_oem.fnt", build_fnt(strike("Oem Only", 14, 10, 120, 255)));
  write_file(dir / "e_symbol.fnt", build_fnt(strike("Symbolic", 14, 10, 96, 2)));
  write_file(dir / ".fnt", build_fnt(strike("Hidden", 14, 10, 96)));
  write_file(dir / "f.fonx", build_fnt(strike("Long Extension", 14, 10, 96)));
  write_file(dir / "junk.fon", {1, 2, 3, 4});
  write_file(dir / "1/2/3/deep.fnt", build_fnt(strike("Three Down", 14, 10, 96)));
  write_file(dir / "1/2/3/4/deeper.fnt", build_fnt(strike("Four Down", 14, 10, 96)));
  fs::create_directory_symlink(dir / "1", dir / "z_link");

  auto catalogue = build({dir}, false);
  const auto& families = catalogue->raster_families();
  std::vector<std::string> names;
  for (const auto& f : families) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Three Down", "Term", "Oem Only"}));

  // Term keeps its 16 px 96 dpi strike from the first file, then its 20 px 120 dpi strike.
  const auto& term = families[1];
  ASSERT_EQ(term.strikes.size(), 2u);
  EXPECT_EQ(term.strikes[0].path, (dir / "a_term.fon.FNT").string());
  EXPECT_EQ(term.strikes[0].pixel_height, 16u);
  EXPECT_EQ(term.strikes[0].resolution, 96u);
  EXPECT_EQ(term.strikes[1].pixel_height, 20u);
  EXPECT_EQ(term.strikes[1].resolution, 120u);
  EXPECT_TRUE(term.strikes[0].fixed);
  EXPECT_EQ(families[2].strikes[0].charset, 255);
}

// The symbol-charset face at file position 3 is dropped, and the other faces keep their file
// positions as face_index 0, 1 and 2. The listed sizes are their distinct point sizes, sorted.
TEST(RasterScan, EveryFaceOfAFonFileIsAStrike) {
  TempDir user;
  auto hires = strike("Multi", 16, 12, 120);
  // This ascent differs from the 12 that strike() gives, so the ascent check below reveals which
  // 16 px face resolve chose.
  hires.ascent = 13;
  auto symbol = strike("Multi", 20, 15, 96, 2);
  testing::write_file(
      user.path() / "multi.fon",
      testing::build_fon({build_fnt(hires), build_fnt(strike("Multi", 13, 10, 96)),
                          build_fnt(strike("Multi", 16, 12, 96)), build_fnt(symbol)}));
  auto catalogue = build({user.path()}, false);
  ASSERT_EQ(catalogue->raster_families().size(), 1u);
  const auto& strikes = catalogue->raster_families()[0].strikes;
  ASSERT_EQ(strikes.size(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(strikes[i].face_index, i);
  EXPECT_EQ(find_family(catalogue->families(), "Multi")->sizes,
            (std::vector<std::uint32_t>{10, 12}));

  // Two strikes are 16 pixels high: the 96 dpi one wins although the other comes first.
  auto entry = catalogue->resolve({"Multi", 16, false, false, Antialias::Off});
  ASSERT_TRUE(entry.ok()) << entry.error().message;
  EXPECT_EQ((*entry)->face->face_index, 2);
  EXPECT_EQ((*entry)->ascent, 12);
}

// The .fnt file is the one kept, because "6x13.fnt" sorts before "6x13.fon" ('n' before 'o').
TEST(RasterScan, RealFonAndFntFilesAreScannedListedAndRendered) {
  TempDir user;
  for (const char* name : {"6x13.fon", "6x13.fnt"}) {
    fs::copy_file(testing::fixtures_dir() / name, user.path() / name);
  }
  const auto fon = read_header(testing::fixtures_dir() / "6x13.fon");
  const auto fnt = read_header(testing::fixtures_dir() / "6x13.fnt");
  ASSERT_EQ(fon.family, fnt.family);

  auto catalogue = build({user.path()}, false);
  ASSERT_EQ(catalogue->raster_families().size(), 1u);
  const auto& family = catalogue->raster_families()[0];
  EXPECT_EQ(family.name, fon.family);
  // The two files hold the same strike; the first in name order wins.
  ASSERT_EQ(family.strikes.size(), 1u);
  EXPECT_EQ(family.strikes[0].path, (user.path() / "6x13.fnt").string());
  EXPECT_EQ(family.strikes[0].pixel_height, fon.header.pixel_height);
  EXPECT_EQ(family.strikes[0].resolution, fon.header.vertical_resolution);

  const auto listed = catalogue->families();
  const FontFamily* entry = find_family(listed, fon.family);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->sizes.has_value());
  // A raster family lists its nominal point size, not its pixel height.
  EXPECT_EQ(*entry->sizes,
            std::vector<std::uint32_t>{std::uint32_t{fon.header.nominal_point_size}});

  FontSpec spec{fon.family, fon.header.pixel_height, false, false, Antialias::Gray};
  auto metrics = serve_metrics(*catalogue, spec);
  ASSERT_TRUE(metrics.ok()) << metrics.error().message;
  EXPECT_TRUE(metrics->raster);
  EXPECT_EQ(metrics->ascent, fon.header.ascent);
  // Line height is the pixel height plus the external leading.
  EXPECT_EQ(metrics->line_height, fon.header.pixel_height + fon.header.external_leading);
  auto glyphs = serve_rasterize(*catalogue, spec, "A");
  ASSERT_TRUE(glyphs.ok()) << glyphs.error().message;
  const auto& a = (*glyphs)[0];
  EXPECT_EQ(a.height, fon.header.pixel_height);
  EXPECT_EQ(a.top, fon.header.ascent);
  // The glyph advances by the cell width, and its coverage is binary with at least one inked
  // pixel.
  EXPECT_EQ(a.advance, metrics->cell_width);
  EXPECT_TRUE(std::any_of(a.coverage.begin(), a.coverage.end(), [](auto v) { return v == 255; }));
  EXPECT_TRUE(
      std::all_of(a.coverage.begin(), a.coverage.end(), [](auto v) { return v == 0 || v == 255; }));
}

// Covers the built-in and listed families, name clashes, which sizes a raster family lists, and
// the sort order.
TEST(FamiliesListing, BuiltinFixedsysRasterAndScalableFamilies) {
  TempDir user;
  write_file(user.path() / "liberation.fnt", build_fnt(strike("Liberation Mono", 16, 12, 96)));
  write_file(user.path() / "veldrane.fnt", build_fnt(strike("VELDRANE MONO", 16, 12, 96)));
  write_file(user.path() / "hires.fnt", build_fnt(strike("Hires", 20, 9, 120)));
  write_file(user.path() / "hires2.fnt", build_fnt(strike("Hires", 25, 12, 120)));
  write_file(user.path() / "mixed1.fnt", build_fnt(strike("Mixed", 16, 12, 96)));
  write_file(user.path() / "mixed2.fnt", build_fnt(strike("Mixed", 20, 15, 120)));
  write_file(user.path() / "mixed3.fnt", build_fnt(strike("Mixed", 13, 10, 96)));
  auto catalogue = build({user.path()});
  const auto list = catalogue->families();

  const FontFamily* builtin = find_family(list, "Veldrane Mono");
  ASSERT_NE(builtin, nullptr);
  EXPECT_EQ(*builtin, (FontFamily{"Veldrane Mono", true, std::vector<std::uint32_t>{10, 12, 15}}));
  // The user raster family whose name differs only in case from the built-in one is not listed
  // separately.
  EXPECT_EQ(find_family(list, "VELDRANE MONO"), nullptr);
  // This family is listed with size 12 even when no file for it exists; the Resolve test below
  // shows that requesting it then falls back.
  const FontFamily* fixedsys = find_family(list, "Fixedsys Excelsior 3.01");
  ASSERT_NE(fixedsys, nullptr);
  EXPECT_EQ(*fixedsys,
            (FontFamily{"Fixedsys Excelsior 3.01", true, std::vector<std::uint32_t>{12}}));

  const FontFamily* mono = find_family(list, "Liberation Mono");
  ASSERT_NE(mono, nullptr);
  EXPECT_TRUE(mono->monospace);
  EXPECT_FALSE(mono->sizes.has_value()) << "the scalable family of the same name wins";
  const FontFamily* sans = find_family(list, "DejaVu Sans");
  ASSERT_NE(sans, nullptr);
  EXPECT_FALSE(sans->monospace);
  // Hires, with only 120 dpi strikes, lists both of their point sizes. Mixed lists only the points
  // of its 96 dpi strikes, so the 15 of its 120 dpi strike is not listed.
  EXPECT_EQ(find_family(list, "Hires")->sizes, (std::vector<std::uint32_t>{9, 12}));
  EXPECT_EQ(find_family(list, "Mixed")->sizes, (std::vector<std::uint32_t>{10, 12}));

  // The listing is sorted by ASCII-lowercased name.
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) {
    return ascii_lower(a.name) < ascii_lower(b.name);
  }));
  // A request for the raster family's name still gets the raster font.
  auto entry = catalogue->resolve(FontSpec{"liberation mono", 16, false, false, Antialias::Gray});
  ASSERT_TRUE(entry.ok());
  EXPECT_TRUE((*entry)->raster);
  EXPECT_EQ((*entry)->family, "Liberation Mono");
}

// A missing family and a family that is not installed both fall back to a monospaced scalable
// family, without synthetic bold. Bold is synthesized only for a family that has no bold face.
TEST(Resolve, MissingFamiliesFallBackAndBoldIsSyntheticOnlyWithoutABoldFace) {
  auto catalogue = build({});
  struct Case {
    const char* name;
    FontSpec spec;
    std::string family;
    bool synthetic_bold;
    bool monospace;
  };
  const Case cases[] = {
      {"missing family, bold",
       {"No Such Family", 16, true, false, Antialias::Off},
       "Liberation Mono",
       false,
       true},
      {"fixedsys not installed",
       {"fixedsys excelsior 3.01", 16, false, false, Antialias::Lcd},
       "Liberation Mono",
       false,
       true},
      {"family without bold",
       {"DejaVu Sans Light", 16, true, false, Antialias::Gray},
       "DejaVu Sans Light",
       true,
       false},
      {"family with bold",
       {"DejaVu Sans Mono", 16, true, true, Antialias::Gray},
       "DejaVu Sans Mono",
       false,
       true},
  };
  for (const auto& c : cases) {
    auto entry = catalogue->resolve(c.spec);
    ASSERT_TRUE(entry.ok()) << c.name << ": " << entry.error().message;
    EXPECT_EQ((*entry)->family, c.family) << c.name;
    EXPECT_FALSE((*entry)->raster) << c.name;
    EXPECT_EQ((*entry)->synthetic_bold, c.synthetic_bold) << c.name;
    EXPECT_EQ((*entry)->monospace, c.monospace) << c.name;
  }
  // An italic request on a family with an oblique face resolves to that face.
  auto italic = catalogue->resolve({"DejaVu Sans Mono", 16, false, true, Antialias::Gray});
  ASSERT_TRUE(italic.ok());
  EXPECT_NE(std::string((*italic)->face->style_name).find("Oblique"), std::string::npos);
}

// Off and gray get different entries with different FT_Library objects. Gray and LCD at another
// size share one scalable entry, and repeating the off request returns its cached entry, so only
// two faces are ever opened.
TEST(Resolve, EachAntialiasChoiceOpensItsOwnFaceOnceAndScalableSizesShareIt) {
  auto catalogue = build({});
  FontSpec off{"DejaVu Sans Mono", 16, false, false, Antialias::Off};
  FontSpec gray = off;
  gray.antialias = Antialias::Gray;
  FontSpec lcd_other_size = gray;
  lcd_other_size.antialias = Antialias::Lcd;
  lcd_other_size.size_px = 30;

  auto a = catalogue->resolve(off);
  auto b = catalogue->resolve(gray);
  auto c = catalogue->resolve(lcd_other_size);
  auto d = catalogue->resolve(off);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok() && d.ok());
  EXPECT_NE(a->get(), b->get());
  EXPECT_EQ(b->get(), c->get());
  EXPECT_EQ(a->get(), d->get());
  EXPECT_NE((*a)->face->glyph->library, (*b)->face->glyph->library);
  EXPECT_EQ(catalogue->faces_opened(), 2u);
}

TEST(Resolve, RasterRequestsPickTheNearestStrikePreferring96Dpi) {
  TempDir user;
  write_file(user.path() / "a.fnt", build_fnt(strike("Pick", 14, 10, 120)));
  write_file(user.path() / "b.fnt", build_fnt(strike("Pick", 18, 12, 96)));
  write_file(user.path() / "c.fnt", build_fnt(strike("Pick", 22, 15, 120)));
  auto catalogue = build({user.path()}, false);
  struct Case {
    std::uint32_t size_px;
    std::int32_t pixel_height;
  };
  // Worked picks: 16 lies 2 from both 14 and 18 and takes 18, the 96 dpi strike; 20 lies 2 from
  // both 18 and 22 and takes 18 for the same reason; 13 takes 14; 21 and 99 take 22.
  for (const auto& c : {Case{13, 14}, Case{16, 18}, Case{20, 18}, Case{21, 22}, Case{99, 22}}) {
    auto entry = catalogue->resolve({"PICK", c.size_px, false, false, Antialias::Gray});
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ((*entry)->pixel_height, c.pixel_height) << c.size_px;
  }
  // Five requests open five faces although only three strikes are picked, so the raster cache key
  // includes the requested size.
  EXPECT_EQ(catalogue->faces_opened(), 5u) << "raster faces are cached per size";
}

// With an empty user folder and no system fonts, resolve fails with a fixed message and opens no
// face. A scalable font in a subfolder is found and listed, but because it is not monospaced it
// serves only its own name and never as the fallback.
TEST(Resolve, UserFolderFontsAreUsedAndNothingUsableIsAFailure) {
  TempDir user;
  auto catalogue = build({user.path()}, false);
  auto none = catalogue->resolve({"DejaVu Sans", 16, false, false, Antialias::Off});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "no usable font installed");
  EXPECT_EQ(catalogue->faces_opened(), 0u);

  fs::create_directories(user.path() / "sub");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", user.path() / "sub/x.ttf");
  auto with_font = build({user.path()}, false);
  auto found = with_font->resolve({"No Such Family", 16, false, false, Antialias::Off});
  EXPECT_FALSE(found.ok()) << "DejaVu Sans is no monospace fallback";
  auto exact = with_font->resolve({"DejaVu Sans", 16, false, false, Antialias::Off});
  ASSERT_TRUE(exact.ok()) << exact.error().message;
  EXPECT_EQ((*exact)->family, "DejaVu Sans");
  EXPECT_NE(find_family(with_font->families(), "DejaVu Sans"), nullptr);
}

}  // namespace
}  // namespace veldrane

namespace veldrane {
namespace {

// Font data passed in memory is listed and resolved as monospaced. The resolved entry holds its
// own font_bytes buffer rather than the database's face data, and rendering from it yields an
// inked glyph.
TEST(Resolve, FontsCarriedInMemoryAreOpenedFromPrivateCopies) {
  CatalogueOptions options;
  options.system_fonts = false;
  options.memory_fonts.push_back(
      testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  auto catalogue = FontCatalogue::build(options).value();
  const auto list = catalogue->families();
  const FontFamily* sans = find_family(list, "DejaVu Sans");
  ASSERT_NE(sans, nullptr);
  EXPECT_TRUE(sans->monospace) << "a font carried in memory counts as monospaced";

  auto entry = catalogue->resolve({"DejaVu Sans", 16, false, false, Antialias::Gray});
  ASSERT_TRUE(entry.ok()) << entry.error().message;
  EXPECT_TRUE((*entry)->monospace);
  ASSERT_NE((*entry)->font_bytes, nullptr);
  EXPECT_NE((*entry)->font_bytes, catalogue->database().faces().front().data);
  auto glyphs =
      serve_rasterize(*catalogue, {"DejaVu Sans", 16, false, false, Antialias::Gray}, "W");
  ASSERT_TRUE(glyphs.ok());
  EXPECT_GT(glyphs->front().width, 0u);
}

}  // namespace
}  // namespace veldrane
