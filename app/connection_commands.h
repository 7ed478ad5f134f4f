#pragma once

#include "app/command_surface.h"
#include "app/commands.h"

namespace veldrane {

// connect, send_lines, set_comm_in_main, set_allow_gmcp, reconfigure, disconnect. All run on the
// window thread and never wait for a connection's task: they only read the stored password,
// touch the registry and queue commands.
void register_connection_commands(CommandTable& table, AppServices& services);

}  // namespace veldrane
