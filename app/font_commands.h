#pragma once

#include "app/command_surface.h"
#include "app/commands.h"
#include "glyphs/font_types.h"

namespace veldrane {

// font_families, font_metrics and rasterize (asynchronous: they wait for the glyph thread) and
// fonts_dir (synchronous).
void register_font_commands(CommandTable& table, AppServices& services);

// The JSON forms exchanged with the page.
Result<FontSpec> read_font_spec(const ArgReader& args, const Json& spec);
Json to_json(const FontMetrics& metrics);
Json to_json(const GlyphBitmap& glyph);
Json to_json(const FontFamily& family);

}  // namespace veldrane
