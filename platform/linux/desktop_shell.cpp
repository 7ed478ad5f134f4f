#include "platform/linux/desktop_shell.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/window_fit.h"
#include "platform/linux/a11y_status.h"
#include "shells/assets/embedded_assets.h"
#include "shells/bridge/page_outbox.h"

namespace veldrane {

namespace {

constexpr const char* kScheme = "veldrane";
constexpr std::string_view kAppOrigin = "veldrane://app/";
constexpr unsigned kCommandWorkers = 4;
// The page pulls its connections' events from here (see the bridge protocol): binary batches
// travel as bytes, never as script text to parse.
constexpr std::string_view kEventsPath = "__events";
// The web view's data key for its window's event outbox.
constexpr const char* kEventsKey = "veldrane-events";
constexpr std::string_view kChatSuffix = "-chat";
constexpr int kChatMinWidth = 220;
constexpr int kChatMinHeight = 80;

// Runs `fn` on the GTK main thread and waits for its result; on the main thread itself it
// runs at once.
template <typename F>
auto on_main_thread(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  struct Job {
    F fn;
    std::promise<R> done;
  };
  auto* job = new Job{std::move(fn), {}};
  auto future = job->done.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        job->done.set_value(job->fn());
        delete job;
        return G_SOURCE_REMOVE;
      },
      job);
  return future.get();
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool external_scheme(std::string_view uri) {
  for (auto scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (starts_with(uri, scheme)) return true;
  }
  return false;
}

bool tracing() {
  static const bool on = std::getenv("VELDRANE_TRACE_COMMANDS") != nullptr;
  return on;
}

// The pages draw their own pixels into a canvas and lay out a few flat panels: nothing that
// needs the GPU. With WebKit's accelerated compositing the window is redrawn through OpenGL on
// every change, and where OpenGL is a software renderer (virtual machines, remote desktops,
// Xvfb) that took both cores during a flood of game text and cut what the page could take in by
// more than half. VELDRANE_GPU_COMPOSITING=1 turns it back on.
bool gpu_compositing() {
  static const bool on = std::getenv("VELDRANE_GPU_COMPOSITING") != nullptr;
  return on;
}

void open_externally(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    std::fprintf(stderr, "veldrane: cannot open a link: %s\n", error->message);
    g_error_free(error);
  }
}

// The built-in pages talk to the core through the message handler, never over the network.
// WebKit loads the pages' scripts and stylesheets from the app scheme as 'self' but refuses
// their pictures (img elements, CSS masks) unless the scheme is named.
std::string page_policy() {
  return content_security_policy("", std::string(kScheme) + ":");
}

// The next batch of a window's events for its page; an empty body means nothing waits, and the
// core wakes the page when something does. Each pull acknowledges the batch before it: the page
// pulls again only once it has handled that one.
void serve_events(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  auto* box =
      view
          ? static_cast<std::shared_ptr<PageOutbox>*>(g_object_get_data(G_OBJECT(view), kEventsKey))
          : nullptr;
  if (!box || !page || !starts_with(page, kAppOrigin)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no events here");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  (*box)->acknowledge_all();
  auto* batch = new std::string((*box)->take_batch());
  GBytes* bytes = g_bytes_new_with_free_func(
      batch->data(), batch->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, batch);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_app_file(WebKitURISchemeRequest* request, gpointer) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path && *raw_path ? raw_path + 1 : "";
  if (path.empty()) path = "index.html";
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (path == kEventsPath && starts_with(uri, kAppOrigin)) return serve_events(request);
  std::span<const std::uint8_t> bytes;
  std::string type;
  int status = 200;
  if (!starts_with(uri, kAppOrigin)) {
    status = 404;
  } else if (const EmbeddedFile* file = find_embedded(path)) {
    bytes = file->bytes();
    type = std::string(mime_type_for(path));
  } else if (path == "index.html" || path == "chat.html") {
    auto page = missing_ui_page();
    bytes = {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()};
    type = "text/html; charset=utf-8";
    status = 503;
  } else {
    status = 404;
  }
  if (status == 404) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes live in the executable for the whole run: no copy, nothing to free.
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), bytes.size(), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, bytes.size());
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Once headers are given, WebKit reads the type from them; without this one a stylesheet is
  // refused under nosniff.
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", page_policy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// GTK's simple input method starts typing a hexadecimal code point on Ctrl+Shift+U, so the
// page never sees that shortcut. Its hex entry starts only on the upper-case keyval: handing the
// press on as "u" keeps the physical key and the modifiers (what the page's shortcuts read) and
// leaves dead keys and compose sequences to the input method as before.
gboolean keep_shortcut_from_hex_entry(GtkWidget*, GdkEventKey* event, gpointer) {
  constexpr auto kCtrlShift = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
  if (event->keyval == GDK_KEY_U && (event->state & (kCtrlShift | GDK_MOD1_MASK)) == kCtrlShift) {
    event->keyval = GDK_KEY_u;
  }
  return FALSE;
}

