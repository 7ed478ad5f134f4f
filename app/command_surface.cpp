/*
 * Fills the command table by handing it and the shared services to each subsystem's registration
 * function in turn. CommandTable::add keeps the first handler given for a name, so if two
 * subsystems ever register the same name, the earlier call in this list wins.
 */
#include "app/command_surface.h"

#include "app/connection_commands.h"
#include "app/credentials.h"
#include "app/file_commands.h"
#include "app/font_commands.h"
#include "app/settings_aside.h"
#include "app/storage.h"
#include "app/system_commands.h"
#include "app/update_commands.h"
#include "app/window_commands.h"

namespace veldrane {

void install_commands(CommandTable& table, AppServices& services) {
  // Each subsystem adds its register_*_commands call here.
  register_connection_commands(table, services);
  register_font_commands(table, services);
  register_storage_commands(table, services);
  register_credential_commands(table, services);
  register_window_commands(table, services);
  register_system_commands(table, services);
  register_file_commands(table, services);
  register_settings_aside_command(table, services);
  register_triggers_aside_command(table, services);
  register_update_commands(table, services);
}

}  // namespace veldrane
