// veldrane: the desktop client. GTK windows with the embedded UI in WebKitGTK views.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/data_dir.h"
#include "platform/linux/desktop_shell.h"
#include "shells/bridge/app_context.h"

int main(int argc, char** argv) {
  using namespace veldrane;
  g_set_prgname(std::string(kApplicationId).c_str());
  g_set_application_name("Veldrane Client");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "veldrane: cannot open a display; without one, run veldrane-serve and use a "
                 "browser\n");
    return 1;
  }

  auto app = make_app_context(VELDRANE_DEV_BUILD);
  // The window state and the pages' storage sit in the data folder; the setup step below is
  // what decides whether the program can run at all.
  auto data_dir = resolve_data_dir();
  std::filesystem::path state_file, webview_data;
  if (data_dir) {
    state_file = *data_dir / ".window-state.json";
    webview_data = *data_dir / "webview";
  }
  register_app_scheme(webview_data);

  DesktopShell shell(*app, WindowTemplate{}, state_file);
  auto main_window = shell.open_window("main", WindowTemplate{}.width);
  if (!main_window) {
    std::fprintf(stderr, "veldrane: %s\n", main_window.error().message.c_str());
    return 1;
  }
  if (auto setup = run_setup(*app); !setup) {
    std::fprintf(stderr, "veldrane: %s\n", setup.error().message.c_str());
    return 1;
  }

  // Ending the session (or Ctrl+C in a terminal) closes the windows the ordinary way.
  auto close_all = +[](gpointer shell) -> gboolean {
    static_cast<DesktopShell*>(shell)->close_all();
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, close_all, &shell);
  g_unix_signal_add(SIGINT, close_all, &shell);

  shell.run();
  // Running connections and waiting dialogs end with the process; nothing is left to save.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}
