/*
 * Renders characters and measures cells for a resolved face through FreeType. Raster faces map
 * each character to a byte of their charset and draw a monochrome glyph from their fixed strike;
 * scalable faces first get the requested pixel size, cached in the entry so repeated calls skip
 * FreeType, then load with the antialias mode's flags. convert_slot copies FreeType's glyph slot
 * into an owned GlyphBitmap. face_metrics takes ascent and descent from the VDMX table, else the
 * OS/2 Windows metrics, else FreeType's scaled metrics, and takes the cell width from the advance
 * of 'M'.
 */
#include "glyphs/rasterizer.h"

#include <cmath>
#include <limits>
#include <vector>

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "glyphs/raster_charset.h"

namespace veldrane {

namespace {

// Antialias::Off and any value not listed fall through to monochrome rendering.
constexpr FT_Int32 load_flags(Antialias mode) {
  switch (mode) {
    case Antialias::Gray:
      return FT_LOAD_RENDER;
    case Antialias::Lcd:
      return FT_LOAD_RENDER | FT_LOAD_TARGET_LCD;
    case Antialias::Off:
      break;
  }
  return FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;
}

// Clamps to the int32 range and truncates toward zero; NaN gives 0.
std::int32_t saturate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// Big-endian 16-bit read; callers check that `at + 1` is inside the table.
std::uint16_t be16(std::span<const std::uint8_t> t, std::size_t at) {
  return static_cast<std::uint16_t>((t[at] << 8) | t[at + 1]);
}

Status set_pixel_size(FaceEntry& entry, std::uint32_t size_px) {
  if (size_px > kMaxScalablePixelSize) {
    return make_error("font size too large: " + std::to_string(size_px) + " pixels (at most " +
                      std::to_string(kMaxScalablePixelSize) + ")");
  }
  if (entry.pixel_size == size_px) return {};
  // Cleared before the call so that a failed resize leaves no cached size claiming the face is
  // still at the old one.
  entry.pixel_size.reset();
  if (FT_Error err = FT_Set_Pixel_Sizes(entry.face.get(), 0, size_px)) {
    return make_error(freetype_error_text(err));
  }
  entry.pixel_size = size_px;
  return {};
}

// The first call only asks for the length, the second fills the buffer.
std::optional<std::vector<std::uint8_t>> load_table(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return std::nullopt;
  std::vector<std::uint8_t> table(length);
  if (FT_Load_Sfnt_Table(face, tag, 0, table.data(), &length) != 0) return std::nullopt;
  return table;
}

GlyphBitmap convert_slot(FT_GlyphSlot slot, char32_t ch) {
  const FT_Bitmap& bm = slot->bitmap;
  GlyphBitmap out;
  out.ch = static_cast<std::uint32_t>(ch);
  out.height = bm.rows;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  // The advance is in 26.6 fixed point and is rounded to whole pixels: 600 (9.375 px) becomes (600
  // + 32) >> 6 = 9.
  out.advance = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
  const std::size_t pitch = static_cast<std::size_t>(std::abs(bm.pitch));
  switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      out.width = bm.width;
      out.channels = 1;
      break;
    case FT_PIXEL_MODE_LCD:
      // LCD bitmaps hold three subpixel bytes per pixel, so a width of 30 gives 10 pixels with 3
      // channels.
      out.width = bm.width / 3;
      out.channels = 3;
      break;
    default:
      out.width = bm.width;
      out.channels = 1;
      break;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(out.width) * out.channels;
  out.coverage.reserve(row_bytes * out.height);
  for (unsigned r = 0; r < bm.rows; ++r) {
    const unsigned char* row = bm.buffer + r * pitch;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (unsigned c = 0; c < bm.width; ++c) {
        // Mono rows pack eight pixels per byte, most significant bit first: column 10 reads byte 1
        // with mask 0x20.
        out.coverage.push_back((row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0);
      }
    } else {
      // Gray and LCD rows are copied as they stand, `row_bytes` per row, dropping any padding up
      // to the pitch.
      out.coverage.insert(out.coverage.end(), row, row + row_bytes);
    }
  }
  if (out.width == 0 || out.height == 0) out.coverage.clear();
  return out;
}

Result<std::optional<GlyphBitmap>> render_raster(FaceEntry& entry, char32_t ch) {
  auto byte = raster_byte_for(ch, entry.charset);
  if (!byte) return std::optional<GlyphBitmap>{};
  const FT_UInt index = FT_Get_Char_Index(entry.face.get(), *byte);
  // Index 0 means the face has no glyph for that byte; this is reported as nothing, not as an
  // error.
  if (index == 0) return std::optional<GlyphBitmap>{};
  if (FT_Error err = FT_Load_Glyph(entry.face.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) {
    return make_error(freetype_error_text(err));
  }
  return std::optional<GlyphBitmap>{convert_slot(entry.face->glyph, ch)};
}

Result<std::optional<GlyphBitmap>> render_scalable(FaceEntry& entry, std::uint32_t size_px,
                                                   Antialias antialias, char32_t ch) {
  if (Status s = set_pixel_size(entry, size_px); !s) return s.error();
  if (FT_Error err = FT_Load_Char(entry.face.get(), ch, load_flags(antialias))) {
    return make_error(freetype_error_text(err));
  }
  return std::optional<GlyphBitmap>{convert_slot(entry.face->glyph, ch)};
}

Result<std::int32_t> cell_width(FaceEntry& entry, std::uint32_t size_px, Antialias antialias) {
  VELDRANE_TRY(m, render_glyph(entry, size_px, antialias, U'M'));
  if (m) return m->advance;
  // Only a raster face can come back without 'M'; the width then falls back to 0.6 em rounded, so
  // 16 px gives (96 + 5) / 10 = 10.
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(size_px) * 6 + 5) / 10);
}

}  // namespace

