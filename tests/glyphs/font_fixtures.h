#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "glyphs/font_catalogue.h"

namespace veldrane::testing {

// A Windows FNT (version 3) raster font, small enough to describe in a test.
struct FntDescription {
  std::string family = "Test Raster";
  std::uint16_t points = 12;
  std::uint16_t resolution = 96;  // vertical and horizontal dots per inch
  std::uint16_t pixel_height = 16;
  std::uint16_t ascent = 12;
  std::uint16_t external_leading = 0;
  std::uint16_t cell_width = 8;  // every glyph has this width (at most 8)
  std::uint8_t charset = 0;
  std::uint8_t first_char = 0x20;
  std::uint8_t last_char = 0xFF;
  std::uint8_t default_char = '?' - 0x20;  // relative to first_char, as the format has it
  bool fixed_pitch = true;
};

// Every glyph's first row holds its own byte value, most significant bit leftmost, so a test
// can tell which byte of the font was drawn; the rest of the cell is a full-width bar.
std::vector<std::uint8_t> build_fnt(const FntDescription& font);

// A Windows 3.x font resource file (NE executable) holding the given FNT resources in order.
std::vector<std::uint8_t> build_fon(const std::vector<std::vector<std::uint8_t>>& fonts);

// The byte-value row that build_fnt draws for `byte`, as coverage (0 or 255 per pixel).
std::vector<std::uint8_t> fnt_marker_row(std::uint8_t byte, std::uint16_t width);

// An sfnt font with one extra table added (or replaced).
std::vector<std::uint8_t> with_sfnt_table(const std::vector<std::uint8_t>& font, const char tag[4],
                                          const std::vector<std::uint8_t>& table);

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A fresh, empty folder under the system's temporary folder, removed when it goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A catalogue of one user font folder and nothing of the system's.
inline CatalogueOptions user_fonts_only(std::filesystem::path dir) {
  return CatalogueOptions{{std::move(dir)}, false, {}};
}

// The checked-in fixtures folder.
std::filesystem::path fixtures_dir();

}  // namespace veldrane::testing
