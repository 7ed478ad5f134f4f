#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/window_host.h"
#include "platform/linux/window_state.h"
#include "shells/bridge/app_context.h"
#include "shells/bridge/bridge.h"

typedef struct _GtkApplication GtkApplication;

namespace veldrane {

// A window definition of the application configuration.
struct WindowTemplate {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "Veldrane Client";
  int width = 1040;
  int height = 760;
  int min_width = 480;
  int min_height = 320;
  // The background shown before the page paints, and when translucency is off.
  double background[3] = {13 / 255.0, 14 / 255.0, 16 / 255.0};
};

// What differs between the windows the shell makes: client windows come from the template,
// chat windows have their own page, title, size limits and no frame.
struct WindowSpec {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool decorated = true;
  // Client windows get their saved geometry back; a chat window is placed by its owner page.
  bool keep_geometry = true;
  // Client windows come to the front with the focus; a chat window appears beside them.
  bool takes_focus = true;
};

class WebWindow;

// The desktop window shell: GTK 3 windows hosting WebKitGTK views that load the embedded UI
// from the "veldrane" URI scheme and reach the command table through the script message
// handler "veldrane". Everything here runs on the GTK main thread unless a method says
// otherwise.
class DesktopShell final : public WindowHost {
 public:
  DesktopShell(AppContext& app, WindowTemplate window_template,
               std::filesystem::path window_state_file);
  ~DesktopShell() override;

  // Creates a client window from the template under `label`; fails when the label is taken.
  Result<WebWindow*> open_window(const std::string& label, int width);
  // The one path every window is made through.
  Result<WebWindow*> open_window(const WindowSpec& spec);
  // Windows opened from then on belong to `application`, which run() then runs.
  void attach(GtkApplication* application) { application_ = application; }
  GtkApplication* application() const { return application_; }
  // Runs until the last window has closed.
  void run();
  // Closes every window without asking its page (session end, SIGTERM).
  void close_all();

  // WindowHost
  Status new_window(double width) override;  // any thread but the main one
  Status open_chat_window(std::string_view owner, const ChatBounds& bounds) override;
  Status close_chat_window(std::string_view owner) override;
  Status set_translucent(std::string_view label, bool enabled) override;
  bool beep() override;
  bool assistive_technology() override;
  Result<std::optional<std::filesystem::path>> open_file(std::string_view label,
                                                         const FileFilter& filter) override;
  Result<std::optional<std::filesystem::path>> save_file(std::string_view label,
                                                         const FileFilter& filter,
                                                         std::string_view proposed_name) override;

  // For the windows.
  AppContext& app() { return app_; }
  CommandRunner& runner() { return runner_; }
  WebWindow* find(const std::string& label) const;
  void window_destroyed(const std::string& label);
  WindowStateFile& window_state() { return window_state_; }
  // Says once on stderr that windows stay opaque because nothing composites the desktop.
  void note_no_compositor();
  const WindowTemplate& window_template() const { return template_; }

 private:
  Result<std::optional<std::filesystem::path>> file_dialog(std::string_view label,
                                                           const FileFilter& filter, bool save,
                                                           std::string_view proposed_name);

  AppContext& app_;
  WindowTemplate template_;
  CommandRunner runner_;
  WindowStateFile window_state_;
  std::map<std::string, std::unique_ptr<WebWindow>> windows_;
  unsigned next_window_ = 1;
  bool running_ = false;
  bool told_no_compositor_ = false;
  GtkApplication* application_ = nullptr;
};

// Tells the pages' script engine to plan its heap as if the machine had at most 8 GB: it sizes
// its collection thresholds from the machine's memory, and on bigger machines a flood of game
// text left several hundred MB of short-lived garbage in the page's process before a full
// collection (the page's live heap is about 10 MB). JSC_forceRAMSize in the environment wins.
// First thing in main: it sets an environment variable, before any thread can read one.
void plan_page_memory();

// Creates the web context every window shares, with the "veldrane" scheme that serves the
// embedded UI and the page storage in `webview_data` (none: the web view's default place).
// Once per process, before the first window.
void register_app_scheme(const std::filesystem::path& webview_data);

}  // namespace veldrane