std::optional<std::pair<std::int32_t, std::int32_t>> vdmx_extents(std::span<const std::uint8_t> t,
                                                                  std::uint32_t size_px) {
  if (t.size() < 6) return std::nullopt;
  const std::size_t num_ratios = be16(t, 4);
  std::optional<std::size_t> record;
  // Each ratio record is 4 bytes from offset 6; the first record that is all zero, or whose x byte
  // lies between its y-start and y-end bytes, is chosen.
  for (std::size_t i = 0; i < num_ratios && 6 + 4 * i + 4 <= t.size(); ++i) {
    const std::uint8_t x = t[6 + 4 * i + 1], y_start = t[6 + 4 * i + 2], y_end = t[6 + 4 * i + 3];
    if ((x == 0 && y_start == 0 && y_end == 0) || (y_start <= x && x <= y_end)) {
      record = i;
      break;
    }
  }
  if (!record) return std::nullopt;
  // The group offsets follow the ratio records, one 16-bit offset per record.
  const std::size_t offset_at = 6 + 4 * num_ratios + 2 * *record;
  if (offset_at + 2 > t.size()) return std::nullopt;
  const std::size_t group = be16(t, offset_at);
  if (group + 4 > t.size()) return std::nullopt;
  // After a 4-byte group header, 6-byte entries hold height, yMax and yMin; yMax 12 and yMin -3
  // give (12, 3).
  for (std::size_t at = group + 4; at + 6 <= t.size(); at += 6) {
    if (be16(t, at) == size_px) {
      const auto y_max = static_cast<std::int16_t>(be16(t, at + 2));
      const auto y_min = static_cast<std::int16_t>(be16(t, at + 4));
      return std::pair<std::int32_t, std::int32_t>{y_max, -static_cast<std::int32_t>(y_min)};
    }
  }
  return std::nullopt;
}

Result<std::optional<GlyphBitmap>> render_glyph(FaceEntry& entry, std::uint32_t size_px,
                                                Antialias antialias, char32_t ch) {
  if (entry.raster) return render_raster(entry, ch);
  return render_scalable(entry, size_px, antialias, ch);
}

Result<FontMetrics> face_metrics(FaceEntry& entry, const FontSpec& spec) {
  const Antialias antialias = effective_antialias(spec);
  FontMetrics m;
  m.family = entry.family;
  m.monospace = entry.monospace;
  m.synthetic_bold = entry.synthetic_bold;
  m.raster = entry.raster;

  if (entry.raster) {
    m.ascent = entry.ascent;
    // For a raster face the descent is what lies below the ascent in the strike; the external
    // leading adds to the line height only.
    m.descent = entry.pixel_height - entry.ascent;
    m.line_height = entry.pixel_height + entry.external_leading;
    VELDRANE_TRY(width, cell_width(entry, spec.size_px, antialias));
    m.cell_width = width;
    // Half the descent, but at least one pixel: a descent of 5 gives 2.
    m.underline_position = std::max(1, m.descent / 2);
    m.underline_thickness = 1;
    return m;
  }

  // Must come before `face->size` is read below; the later render of 'M' finds the size cached.
  if (Status s = set_pixel_size(entry, spec.size_px); !s) return s.error();
  FT_Face face = entry.face.get();
  std::optional<std::pair<std::int32_t, std::int32_t>> extents;
  if (auto vdmx = load_table(face, TTAG_VDMX)) extents = vdmx_extents(*vdmx, spec.size_px);
  if (!extents) {
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
      // The font-unit scale; the max guards against a zero units-per-em. usWinAscent 1900 at 2048
      // units and 16 px gives round(14.84) = 15.
      const double s = static_cast<double>(spec.size_px) / std::max<double>(1, face->units_per_EM);
      extents = {saturate(std::round(os2->usWinAscent * s)),
                 saturate(std::round(os2->usWinDescent * s))};
    }
  }
  if (!extents) {
    const FT_Pos ascender = face->size->metrics.ascender;
    const FT_Pos descender = face->size->metrics.descender;
    // Both are rounded up from 26.6: a descender of -200 (3.125 px) gives (63 + 200) >> 6 = 4.
    extents = {static_cast<std::int32_t>((ascender + 63) >> 6),
               static_cast<std::int32_t>((63 - descender) >> 6)};
  }
  m.ascent = extents->first;
  m.descent = extents->second;
  // No line gap is added for scalable faces.
  m.line_height = m.ascent + m.descent;
  VELDRANE_TRY(width, cell_width(entry, spec.size_px, antialias));
  m.cell_width = width;

  // Read as signed 16-bit; anything below 2, negative readings included, counts as 1.
  float units = static_cast<float>(static_cast<std::int16_t>(face->units_per_EM));
  if (units < 2) units = 1;
  const float f = static_cast<float>(spec.size_px) / units;
  // FreeType's underline position is negative below the baseline, so it is negated: -150 at 1000
  // units and 20 px gives 3.
  m.underline_position =
      std::max(1, saturate(std::round(-static_cast<float>(face->underline_position) * f)));
  m.underline_thickness =
      std::max(1, saturate(std::round(static_cast<float>(face->underline_thickness) * f)));
  return m;
}

}  // namespace veldrane