WebKitWebContext*& shared_context() {
  static WebKitWebContext* context = nullptr;
  return context;
}

WebKitWebContext* app_context() {
  return shared_context();
}

}  // namespace

void plan_page_memory() {
  constexpr unsigned long long kPlannedBytes = 8ULL << 30;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return;
  if (static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page_size) <=
      kPlannedBytes) {
    return;
  }
  // The web processes inherit this process's environment.
  setenv("JSC_forceRAMSize", std::to_string(kPlannedBytes).c_str(), /*overwrite=*/0);
}

void register_app_scheme(const std::filesystem::path& webview_data) {
  if (shared_context()) return;
  // The pages' own storage (two local-storage keys) lives beside the player's files.
  WebKitWebsiteDataManager* data = nullptr;
  if (!webview_data.empty()) {
    const auto cache = webview_data / "cache";
    data = webkit_website_data_manager_new("base-data-directory", webview_data.c_str(),
                                           "base-cache-directory", cache.c_str(), nullptr);
  }
  WebKitWebContext* c =
      data ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
  if (data) g_object_unref(data);
  webkit_web_context_register_uri_scheme(c, kScheme, serve_app_file, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(c);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  shared_context() = c;
}

// Messages for one page, posted from any thread and delivered on the main thread in the order
// they were posted, many per script run.
struct Outbox {
  std::mutex mutex;
  std::vector<std::string> pending;
  bool pull = false;  // the page is to pull its events
  bool scheduled = false;
  WebKitWebView* view = nullptr;  // main thread only; null once the window is gone

  static void post(const std::shared_ptr<Outbox>& box, std::string text) {
    std::lock_guard lock(box->mutex);
    box->pending.push_back(std::move(text));
    schedule(box);
  }

  static void wake_puller(const std::shared_ptr<Outbox>& box) {
    std::lock_guard lock(box->mutex);
    box->pull = true;
    schedule(box);
  }

  static void schedule(const std::shared_ptr<Outbox>& box) {
    if (box->scheduled) return;
    box->scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, flush, new std::shared_ptr<Outbox>(box),
                    [](gpointer p) { delete static_cast<std::shared_ptr<Outbox>*>(p); });
  }

  static gboolean flush(gpointer data) {
    auto& box = *static_cast<std::shared_ptr<Outbox>*>(data);
    std::vector<std::string> messages;
    bool pull = false;
    {
      std::lock_guard lock(box->mutex);
      messages.swap(box->pending);
      pull = std::exchange(box->pull, false);
      box->scheduled = false;
    }
    if (!box->view || (messages.empty() && !pull)) return G_SOURCE_REMOVE;
    // Each message goes in as a literal, so its JSON text reaches the page unchanged.
    std::string script = "(function(v){if(!v)return;";
    for (const auto& m : messages) script += "v.deliver(" + m + ");";
    if (pull) script += "if(v.pull)v.pull();";
    script += "})(window.__veldrane);";
    webkit_web_view_evaluate_javascript(box->view, script.c_str(), script.size(), nullptr, nullptr,
                                        nullptr, delivered,
                                        reinterpret_cast<gpointer>(messages.size()));
    return G_SOURCE_REMOVE;
  }

  // A page that throws while taking its messages gets it said on stderr; the trace also
  // confirms deliveries.
  static void delivered(GObject* view, GAsyncResult* result, gpointer count) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    if (error) {
      std::fprintf(stderr, "veldrane: a page failed to take its messages: %s\n", error->message);
      g_error_free(error);
    } else if (tracing()) {
      std::fprintf(stderr, "veldrane: delivered %zu message(s)\n",
                   static_cast<size_t>(reinterpret_cast<uintptr_t>(count)));
    }
  }
};

