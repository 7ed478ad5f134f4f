/*
 * Answers metrics and rasterize requests: the built-in family, in any ASCII case, goes to the
 * built-in font, and any other family resolves a cached face through the catalogue and renders
 * with FreeType.
 */
#include "glyphs/font_requests.h"

#include "glyphs/rasterizer.h"
#include "glyphs/utf8.h"

namespace veldrane {

namespace {

// A raster font without "?" either: a blank cell keeps the text's columns in place.
GlyphBitmap blank_cell(const FaceEntry& entry, char32_t ch) {
  // An empty bitmap whose advance is the face's maximum advance rounded from 26.6 fixed point, so
  // 608 becomes 10; a face with no size set advances 0.
  GlyphBitmap out;
  out.ch = static_cast<std::uint32_t>(ch);
  const FT_Face face = entry.face.get();
  out.advance =
      face->size ? static_cast<std::int32_t>((face->size->metrics.max_advance + 32) >> 6) : 0;
  return out;
}

}  // namespace

Result<FontMetrics> serve_metrics(FontCatalogue& catalogue, const FontSpec& spec) {
  if (is_builtin_family(spec.family)) return builtin_metrics(catalogue.builtin(), spec);
  VELDRANE_TRY(entry, catalogue.resolve(spec));
  return face_metrics(*entry, spec);
}

Result<std::vector<GlyphBitmap>> serve_rasterize(FontCatalogue& catalogue, const FontSpec& spec,
                                                 std::string_view chars) {
  const std::vector<char32_t> characters = decode_utf8(chars);
  std::vector<GlyphBitmap> out;
  out.reserve(characters.size());
  if (is_builtin_family(spec.family)) {
    for (char32_t ch : characters) {
      VELDRANE_TRY(glyph, builtin_glyph(catalogue.builtin(), ch, spec.size_px));
      out.push_back(std::move(glyph));
    }
    return out;
  }
  VELDRANE_TRY(entry, catalogue.resolve(spec));
  // Fixedsys is rendered without antialiasing whatever the spec asks.
  const Antialias antialias = effective_antialias(spec);
  for (char32_t ch : characters) {
    VELDRANE_TRY(glyph, render_glyph(*entry, spec.size_px, antialias, ch));
    if (!glyph) {
      // A missing character tries the face's "?", then an empty cell.
      VELDRANE_TRY(question, render_glyph(*entry, spec.size_px, antialias, U'?'));
      glyph = question ? std::move(question) : blank_cell(*entry, ch);
      // The substitute keeps the requested code so each bitmap still matches its character.
      glyph->ch = static_cast<std::uint32_t>(ch);
    }
    out.push_back(std::move(*glyph));
  }
  return out;
}

}  // namespace veldrane
