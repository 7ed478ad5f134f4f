#include "app/window_commands.h"

#include "app/window_host.h"

namespace veldrane {

void register_window_commands(CommandTable& table, AppServices&) {
  table.add("new_window", Runs::Async, [](const Caller& caller, const Json& args) -> Result<Reply> {
    VELDRANE_TRY(width, ArgReader("new_window", args).number("width"));
    if (!caller.windows) return make_error(std::string(kNeedsDisplay));
    if (auto made = caller.windows->new_window(width); !made) return made.error();
    return Reply{Json(nullptr)};
  });
  table.add(
      "set_translucent", Runs::Sync, [](const Caller& caller, const Json& args) -> Result<Reply> {
        VELDRANE_TRY(enabled, ArgReader("set_translucent", args).boolean("enabled"));
        if (!caller.windows) return make_error(std::string(kNeedsDisplay));
        if (auto done = caller.windows->set_translucent(caller.window_label, enabled); !done) {
          return done.error();
        }
        return Reply{Json(nullptr)};
      });
}

}  // namespace veldrane
