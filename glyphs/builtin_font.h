#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "glyphs/font_types.h"

namespace veldrane {

// One designed size of the built-in font. A row is a 16-bit mask: the leftmost pixel of a
// glyph of width w is bit w-1, the rightmost bit 0.
struct BuiltinSize {
  std::unordered_map<char32_t, std::vector<std::uint16_t>> glyphs;
  std::uint32_t width = 0;   // at most 16
  std::uint32_t height = 0;  // the whole line, descent included
  std::uint32_t ascent = 0;
};

// "Veldrane Mono": designed sizes in resource order. Immutable once parsed.
struct BuiltinFont {
  std::vector<BuiltinSize> sizes;
};

// The resource compiled into the program (UTF-8 text, CR LF lines).
std::string_view builtin_font_resource();

Result<BuiltinFont> parse_builtin_font(std::string_view text);

struct BuiltinPick {
  const BuiltinSize* size;
  std::uint32_t scale;  // 1 to 8
};

// The designed size and whole scale whose height comes nearest to `size_px`.
Result<BuiltinPick> pick_builtin_size(const BuiltinFont& font, std::uint32_t size_px);

// Never fails for a font with sizes; a character outside the repertoire draws as "?".
Result<GlyphBitmap> builtin_glyph(const BuiltinFont& font, char32_t ch, std::uint32_t size_px);
Result<FontMetrics> builtin_metrics(const BuiltinFont& font, const FontSpec& spec);

}  // namespace veldrane
