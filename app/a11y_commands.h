#pragma once

#include "app/command_surface.h"
#include "app/commands.h"

namespace veldrane {

// assistive_technology: whether the desktop runs a screen reader (false without a desktop).
void register_a11y_commands(CommandTable& table, AppServices& services);

}  // namespace veldrane
