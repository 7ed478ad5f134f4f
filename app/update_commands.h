#pragma once

#include "app/command_surface.h"
#include "app/commands.h"

namespace veldrane {

// check_update and install_update: a found update waits in one slot shared by every window
// until an install takes it out.
void register_update_commands(CommandTable& table, AppServices& services);

}  // namespace veldrane
