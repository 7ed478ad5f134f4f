#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace veldrane {

// One filter of a file dialog: "Sounds" with {"wav", "mp3", ...} (extensions without dots).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// Where a chat window should appear: `x`, `y` in physical screen pixels (top-left corner),
// `width`, `height` the logical inner size.
struct ChatBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The window operations and native dialogs a transport offers to commands (Caller::windows).
// Window labels name the windows; every method says on which thread it may be called.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Opens another client window from the window template, at least as wide as the template's
  // minimum. Any thread but the window thread: the host marshals and waits.
  virtual Status new_window(double width) = 0;
  // Opens the chat window of the client window `owner` (label `owner` + "-chat"), fitted to the
  // screen; when it exists already its page is reloaded instead. Any thread but the window
  // thread.
  virtual Status open_chat_window(std::string_view owner, const ChatBounds& bounds) = 0;
  // Closes the chat window of `owner` if there is one. Window thread.
  virtual Status close_chat_window(std::string_view owner) = 0;
  // Lets the desktop show through where the page paints nothing, or restores the opaque
  // background. Window thread.
  virtual Status set_translucent(std::string_view label, bool enabled) = 0;
  // True when the system accepted the beep. Window thread.
  virtual bool beep() = 0;

  // Native dialogs for the window `label`; they block until the player answers, so call them
  // from a worker thread. No value when the player cancels.
  virtual Result<std::optional<std::filesystem::path>> open_file(std::string_view label,
                                                                 const FileFilter& filter) = 0;
  virtual Result<std::optional<std::filesystem::path>> save_file(
      std::string_view label, const FileFilter& filter, std::string_view proposed_name) = 0;
};

}  // namespace veldrane
