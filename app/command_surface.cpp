#include "app/command_surface.h"

#include "app/connection_commands.h"

namespace veldrane {

void install_commands(CommandTable& table, AppServices& services) {
  // Each subsystem adds its register_*_commands call here.
  register_connection_commands(table, services);
  (void)table;
  (void)services;
}

}  // namespace veldrane
