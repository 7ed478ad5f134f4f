#pragma once

#include "app/command_surface.h"
#include "app/commands.h"

namespace veldrane {

// new_window, open_chat_window, close_chat_window and set_translucent; they act through the caller's WindowHost.
void register_window_commands(CommandTable& table, AppServices& services);

}  // namespace veldrane