// One GTK window with its web view.
class WebWindow {
 public:
  WebWindow(DesktopShell& shell, const WindowSpec& spec);
  ~WebWindow();

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return GTK_WINDOW(window_); }
  void post(std::string text) { Outbox::post(outbox_, std::move(text)); }
  Status set_translucent(bool enabled);
  void reload() { webkit_web_view_reload(view_); }
  // Closes without asking the page.
  void destroy() {
    closing_ = true;
    gtk_widget_destroy(window_);
  }

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  void handle(Result<PageMessage> parsed);
  std::string window_call(const PageMessage& call);
  void record_geometry();

  DesktopShell& shell_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<Outbox> outbox_ = std::make_shared<Outbox>();
  // The page's connections' messages, which it pulls through the scheme.
  std::shared_ptr<PageOutbox> events_ =
      std::make_shared<PageOutbox>([weak = std::weak_ptr<Outbox>(outbox_)] {
        if (auto box = weak.lock()) Outbox::wake_puller(box);
      });
  WindowGeometry geometry_;
  bool translucent_ = false;
  bool rgba_ = false;
  bool closing_ = false;
  bool close_prevented_ = false;
  bool keep_geometry_ = true;
  // The page asked to hear where the window moves ("moved" events).
  bool watch_moves_ = false;
  int last_x_ = 0, last_y_ = 0;
};

WebWindow::WebWindow(DesktopShell& shell, const WindowSpec& spec)
    : shell_(shell), label_(spec.label), keep_geometry_(spec.keep_geometry) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (GtkApplication* app = shell.application())
    gtk_window_set_application(GTK_WINDOW(window_), app);
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), spec.decorated);
  GdkGeometry hints{};
  hints.min_width = spec.min_width;
  hints.min_height = spec.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height);
  geometry_.width = spec.width;
  geometry_.height = spec.height;
  if (auto saved = keep_geometry_ ? shell.window_state().find(label_) : std::nullopt) {
    gtk_window_set_default_size(GTK_WINDOW(window_), std::max(saved->width, spec.min_width),
                                std::max(saved->height, spec.min_height));
    if (saved->x && saved->y) gtk_window_move(GTK_WINDOW(window_), *saved->x, *saved->y);
    if (saved->maximized) gtk_window_maximize(GTK_WINDOW(window_));
    geometry_ = *saved;
  }
  // A visual with alpha lets translucency be switched on later; without a compositor there is
  // none and the window stays opaque.
  GdkScreen* screen = gtk_widget_get_screen(window_);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
      visual && gdk_screen_is_composited(screen)) {
    gtk_widget_set_visual(window_, visual);
    rgba_ = true;
  } else {
    shell.note_no_compositor();
  }
  gtk_widget_set_app_paintable(window_, TRUE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string label_script = "window.__veldrane_label = " + Json(label_).dump() + ";";
  WebKitUserScript* script =
      webkit_user_script_new(label_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::veldrane", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(content, "veldrane");

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_context(),
                                       "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, shell.app().services.dev_build);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // With the trace on, the page's console (errors included) goes to the terminal as well.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, tracing());
  if (!gpu_compositing()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  set_translucent(false).ok();

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(keep_shortcut_from_hex_entry), nullptr);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(window_, "focus-in-event",
                   G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     gtk_window_set_urgency_hint(GTK_WINDOW(w), FALSE);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  outbox_->view = view_;
  g_object_set_data_full(G_OBJECT(view_), kEventsKey, new std::shared_ptr<PageOutbox>(events_),
                         [](gpointer p) { delete static_cast<std::shared_ptr<PageOutbox>*>(p); });
  webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + spec.page).c_str());
  if (spec.takes_focus) {
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
  } else {
    // Opening must not take the keyboard from the window the player is typing in.
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
    gtk_widget_show_all(window_);
  }
}

WebWindow::~WebWindow() {
  events_->close();
  std::lock_guard lock(outbox_->mutex);
  outbox_->view = nullptr;
  outbox_->pending.clear();
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  {
    std::lock_guard lock(w->outbox_->mutex);
    w->outbox_->view = nullptr;
  }
  if (w->keep_geometry_) w->shell_.window_state().remember(w->label_, w->geometry_);
  w->shell_.window_destroyed(w->label_);  // deletes w
}

