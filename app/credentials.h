#pragma once

#include "app/command_surface.h"
#include "app/commands.h"

namespace veldrane {

// set_world_password and has_world_password. The page can store, replace and forget a
// world's password and ask whether one is stored; no command ever returns a password.
void register_credential_commands(CommandTable& table, AppServices& services);

}  // namespace veldrane
