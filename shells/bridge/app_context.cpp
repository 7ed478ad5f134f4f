/*
 * Builds the process-wide AppContext in two steps: make_app_context() wires the command table to
 * the services, then run_setup() fills in the data folder and glyph service that commands read
 * later.
 */
#include "shells/bridge/app_context.h"

#include "app/connection_registry.h"
#include "app/data_dir.h"

namespace veldrane {

std::unique_ptr<AppContext> make_app_context(bool dev_build) {
  auto app = std::make_unique<AppContext>();
  // credentials points into the same object; heap allocation keeps that address stable for the
  // life of the context.
  app->services.credentials = &app->secrets;
  app->services.dev_build = dev_build;
  install_commands(app->table, app->services);
  return app;
}

Status run_setup(AppContext& app) {
  VELDRANE_TRY(data_dir, resolve_data_dir());
  app.services.data_dir = data_dir;
  const auto fonts = fonts_folder(data_dir);
  (void)create_dirs(fonts);  // the glyph service runs with the fonts it finds
  auto glyphs = start_glyph_service(fonts);
  if (!glyphs) return make_error("spawn glyph thread: " + glyphs.error().message);
  app.glyphs = std::move(glyphs.value());
  // services.glyphs is a non-owning pointer; app.glyphs keeps the service alive.
  app.services.glyphs = app.glyphs.get();
  return {};
}

void window_destroyed(AppContext&, const std::string& label) {
  close_window_connections(label);
}

}  // namespace veldrane
