/*
 * Registers the four window commands in the command table. Each handler reads its arguments before
 * it checks for Caller::windows, refuses with kNeedsDisplay when there is no host, calls the host,
 * and answers null on success or passes the host's error on. new_window and open_chat_window are
 * registered Async because WindowHost says their methods must not run on the window thread;
 * close_chat_window and set_translucent, whose methods belong on the window thread, are Sync.
 */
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
  table.add("open_chat_window", Runs::Async,
            [](const Caller& caller, const Json& args) -> Result<Reply> {
              ArgReader reader("open_chat_window", args);
              // The position and size come in a nested "bounds" object, so a second ArgReader with
              // the same command name reads its four numbers.
              VELDRANE_TRY(bounds, reader.object("bounds"));
              ArgReader fields("open_chat_window", bounds);
              VELDRANE_TRY(x, fields.number("x"));
              VELDRANE_TRY(y, fields.number("y"));
              VELDRANE_TRY(width, fields.number("width"));
              VELDRANE_TRY(height, fields.number("height"));
              if (!caller.windows) return make_error(std::string(kNeedsDisplay));
              // The caller's own label is the owner, so the chat window that is opened or reloaded
              // always belongs to the calling window.
              if (auto made = caller.windows->open_chat_window(caller.window_label,
                                                               ChatBounds{x, y, width, height});
                  !made) {
                return made.error();
              }
              return Reply{Json(nullptr)};
            });
  table.add("close_chat_window", Runs::Sync,
            [](const Caller& caller, const Json&) -> Result<Reply> {
              if (!caller.windows) return make_error(std::string(kNeedsDisplay));
              if (auto done = caller.windows->close_chat_window(caller.window_label); !done) {
                return done.error();
              }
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
