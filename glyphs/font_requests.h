#pragma once

#include <string_view>
#include <vector>

#include "core/result.h"
#include "glyphs/font_catalogue.h"
#include "glyphs/font_types.h"

namespace veldrane {

// The answers of the glyph thread, one per request kind. The built-in family is drawn by the
// built-in font; every other family goes through the catalogue and FreeType.
Result<FontMetrics> serve_metrics(FontCatalogue& catalogue, const FontSpec& spec);

// One bitmap per Unicode scalar value of `chars` (UTF-8), in order, repeats included. A
// character a raster font lacks is drawn as its "?" under the requested code.
Result<std::vector<GlyphBitmap>> serve_rasterize(FontCatalogue& catalogue, const FontSpec& spec,
                                                 std::string_view chars);

}  // namespace veldrane
