// veldrane: the desktop client. GTK windows with the embedded UI in WebKitGTK views.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/data_dir.h"
#include "platform/linux/desktop_shell.h"
#include "shells/bridge/app_context.h"

namespace {

using namespace veldrane;

// One process serves all of a player's windows, as desktop applications do: the first launch
// owns the application id on the session bus, a later one asks it for a new window and ends.
// Without a session bus every launch runs on its own.
GtkApplication* make_application() {
  const std::string id(kApplicationId);
  GtkApplication* application = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (g_application_register(G_APPLICATION(application), nullptr, &error)) return application;
  std::fprintf(stderr, "veldrane: running without single-instance support: %s\n",
               error ? error->message : "registration failed");
  g_clear_error(&error);
  g_object_unref(application);
  application = gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE);
  g_application_register(G_APPLICATION(application), nullptr, nullptr);
  return application;
}

struct Launch {
  AppContext* app;
  DesktopShell* shell;
  bool started = false;
  int status = 0;
};

// The first activation opens the main window and runs the setup; every later one (a second
// launch) opens one more client window in this process.
void on_activate(GApplication*, gpointer data) {
  auto* launch = static_cast<Launch*>(data);
  if (launch->started) {
    if (auto opened = launch->shell->new_window(WindowTemplate{}.width); !opened) {
      std::fprintf(stderr, "veldrane: %s\n", opened.error().message.c_str());
    }
    return;
  }
  launch->started = true;
  auto main_window = launch->shell->open_window("main", WindowTemplate{}.width);
  if (!main_window) {
    std::fprintf(stderr, "veldrane: %s\n", main_window.error().message.c_str());
    launch->status = 1;
    return;
  }
  if (auto setup = run_setup(*launch->app); !setup) {
    std::fprintf(stderr, "veldrane: %s\n", setup.error().message.c_str());
    launch->status = 1;
    launch->shell->close_all();
  }
}

}  // namespace

int main(int argc, char** argv) {
  plan_page_memory();
  g_set_prgname(std::string(kApplicationId).c_str());
  g_set_application_name("Veldrane Client");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "veldrane: cannot open a display; without one, run veldrane-serve and use a "
                 "browser\n");
    return 1;
  }

  GtkApplication* application = make_application();
  if (g_application_get_is_remote(G_APPLICATION(application))) {
    // Hands the activation to the running instance and waits until it has gone out.
    const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
    g_object_unref(application);
    return status;
  }

  auto app = make_app_context(VELDRANE_DEV_BUILD);
  // The window state and the pages' storage sit in the data folder; the setup step in the
  // first activation is what decides whether the program can run at all.
  auto data_dir = resolve_data_dir();
  std::filesystem::path state_file, webview_data;
  if (data_dir) {
    state_file = *data_dir / ".window-state.json";
    webview_data = *data_dir / "webview";
  }
  register_app_scheme(webview_data);

  DesktopShell shell(*app, WindowTemplate{}, state_file);
  shell.attach(application);
  Launch launch{app.get(), &shell};
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &launch);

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
  _exit(launch.status);
}
