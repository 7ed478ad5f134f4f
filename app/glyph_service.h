#pragma once

#include <pthread.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "glyphs/font_catalogue.h"
#include "glyphs/font_types.h"

namespace veldrane {

// The sending end of the glyph thread's queue. The thread alone owns FreeType and the font
// catalogue; callers on any thread put a request on the unbounded queue and block on its
// one-shot reply, so only asynchronous commands may call these.
class GlyphService {
 public:
  struct Channel;

  GlyphService(std::shared_ptr<Channel> channel, pthread_t thread);
  // Closes the queue; the thread answers what is already queued, closes its faces and ends.
  ~GlyphService();
  GlyphService(const GlyphService&) = delete;
  GlyphService& operator=(const GlyphService&) = delete;

  // Never fails: an unavailable thread gives an empty list.
  std::vector<FontFamily> families();
  Result<FontMetrics> metrics(const FontSpec& spec);
  Result<std::vector<GlyphBitmap>> rasterize(const FontSpec& spec, std::string chars);

 private:
  std::shared_ptr<Channel> channel_;
  pthread_t thread_;
};

using CatalogueBuilder = std::function<Result<std::unique_ptr<FontCatalogue>>()>;

// The user font folder inside the data directory.
std::filesystem::path fonts_folder(const std::filesystem::path& data_dir);

// Creates `fonts_dir` (a failure is ignored: the service runs with the fonts it finds) and
// starts the thread "glyphs" with it as the extra font folder; an empty path adds none.
Result<std::unique_ptr<GlyphService>> start_glyph_service(const std::filesystem::path& fonts_dir);
// The same with a catalogue of the caller's making (tests).
Result<std::unique_ptr<GlyphService>> start_glyph_service_with(CatalogueBuilder build);

}  // namespace veldrane
