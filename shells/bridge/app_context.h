#pragma once

#include <memory>
#include <string>

#include "app/command_surface.h"
#include "app/commands.h"
#include "app/glyph_service.h"
#include "platform/linux/secret_store.h"

namespace veldrane {

// What every window shell sets up before serving pages: the command table and the services
// behind it. Lives until the process exits.
struct AppContext {
  SecretStore secrets;
  std::unique_ptr<GlyphService> glyphs;
  AppServices services;
  CommandTable table;
};

// Builds the table (commands read the services at call time, so the setup step may fill them
// in later).
std::unique_ptr<AppContext> make_app_context(bool dev_build);

// The one-time setup: resolve the data folder (failure ends the program), create its "fonts"
// folder (failure ignored) and start the glyph thread; failing that ends the program with
// "spawn glyph thread".
Status run_setup(AppContext& app);

// A window went away: whatever it owned stops with it.
void window_destroyed(AppContext& app, const std::string& label);

}  // namespace veldrane
