// The font commands as a page calls them: through the command table, the glyph thread's queue
// and the JSON reply. Faces are opened before timing starts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/command_surface.h"
#include "app/glyph_service.h"
#include "glyphs/font_requests.h"

namespace veldrane {
namespace {

// Printable ASCII and Latin-1: what a page asks for when it opens a font.
std::string first_range() {
  std::u32string cps;
  for (char32_t c = 0x20; c <= 0x7E; ++c) cps.push_back(c);
  for (char32_t c = 0xA0; c <= 0xFF; ++c) cps.push_back(c);
  std::string out;
  for (char32_t c : cps) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

struct Fixture {
  AppServices services;
  std::unique_ptr<GlyphService> glyphs;
  CommandTable table;
  Caller caller{"main", nullptr, nullptr};

  Fixture() {
    glyphs = std::move(start_glyph_service({}).value());
    services.glyphs = glyphs.get();
    install_commands(table, services);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void rasterize_range(benchmark::State& state, const char* family, const char* antialias) {
  auto& f = fixture();
  const Json args = {{"spec", {{"family", family}, {"sizePx", 16}, {"antialias", antialias}}},
                     {"chars", first_range()}};
  if (!f.table.invoke("rasterize", f.caller, args).ok()) {  // opens the face
    state.SkipWithError("rasterize failed");
    return;
  }
  for (auto _ : state) {
    auto reply = f.table.invoke("rasterize", f.caller, args);
    benchmark::DoNotOptimize(reply);
  }
}

// The glyph thread's share alone: FreeType and the coverage conversion, no queue and no JSON.
void render_range(benchmark::State& state, const char* family, Antialias antialias) {
  static auto catalogue = std::move(FontCatalogue::build({}).value());
  const FontSpec spec{family, 16, false, false, antialias};
  const std::string chars = first_range();
  if (!serve_rasterize(*catalogue, spec, chars).ok()) {
    state.SkipWithError("rasterize failed");
    return;
  }
  for (auto _ : state) {
    auto glyphs = serve_rasterize(*catalogue, spec, chars);
    benchmark::DoNotOptimize(glyphs);
  }
}

// Start-up of the glyph thread: fontconfig's face list, the raster scan, the built-in font.
void catalogue_build(benchmark::State& state) {
  for (auto _ : state) {
    auto catalogue = FontCatalogue::build({});
    benchmark::DoNotOptimize(catalogue);
  }
}

void font_families(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto reply = f.table.invoke("font_families", f.caller, Json::object());
    benchmark::DoNotOptimize(reply);
  }
}

BENCHMARK_CAPTURE(rasterize_range, dejavu_mono_off, "DejaVu Sans Mono", "off")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(rasterize_range, dejavu_mono_gray, "DejaVu Sans Mono", "gray")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(rasterize_range, dejavu_mono_lcd, "DejaVu Sans Mono", "lcd")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(rasterize_range, veldrane_mono, "Veldrane Mono", "off")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(render_range, dejavu_mono_off, "DejaVu Sans Mono", Antialias::Off)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_range, dejavu_mono_gray, "DejaVu Sans Mono", Antialias::Gray)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_range, dejavu_mono_lcd, "DejaVu Sans Mono", Antialias::Lcd)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(catalogue_build)->Unit(benchmark::kMillisecond);
BENCHMARK(font_families)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veldrane

BENCHMARK_MAIN();