Status WebWindow::set_translucent(bool enabled) {
  if (enabled && !rgba_) {
    return make_error("translucency needs a compositing desktop; this window has no alpha");
  }
  translucent_ = enabled;
  const double* bg = shell_.window_template().background;
  GdkRGBA color{bg[0], bg[1], bg[2], enabled ? 0.0 : 1.0};
  webkit_web_view_set_background_color(view_, &color);
  gtk_widget_queue_draw(window_);
  return {};
}

gboolean WebWindow::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const double* bg = w->shell_.window_template().background;
  cairo_set_source_rgba(cr, bg[0], bg[1], bg[2], w->translucent_ ? 0.0 : 1.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;  // the web view draws on top
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->record_geometry();
  if (w->watch_moves_) {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w->window_), &x, &y);
    if (x != w->last_x_ || y != w->last_y_) {
      w->last_x_ = x;
      w->last_y_ = y;
      const int scale = gtk_widget_get_scale_factor(w->window_);
      w->post(event_text("moved", {{"x", x * scale}, {"y", y * scale}}));
    }
  }
  return FALSE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->geometry_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

void WebWindow::record_geometry() {
  // A maximized window keeps the size and place it will return to.
  if (geometry_.maximized) return;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  geometry_.width = width;
  geometry_.height = height;
  geometry_.x = x;
  geometry_.y = y;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->closing_) return FALSE;
  // The page may keep the window open: it hears "close-requested" and answers prevent_close
  // within the same turn. The answer arrives before the script's completion, so the flag is
  // set by the time the callback looks at it.
  w->close_prevented_ = false;
  const std::string script = "(function(v){if(v)v.deliver(" +
                             event_text("close-requested", nullptr) + ");})(window.__veldrane);";
  struct Ask {
    DesktopShell* shell;
    std::string label;
  };
  webkit_web_view_evaluate_javascript(
      w->view_, script.c_str(), script.size(), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        WebWindow* window = ask->shell->find(ask->label);
        if (window && !window->close_prevented_) window->destroy();
      },
      new Ask{&w->shell_, w->label_});
  return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(request);
  if (starts_with(uri, kAppOrigin) && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    const bool link_click =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (!(link_click && (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Links to the web, mail and phone go to the system's handler. The window never leaves the
  // built-in pages: a foreign page there would reach the command table.
  if (external_scheme(uri)) open_externally(uri.c_str());
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(
      w->window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
      confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), w->shell_.window_template().title.c_str());
  const int answer = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, answer == GTK_RESPONSE_OK);
  return TRUE;
}

void WebWindow::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  // Only the built-in pages may call commands.
  const char* page = webkit_web_view_get_uri(w->view_);
  if (!page || !starts_with(page, kAppOrigin)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The page posts its message as JSON text, read as the page wrote it; a posted value is
  // taken as well (WebKit writes it out again, in an order of its own).
  char* json =
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  if (!json) return;
  auto parsed = parse_page_text(json, &w->shell_.runner().table());
  g_free(json);
  w->handle(std::move(parsed));
}

void WebWindow::handle(Result<PageMessage> parsed) {
  if (!parsed) {
    std::fprintf(stderr, "veldrane: %s\n", parsed.error().message.c_str());
    return;
  }
  if (parsed->refusal) {
    post(error_text(parsed->id, *parsed->refusal));
    return;
  }
  if (parsed->kind == PageMessage::Kind::WindowCall) {
    post(window_call(*parsed));
    return;
  }
  std::weak_ptr<Outbox> weak_box = outbox_;
  Caller caller{label_,
                [events = events_](const Json& channel) -> std::shared_ptr<EventSink> {
                  auto number = channel_number(channel);
                  if (!number) return nullptr;
                  return std::make_shared<OutboxSink>(events, *number);
                },
                &shell_};
  shell_.runner().run(parsed->name, std::move(caller), std::move(parsed->args),
                      [weak_box, id = parsed->id](const Result<Reply>& result) {
                        if (auto box = weak_box.lock()) Outbox::post(box, reply_text(id, result));
                      });
}

std::string WebWindow::window_call(const PageMessage& call) {
  const Json& args = call.args.is_object() ? call.args : Json::object();
  GtkWindow* win = window();
  const int scale = gtk_widget_get_scale_factor(window_);
  auto number = [&](const char* key) -> std::optional<double> {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  auto flag = [&](const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
  };
  const Json null;
  const std::string& name = call.name;
  if (name == "label") return ok_text(call.id, label_);
  if (name == "set_title") {
    auto it = args.find("title");
    if (it == args.end() || !it->is_string()) return error_text(call.id, "set_title needs a title");
    gtk_window_set_title(win, it->get<std::string>().c_str());
    return ok_text(call.id, null);
  }
  if (name == "request_attention") {
    gtk_window_set_urgency_hint(win, TRUE);
    return ok_text(call.id, null);
  }
  if (name == "set_always_on_top") {
    gtk_window_set_keep_above(win, flag("enabled"));
    return ok_text(call.id, null);
  }
  if (name == "set_focus") {
    gtk_window_present(win);
    return ok_text(call.id, null);
  }
  if (name == "outer_position") {
    int x = 0, y = 0;
    gtk_window_get_position(win, &x, &y);
    return ok_text(call.id, {{"x", x * scale}, {"y", y * scale}});
  }
  if (name == "inner_size") {
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    return ok_text(call.id, {{"width", width * scale}, {"height", height * scale}});
  }
  if (name == "scale_factor") return ok_text(call.id, scale);
  if (name == "inner_position") {
    int x = 0, y = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(view_)))
      gdk_window_get_origin(gdk, &x, &y);
    return ok_text(call.id, {{"x", x * scale}, {"y", y * scale}});
  }
  if (name == "watch_moves") {
    watch_moves_ = true;
    gtk_window_get_position(win, &last_x_, &last_y_);
    return ok_text(call.id, null);
  }
  if (name == "start_resize_dragging") {
    static const std::pair<std::string_view, GdkWindowEdge> kEdges[] = {
        {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
        {"North", GDK_WINDOW_EDGE_NORTH},
        {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
        {"West", GDK_WINDOW_EDGE_WEST},
        {"East", GDK_WINDOW_EDGE_EAST},
        {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
        {"South", GDK_WINDOW_EDGE_SOUTH},
        {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
    };
    auto it = args.find("direction");
    const std::string direction = it != args.end() && it->is_string() ? it->get<std::string>() : "";
    auto edge = std::find_if(std::begin(kEdges), std::end(kEdges),
                             [&](const auto& e) { return e.first == direction; });
    if (edge == std::end(kEdges)) {
      return error_text(call.id, "start_resize_dragging needs a direction such as SouthEast");
    }
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_resize_drag(win, edge->second, 1, x, y, GDK_CURRENT_TIME);
    return ok_text(call.id, null);
  }
  if (name == "set_position") {
    auto x = number("x"), y = number("y");
    if (!x || !y) return error_text(call.id, "set_position needs x and y");
    gtk_window_move(win, static_cast<int>(*x), static_cast<int>(*y));
    return ok_text(call.id, null);
  }
  if (name == "set_size") {
    auto width = number("width"), height = number("height");
    if (!width || !height || *width < 1 || *height < 1) {
      return error_text(call.id, "set_size needs a positive width and height");
    }
    gtk_window_resize(win, static_cast<int>(*width), static_cast<int>(*height));
    return ok_text(call.id, null);
  }
  if (name == "start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_move_drag(win, 1, x, y, GDK_CURRENT_TIME);
    return ok_text(call.id, null);
  }
  if (name == "prevent_close") {
    close_prevented_ = true;
    return ok_text(call.id, null);
  }
  if (name == "close") {
    // Not from inside the view's own signal: destroy it once this message is handled.
    struct Close {
      DesktopShell* shell;
      std::string label;
    };
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<Close> c(static_cast<Close*>(data));
          if (WebWindow* w = c->shell->find(c->label)) w->destroy();
          return G_SOURCE_REMOVE;
        },
        new Close{&shell_, label_});
    return ok_text(call.id, null);
  }
  if (name == "emit_to") {
    auto target = args.find("label");
    auto event = args.find("event");
    if (target == args.end() || !target->is_string() || event == args.end() ||
        !event->is_string()) {
      return error_text(call.id, "emit_to needs a label and an event name");
    }
    auto payload = args.find("payload");
    if (tracing()) {
      // The start of the payload is enough to follow what the windows tell each other.
      constexpr std::size_t kShown = 400;
      std::string shown = payload == args.end() ? "null" : payload->dump();
      if (shown.size() > kShown) shown = shown.substr(0, kShown) + "...";
      std::fprintf(stderr, "veldrane: event %s from %s to %s: %s\n",
                   event->get<std::string>().c_str(), label_.c_str(),
                   target->get<std::string>().c_str(), shown.c_str());
    }
    if (WebWindow* other = shell_.find(target->get<std::string>())) {
      other->post(event_text(event->get<std::string>(), payload == args.end() ? null : *payload));
    }
    return ok_text(call.id, null);
  }
  return error_text(call.id, "unknown window call " + name);
}

DesktopShell::DesktopShell(AppContext& app, WindowTemplate window_template,
                           std::filesystem::path window_state_file)
    : app_(app),
      template_(std::move(window_template)),
      runner_(app.table, kCommandWorkers),
      window_state_(std::move(window_state_file)) {
  window_state_.load();
}

DesktopShell::~DesktopShell() = default;

Result<WebWindow*> DesktopShell::open_window(const std::string& label, int width) {
  const WindowTemplate& t = template_;
  return open_window(
      WindowSpec{label, t.page, t.title, width, t.height, t.min_width, t.min_height, true, true});
}

Result<WebWindow*> DesktopShell::open_window(const WindowSpec& spec) {
  if (windows_.count(spec.label)) {
    return make_error("a window labelled " + spec.label + " already exists");
  }
  auto window = std::make_unique<WebWindow>(*this, spec);
  WebWindow* raw = window.get();
  windows_.emplace(spec.label, std::move(window));
  return raw;
}

void DesktopShell::note_no_compositor() {
  if (told_no_compositor_) return;
  told_no_compositor_ = true;
  std::fprintf(stderr,
               "veldrane: no compositing window manager runs; windows stay opaque (no "
               "translucent background)\n");
}

void DesktopShell::run() {
  if (application_) {
    // The windows are opened by the application's activations; it ends with the last one.
    running_ = true;
    g_application_run(G_APPLICATION(application_), 0, nullptr);
    running_ = false;
    window_state_.save();
    return;
  }
  if (windows_.empty()) return;
  running_ = true;
  gtk_main();
  running_ = false;
  window_state_.save();
}

void DesktopShell::close_all() {
  // By label, looked up again each time: closing a client window also closes its chat window,
  // so a list of window pointers taken beforehand would point at freed windows.
  std::vector<std::string> labels;
  for (auto& [label, _] : windows_) labels.push_back(label);
  for (const auto& label : labels) {
    if (WebWindow* w = find(label)) w->destroy();
  }
}

WebWindow* DesktopShell::find(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void DesktopShell::window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  std::unique_ptr<WebWindow> gone = std::move(it->second);
  windows_.erase(it);
  veldrane::window_destroyed(app_, label);
  // A chat window has no one to feed it once its client window is gone, and its page turns
  // close requests into "dock" messages nobody hears: it goes with its owner.
  if (WebWindow* chat = find(label + std::string(kChatSuffix))) chat->destroy();
  window_state_.save();
  if (!windows_.empty() || !running_) return;
  // Ends the loop at once: the application would otherwise drain it and run the callbacks of
  // deliveries to pages that are gone.
  if (application_) {
    g_application_quit(G_APPLICATION(application_));
  } else {
    gtk_main_quit();
  }
}

Status DesktopShell::new_window(double width) {
  return on_main_thread([this, width]() -> Status {
    const std::string label = "window-" + std::to_string(next_window_++);
    const double wide = std::max(width, static_cast<double>(template_.min_width));
    const int inner = wide > 100000 ? 100000 : static_cast<int>(wide);
    auto opened = open_window(label, inner);
    if (!opened) return opened.error();
    return {};
  });
}

Status DesktopShell::open_chat_window(std::string_view owner, const ChatBounds& bounds) {
  return on_main_thread([this, label = std::string(owner) + std::string(kChatSuffix),
                         owner = std::string(owner), bounds]() -> Status {
    if (WebWindow* existing = find(label)) {
      // Its page announces itself again to the owner, which then sends the whole history.
      existing->reload();
      return {};
    }
    GdkDisplay* display = gdk_display_get_default();
    std::vector<MonitorArea> monitors;
    std::optional<std::size_t> caller_monitor;
    if (display) {
      WebWindow* caller = find(owner);
      GdkMonitor* near = caller && gtk_widget_get_window(GTK_WIDGET(caller->window()))
                             ? gdk_display_get_monitor_at_window(
                                   display, gtk_widget_get_window(GTK_WIDGET(caller->window())))
                             : nullptr;
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_workarea(m, &area);
        const int scale = gdk_monitor_get_scale_factor(m);
        monitors.push_back(
            {{static_cast<long long>(area.x) * scale, static_cast<long long>(area.y) * scale,
              static_cast<long long>(area.width) * scale,
              static_cast<long long>(area.height) * scale},
             static_cast<double>(scale)});
        if (m == near) caller_monitor = monitors.size() - 1;
      }
    }
    const ScreenPoint at = fit_chat_window(bounds, monitors, caller_monitor);
    auto logical = [](double v, int lo) {
      return std::max(lo, v > 100000 ? 100000 : static_cast<int>(std::lround(v)));
    };
    auto made =
        open_window(WindowSpec{label, "chat.html", "Chat", logical(bounds.width, kChatMinWidth),
                               logical(bounds.height, kChatMinHeight), kChatMinWidth,
                               kChatMinHeight, false, false, false});
    if (!made) return made.error();
    GtkWindow* win = (*made)->window();
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(win));
    gtk_window_move(win, at.x / scale, at.y / scale);
    // The corners are rounded by the page, which paints them on the see-through window.
    return {};
  });
}

