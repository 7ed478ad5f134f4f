#include "app/a11y_commands.h"

#include "app/window_host.h"

namespace veldrane {

void register_a11y_commands(CommandTable& table, AppServices&) {
  // Asking the desktop may wait on D-Bus: kept off the window thread.
  table.add(
      "assistive_technology", Runs::Async, [](const Caller& caller, const Json&) -> Result<Reply> {
        return Reply{Json(caller.windows != nullptr && caller.windows->assistive_technology())};
      });
}

}  // namespace veldrane
