#pragma once

#include <filesystem>

#include "app/commands.h"
#include "app/credential_store.h"

namespace veldrane {

class GlyphService;

// What the command handlers need from the running program. Shells fill it in at start-up.
struct AppServices {
  std::filesystem::path data_dir;
  CredentialStore* credentials = nullptr;  // never null once installed
  GlyphService* glyphs = nullptr;
  bool dev_build = true;
};

// Registers every command of the table. Every transport (desktop, browser mode, probe) serves
// the table this builds, so a command added here is reachable from all of them.
void install_commands(CommandTable& table, AppServices& services);

}  // namespace veldrane