Status DesktopShell::close_chat_window(std::string_view owner) {
  return on_main_thread([&]() -> Status {
    if (WebWindow* chat = find(std::string(owner) + std::string(kChatSuffix))) chat->destroy();
    return {};
  });
}

Status DesktopShell::set_translucent(std::string_view label, bool enabled) {
  return on_main_thread([&]() -> Status {
    WebWindow* w = find(std::string(label));
    if (!w) return make_error("no window labelled " + std::string(label));
    return w->set_translucent(enabled);
  });
}

bool DesktopShell::beep() {
  return on_main_thread([] {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    gdk_display_beep(display);
    return true;
  });
}

bool DesktopShell::assistive_technology() {
  return desktop_assistive_technology();
}

Result<std::optional<std::filesystem::path>> DesktopShell::open_file(std::string_view label,
                                                                     const FileFilter& filter) {
  return file_dialog(label, filter, false, {});
}

Result<std::optional<std::filesystem::path>> DesktopShell::save_file(
    std::string_view label, const FileFilter& filter, std::string_view proposed_name) {
  return file_dialog(label, filter, true, proposed_name);
}

Result<std::optional<std::filesystem::path>> DesktopShell::file_dialog(
    std::string_view label, const FileFilter& filter, bool save, std::string_view proposed_name) {
  using Answer = Result<std::optional<std::filesystem::path>>;
  if (g_main_context_is_owner(g_main_context_default())) {
    return make_error("a file dialog cannot be shown from the window thread");
  }
  // The dialog runs on the main thread without blocking it; this worker waits for the answer.
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  struct Request {
    DesktopShell* shell;
    std::string label;
    FileFilter filter;
    bool save;
    std::string proposed;
    std::shared_ptr<std::promise<Answer>> answer;
  };
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Request*>(data);
        WebWindow* parent = r->shell->find(r->label);
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            nullptr, parent ? parent->window() : nullptr,
            r->save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
            nullptr);
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, r->filter.name.c_str());
        for (const auto& ext : r->filter.extensions) {
          // Patterns are case-sensitive; "WAV" files count as sounds too.
          std::string pattern = "*.";
          for (char c : ext) {
            const char lower = static_cast<char>(g_ascii_tolower(c));
            const char upper = static_cast<char>(g_ascii_toupper(c));
            pattern += lower == upper ? std::string(1, c) : std::string("[") + lower + upper + "]";
          }
          gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
        if (r->save) {
          gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
          if (!r->proposed.empty()) {
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), r->proposed.c_str());
          }
        }
        g_signal_connect(dialog, "response",
                         G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                           std::unique_ptr<Request> r(static_cast<Request*>(data));
                           std::optional<std::filesystem::path> chosen;
                           if (response == GTK_RESPONSE_ACCEPT) {
                             if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                               chosen = std::filesystem::path(file);
                               g_free(file);
                             }
                           }
                           r->answer->set_value(chosen);
                           g_object_unref(d);
                         }),
                         r);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        return G_SOURCE_REMOVE;
      },
      new Request{this, std::string(label), filter, save, std::string(proposed_name), answer});
  return future.get();
}

}  // namespace veldrane
