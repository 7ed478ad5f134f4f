#include "app/command_surface.h"

namespace veldrane {

void install_commands(CommandTable& table, AppServices& services) {
  // Each subsystem adds its register_*_commands call here.
  (void)table;
  (void)services;
}

}  // namespace veldrane
