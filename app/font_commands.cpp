/*
 * Registers the page's four font commands and converts between their JSON arguments and replies
 * and the glyph service. Each glyph handler builds an ArgReader named after its command and reads
 * and checks "spec" (and "chars" for rasterize) before it checks services.glyphs, so a malformed
 * argument is reported even when no glyph service exists. read_font_spec and the to_json overloads
 * fix the JSON shapes the page exchanges. The handlers capture services by reference, so it must
 * stay alive as long as they can run.
 */
#include "app/font_commands.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "app/glyph_service.h"

namespace veldrane {

namespace {

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

// A u32 as pages send it: an integer, or a double with no fraction.
std::optional<std::uint32_t> as_u32(const Json& v) {
  // Each branch checks the range before casting: 4294967296 is refused, 12.0 gives 12 and 12.5
  // gives no value.
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= kMax) return static_cast<std::uint32_t>(n);
  } else if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0 && n <= kMax) return static_cast<std::uint32_t>(n);
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    // isfinite rules out NaN and infinities before the cast, and floor(d) == d rules out any
    // fraction.
    if (std::isfinite(d) && std::floor(d) == d && d >= 0 && d <= kMax) {
      return static_cast<std::uint32_t>(d);
    }
  }
  return std::nullopt;
}

Result<Antialias> read_antialias(const ArgReader& args, const Json& v) {
  // Errors about any field are reported under the argument name "spec", with the field's own name
  // left out.
  if (!v.is_string()) return args.invalid("spec", describe_unexpected(v, "a string"));
  const auto name = v.get<std::string>();
  if (name == "off") return Antialias::Off;
  if (name == "gray") return Antialias::Gray;
  if (name == "lcd") return Antialias::Lcd;
  return args.invalid("spec",
                      "unknown variant `" + name + "`, expected one of `off`, `gray`, `lcd`");
}

// A missing key counts as false; a present value that is not a boolean, null included, is an
// error.
Result<bool> read_flag(const ArgReader& args, const Json& spec, const char* key) {
  auto it = spec.find(key);
  if (it == spec.end()) return false;
  if (!it->is_boolean()) return args.invalid("spec", describe_unexpected(*it, "a boolean"));
  return it->get<bool>();
}

Result<FontSpec> read_spec_arg(const ArgReader& args) {
  VELDRANE_TRY(spec, args.object("spec"));
  return read_font_spec(args, spec);
}

Status needs_glyphs(const AppServices& services) {
  // The text matches the one GlyphService::metrics and rasterize return when the glyph thread no
  // longer accepts requests, so the page sees one message either way.
  if (!services.glyphs) return make_error("sending on a closed channel");
  return {};
}

// With no glyph service the reply is an empty list rather than an error, like
// GlyphService::families when its thread is gone.
Result<Reply> font_families(AppServices& services) {
  Json list = Json::array();
  if (services.glyphs) {
    for (const auto& family : services.glyphs->families()) list.push_back(to_json(family));
  }
  return Reply{std::move(list)};
}

Result<Reply> font_metrics(AppServices& services, const Json& json) {
  ArgReader args("font_metrics", json);
  VELDRANE_TRY(spec, read_spec_arg(args));
  if (Status s = needs_glyphs(services); !s) return s.error();
  VELDRANE_TRY(metrics, services.glyphs->metrics(spec));
  return Reply{to_json(metrics)};
}

Result<Reply> rasterize(AppServices& services, const Json& json) {
  ArgReader args("rasterize", json);
  VELDRANE_TRY(spec, read_spec_arg(args));
  // "chars" is read only after "spec" has been read, so an invalid spec is the error reported when
  // both are wrong.
  VELDRANE_TRY(chars, args.string("chars"));
  if (Status s = needs_glyphs(services); !s) return s.error();
  VELDRANE_TRY(glyphs, services.glyphs->rasterize(spec, std::move(chars)));
  Json list = Json::array();
  for (const auto& glyph : glyphs) list.push_back(to_json(glyph));
  return Reply{std::move(list)};
}

Result<Reply> fonts_dir(AppServices& services) {
  // An empty data_dir would otherwise make fonts_folder a relative "fonts" path under the working
  // directory.
  if (services.data_dir.empty()) return make_error("the data directory is not known");
  const auto folder = fonts_folder(services.data_dir);
  std::error_code ec;
  // An existing folder is not an error for create_directories, so repeated calls return the same
  // path.
  std::filesystem::create_directories(folder, ec);
  if (ec) return make_error("cannot create " + folder.string() + ": " + ec.message());
  return Reply{Json(folder.string())};
}

}  // namespace

// "family" (a string) and "sizePx" (a u32) are required; bold and italic default to false, and
// antialias keeps FontSpec's own default when absent.
Result<FontSpec> read_font_spec(const ArgReader& args, const Json& spec) {
  FontSpec out;
  auto family = spec.find("family");
  if (family == spec.end()) return args.invalid("spec", missing_field("family"));
  if (!family->is_string()) return args.invalid("spec", describe_unexpected(*family, "a string"));
  out.family = family->get<std::string>();

  auto size = spec.find("sizePx");
  if (size == spec.end()) return args.invalid("spec", missing_field("sizePx"));
  auto size_px = as_u32(*size);
  if (!size_px) return args.invalid("spec", describe_unexpected(*size, "u32"));
  out.size_px = *size_px;

  VELDRANE_TRY(bold, read_flag(args, spec, "bold"));
  VELDRANE_TRY(italic, read_flag(args, spec, "italic"));
  out.bold = bold;
  out.italic = italic;
  if (auto aa = spec.find("antialias"); aa != spec.end()) {
    VELDRANE_TRY(mode, read_antialias(args, *aa));
    out.antialias = mode;
  }
  return out;
}

Json to_json(const FontMetrics& m) {
  return Json{{"family", m.family},
              {"ascent", m.ascent},
              {"descent", m.descent},
              {"lineHeight", m.line_height},
              {"cellWidth", m.cell_width},
              {"monospace", m.monospace},
              {"raster", m.raster},
              {"syntheticBold", m.synthetic_bold},
              {"underlinePosition", m.underline_position},
              {"underlineThickness", m.underline_thickness}};
}

Json to_json(const GlyphBitmap& g) {
  return Json{
      {"ch", g.ch},   {"width", g.width},     {"height", g.height},     {"left", g.left},
      {"top", g.top}, {"advance", g.advance}, {"channels", g.channels}, {"coverage", g.coverage}};
}

Json to_json(const FontFamily& f) {
  Json out{{"name", f.name}, {"monospace", f.monospace}};
  // "sizes" is written only when the family has a size list; otherwise the key is left out
  // entirely.
  if (f.sizes) out["sizes"] = *f.sizes;
  return out;
}

void register_font_commands(CommandTable& table, AppServices& services) {
  // The three commands that wait for the glyph thread are asynchronous; fonts_dir touches only the
  // file system and runs synchronously.
  table.add("font_families", Runs::Async,
            [&services](const Caller&, const Json&) { return font_families(services); });
  table.add("font_metrics", Runs::Async,
            [&services](const Caller&, const Json& args) { return font_metrics(services, args); });
  table.add("rasterize", Runs::Async,
            [&services](const Caller&, const Json& args) { return rasterize(services, args); });
  table.add("fonts_dir", Runs::Sync,
            [&services](const Caller&, const Json&) { return fonts_dir(services); });
}

}  // namespace veldrane
