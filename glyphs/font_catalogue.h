#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "glyphs/builtin_font.h"
#include "glyphs/font_database.h"
#include "glyphs/font_types.h"
#include "glyphs/freetype_handles.h"

namespace veldrane {

// One face of one FON/FNT file.
struct RasterStrike {
  std::string path;
  std::uint64_t face_index = 0;
  std::uint32_t pixel_height = 0;
  std::uint32_t points = 0;
  std::uint32_t resolution = 0;  // vertical dots per inch
  bool fixed = false;
  std::uint8_t charset = 0;  // 0 ANSI or 255 OEM
};

// A Windows bitmap font family and its fixed sizes, in scan order.
struct RasterFamily {
  std::string name;  // as the first file of the family spells it
  std::vector<RasterStrike> strikes;
};

// What a request opens: a scalable face serves every size (size 0), a raster family one strike.
struct FaceKey {
  std::string family;  // exact bytes as requested
  bool bold = false;
  bool italic = false;
  bool antialias_off = false;
  std::uint32_t size = 0;

  auto operator<=>(const FaceKey&) const = default;
};

// An opened face, shared by every request with the same key for the life of the catalogue.
struct FaceEntry {
  std::string family;  // the family actually used
  bool raster = false;
  // Raster faces only: values of the strike's FNT header.
  std::uint8_t charset = 0;
  std::int32_t external_leading = 0;
  std::int32_t ascent = 0;
  std::int32_t pixel_height = 0;
  // Keeps the font data alive for a face opened from memory; declared before `face` so that
  // the face is closed first.
  std::shared_ptr<const std::vector<unsigned char>> font_bytes;
  FtFace face;
  bool monospace = false;
  bool synthetic_bold = false;
  // The pixel size last set on a scalable face. Setting it again would make FreeType reset
  // the size and rerun the font's hinting set-up before the next glyph.
  std::optional<std::uint32_t> pixel_size;
};

struct CatalogueOptions {
  // The user's font folders: scanned for scalable and raster fonts after the system's.
  std::vector<std::filesystem::path> extra_font_dirs;
  // Off in tests that want only their own fixtures.
  bool system_fonts = true;
  // Font files carried inside the program, each loaded from a private copy of its bytes.
  std::vector<std::vector<unsigned char>> memory_fonts;
};

// Every font the player can pick, and the face that serves a request. Built once on the glyph
// thread and used only there.
class FontCatalogue {
 public:
  static Result<std::unique_ptr<FontCatalogue>> build(const CatalogueOptions& options);

  std::vector<FontFamily> families() const;
  // Never called for the built-in family, which needs no face.
  Result<std::shared_ptr<FaceEntry>> resolve(const FontSpec& spec);

  const BuiltinFont& builtin() const { return builtin_; }
  const std::vector<RasterFamily>& raster_families() const { return raster_families_; }
  const FontDatabase& database() const { return database_; }
  // How many faces resolve has opened so far (each cache miss opens one).
  std::size_t faces_opened() const { return faces_opened_; }

 private:
  FontCatalogue(FtLibrary classic, FtLibrary modern);
  void scan_raster_folder(const std::filesystem::path& folder);
  void add_raster_file(const std::string& path);
  Result<FaceEntry> open_raster(const RasterFamily& family, const FontSpec& spec);
  Result<FaceEntry> open_scalable(const FontSpec& spec, bool antialias_off);

  FtLibrary library_a_;  // classic TrueType interpreter: raster fonts and antialias off
  FtLibrary library_b_;  // default properties: gray and LCD
  FontDatabase database_;
  BuiltinFont builtin_;
  std::vector<RasterFamily> raster_families_;
  std::map<FaceKey, std::shared_ptr<FaceEntry>> face_cache_;
  std::size_t faces_opened_ = 0;
};

// Scalable families tried, in order, after the requested one.
inline constexpr const char* kFallbackFamilies[] = {
    "Courier New", "Liberation Mono", "Cousine", "DejaVu Sans Mono", "Menlo", "Consolas",
};

}  // namespace veldrane
