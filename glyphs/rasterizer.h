#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/result.h"
#include "glyphs/font_catalogue.h"
#include "glyphs/font_types.h"

namespace veldrane {

// Larger scalable sizes are refused: one glyph would need gigabytes of coverage.
inline constexpr std::uint32_t kMaxScalablePixelSize = 1024;

// Cell metrics of a resolved face at the request's pixel size.
Result<FontMetrics> face_metrics(FaceEntry& entry, const FontSpec& spec);

// Coverage of one character. Nothing (not a failure) when a raster face has no such character.
Result<std::optional<GlyphBitmap>> render_glyph(FaceEntry& entry, std::uint32_t size_px,
                                                Antialias antialias, char32_t ch);

// Ascent and descent for `size_px` from a VDMX table, when it has an entry for that height.
std::optional<std::pair<std::int32_t, std::int32_t>> vdmx_extents(
    std::span<const std::uint8_t> table, std::uint32_t size_px);

}  // namespace veldrane
