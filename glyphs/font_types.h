#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// How coverage is produced: 1-bit, 8-bit gray or horizontal RGB subpixels.
enum class Antialias { Off, Gray, Lcd };

// A font request from the user interface.
struct FontSpec {
  std::string family;
  std::uint32_t size_px = 0;  // wanted line height in device pixels
  bool bold = false;
  bool italic = false;
  Antialias antialias = Antialias::Off;
};

// Whole-pixel cell metrics of a font at one pixel size.
struct FontMetrics {
  std::string family;  // the family actually used, after fallback
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  std::int32_t line_height = 0;
  std::int32_t cell_width = 0;
  bool monospace = false;
  bool raster = false;
  bool synthetic_bold = false;  // the view emboldens by drawing twice
  std::int32_t underline_position = 0;
  std::int32_t underline_thickness = 0;
};

// Coverage of one character: `width` x `height` x `channels` bytes, rows top to bottom.
struct GlyphBitmap {
  std::uint32_t ch = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;  // baseline up to the first row
  std::int32_t advance = 0;
  std::uint8_t channels = 1;
  std::vector<std::uint8_t> coverage;

  bool operator==(const GlyphBitmap&) const = default;
};

// One entry of the families listing; `sizes` only for pixel fonts.
struct FontFamily {
  std::string name;
  bool monospace = false;
  std::optional<std::vector<std::uint32_t>> sizes;

  bool operator==(const FontFamily&) const = default;
};

inline constexpr std::string_view kBuiltinFamily = "Veldrane Mono";
inline constexpr std::string_view kFixedsysFamily = "Fixedsys Excelsior 3.01";

std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The built-in bitmap font answers every request for its name, in any ASCII case.
inline bool is_builtin_family(std::string_view family) {
  return equals_ignoring_ascii_case(family, kBuiltinFamily);
}

// Fixedsys Excelsior is a pixel design: it is always rendered and measured without antialiasing.
Antialias effective_antialias(const FontSpec& spec);

}  // namespace veldrane
