#include "shells/serve/browser_server.h"

#include <malloc.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>

#include "shells/assets/embedded_assets.h"
#include "shells/bridge/page_outbox.h"

namespace veldrane {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Requests carry no body worth having; replies and saves travel over the socket instead.
constexpr std::size_t kMaxRequestHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxRequestBodyBytes = 16 * 1024;
// The largest page message: a trigger list export sent as an array of byte values.
constexpr std::size_t kMaxSocketMessageBytes = 64 * 1024 * 1024;
constexpr auto kHttpIdleTimeout = std::chrono::seconds(30);
// Event frames for a tab: each frame costs the page a task of its own (about 0.2 ms before any
// of our code runs), so a flood crosses in few, large ones; the page still handles one in a few
// milliseconds, so a key typed during a flood waits little.
constexpr std::size_t kFrameBytes = 64 * 1024;

std::string not_in_browser(std::string_view what) {
  return std::string(what) + " is not available in the browser; use the desktop client";
}

// Windows, dialogs and the beep belong to the desktop; in a browser the page copes.
class BrowserWindows final : public WindowHost {
 public:
  Status new_window(double) override {
    return make_error("new windows are not available in the browser; open another tab instead");
  }
  // The page opens its chat window itself, as a pop-up of the tab.
  Status open_chat_window(std::string_view, const ChatBounds&) override {
    return make_error("in the browser the page opens the chat window itself, as a pop-up");
  }
  Status close_chat_window(std::string_view) override { return {}; }
  Status set_translucent(std::string_view, bool) override {
    return make_error(not_in_browser("translucency"));
  }
  bool beep() override { return false; }
  Result<std::optional<std::filesystem::path>> open_file(std::string_view,
                                                         const FileFilter&) override {
    return make_error(not_in_browser("the file dialog"));
  }
  Result<std::optional<std::filesystem::path>> save_file(std::string_view, const FileFilter&,
                                                         std::string_view) override {
    return make_error(not_in_browser("the file dialog"));
  }
};

}  // namespace

// One tab: a WebSocket carrying the bridge messages, under a label the server assigned.
class TabSession : public std::enable_shared_from_this<TabSession> {
 public:
  TabSession(BrowserServer& server, tcp::socket socket, std::string wanted_label)
      : server_(server), ws_(std::move(socket)), wanted_label_(std::move(wanted_label)) {}

  void accept(http::request<http::string_body> request) {
    std::weak_ptr<TabSession> weak = weak_from_this();
    box_ = std::make_shared<PageOutbox>(
        [weak, executor = ws_.get_executor()] {
          asio::post(executor, [weak] {
            if (auto self = weak.lock()) self->write_next();
          });
        },
        kFrameBytes);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kMaxSocketMessageBytes);
    // A batch goes out as one frame, not as many small fragments for the page to join.
    ws_.auto_fragment(false);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->opened();
    });
  }

  // Any thread: queues a message for the page.
  void post(std::string text) { box_->post_message(std::move(text)); }

  const std::string& label() const { return label_; }

 private:
  void opened() {
    label_ = server_.open_tab(shared_from_this(), wanted_label_);
    send(Json{{"hello", {{"label", label_}}}}.dump());
    read_next();
  }

  void read_next() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->closed();
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      if (self->ws_.got_text()) {
        self->handle(text);
      } else {
        self->acknowledged(text);
      }
      self->read_next();
    });
  }

  void send(std::string text) { box_->post_message(std::move(text)); }

  // The page's only binary message: how many bytes of event frames it has handled (u32, little
  // endian), which lets its connections read on.
  void acknowledged(const std::string& bytes) {
    if (bytes.size() != 4) {
      std::fprintf(stderr, "veldrane-serve: a tab sent a binary message that is not an ack\n");
      return;
    }
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<std::uint8_t>(bytes[i]);
    box_->acknowledge(n);
  }

  // Writes what the outbox holds, one piece at a time, until it is empty.
  void write_next() {
    if (writing_ || closed_) return;
    auto piece = box_->take_piece();
    if (!piece) return;
    writing_ = true;
    writing_bytes_ = std::move(piece->bytes);
    ws_.binary(piece->binary);
    ws_.async_write(asio::buffer(writing_bytes_),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->writing_ = false;
                      if (ec) return self->closed();
                      self->write_next();
                    });
  }

  void closed() {
    if (closed_) return;
    closed_ = true;
    box_->close();
    writing_bytes_ = {};
    if (!label_.empty()) server_.close_tab(label_);
    // A flood's pieces leave many freed blocks behind; give them back to the system now.
    malloc_trim(0);
  }

  void handle(const std::string& text) {
    auto parsed = parse_page_text(text, &server_.runner().table());
    if (!parsed) {
      std::fprintf(stderr, "veldrane-serve: %s\n", parsed.error().message.c_str());
      return;
    }
    if (parsed->refusal) {
      send(error_text(parsed->id, *parsed->refusal));
      return;
    }
    if (parsed->kind == PageMessage::Kind::WindowCall) {
      send(window_call(*parsed));
      return;
    }
    std::weak_ptr<TabSession> weak = weak_from_this();
    Caller caller{label_,
                  [weak](const Json& channel) -> std::shared_ptr<EventSink> {
                    auto number = channel_number(channel);
                    auto self = weak.lock();
                    if (!number || !self) return nullptr;
                    return std::make_shared<OutboxSink>(self->box_, *number);
                  },
                  &server_.windows()};
    server_.runner().run(parsed->name, std::move(caller), std::move(parsed->args),
                         [weak, id = parsed->id](const Result<Reply>& result) {
                           if (auto self = weak.lock()) self->post(reply_text(id, result));
                         });
  }

  std::string window_call(const PageMessage& call) {
    if (call.name == "label") return ok_text(call.id, label_);
    if (call.name == "emit_to") {
      const Json& args = call.args;
      auto target = args.find("label");
      auto event = args.find("event");
      if (target == args.end() || !target->is_string() || event == args.end() ||
          !event->is_string()) {
        return error_text(call.id, "emit_to needs a label and an event name");
      }
      auto payload = args.find("payload");
      if (auto tab = server_.find_tab(target->get<std::string>())) {
        tab->post(event_text(event->get<std::string>(),
                             payload == args.end() ? Json(nullptr) : *payload));
      }
      return ok_text(call.id, nullptr);
    }
    return error_text(call.id, not_in_browser("the window call " + call.name));
  }

  BrowserServer& server_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::shared_ptr<PageOutbox> box_;
  std::string writing_bytes_;
  std::string label_;
  bool writing_ = false;
  // A chat pop-up asks for its owner's label + "-chat"; other tabs get the next free label.
  std::string wanted_label_;
  bool closed_ = false;
};

namespace {

// One HTTP connection: checks every request, serves the embedded files and hands WebSocket
// upgrades to a TabSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(BrowserServer& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)) {}

  void read_next() {
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeaderBytes);
    parser_->body_limit(kMaxRequestBodyBytes);
    stream_.expires_after(kHttpIdleTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->close();
                       self->handle(self->parser_->release());
                     });
  }

 private:
  void handle(http::request<http::string_body> request) {
    RequestGuard::Headers headers;
    headers.target = std::string_view(request.target().data(), request.target().size());
    headers.host_count = static_cast<int>(request.count(http::field::host));
    headers.host =
        std::string_view(request[http::field::host].data(), request[http::field::host].size());
    headers.origin_count = static_cast<int>(request.count(http::field::origin));
    headers.origin =
        std::string_view(request[http::field::origin].data(), request[http::field::origin].size());
    headers.cookie =
        std::string_view(request[http::field::cookie].data(), request[http::field::cookie].size());
    const std::string path(headers.target.substr(0, headers.target.find('?')));
    host_ = std::string(headers.host);

    if (auto refusal = server_.guard().refusal(headers)) {
      return respond(request, http::status::forbidden, "text/plain; charset=utf-8",
                     "forbidden: " + *refusal + "\n", false);
    }
    if (websocket::is_upgrade(request)) {
      if (path != "/ws") {
        return respond(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n",
                       false);
      }
      stream_.expires_never();
      auto wanted = query_param(headers.target, "label");
      std::make_shared<TabSession>(server_, stream_.release_socket(),
                                   wanted ? std::string(*wanted) : std::string())
          ->accept(std::move(request));
      return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      return respond(request, http::status::method_not_allowed, "text/plain; charset=utf-8",
                     "only GET and HEAD are served\n", false);
    }
    set_cookie_ = server_.guard().token_in_query(headers.target);
    const std::string file = path == "/" ? "index.html" : path.substr(1);
    if (const EmbeddedFile* asset = find_embedded(file)) {
      auto bytes = asset->bytes();
      return respond(request, http::status::ok, mime_type_for(file),
                     std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     request.keep_alive());
    }
    if (file == "index.html") {
      return respond(request, http::status::service_unavailable, "text/html; charset=utf-8",
                     std::string(missing_ui_page()), request.keep_alive());
    }
    respond(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n",
            request.keep_alive());
  }

  void respond(const http::request<http::string_body>& request, http::status status,
               std::string_view type, std::string body, bool keep_alive) {
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->set(http::field::server, "veldrane-serve");
    response->set(http::field::content_type, beast::string_view(type.data(), type.size()));
    // The page may connect back to this server's socket and nowhere else.
    const std::string socket_origin = host_.empty() ? std::string() : "ws://" + host_;
    response->set("Content-Security-Policy", content_security_policy(socket_origin));
    response->set("X-Content-Type-Options", "nosniff");
    response->set("X-Frame-Options", "DENY");
    // The page's address carries the token: never hand it to another site.
    response->set("Referrer-Policy", "no-referrer");
    response->set(http::field::cache_control, "no-store");
    if (set_cookie_) response->set(http::field::set_cookie, server_.guard().cookie_header());
    const bool head = request.method() == http::verb::head;
    response->body() = std::move(body);
    response->prepare_payload();
    if (head) response->body().clear();
    response->keep_alive(keep_alive);
    set_cookie_ = false;
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response, keep_alive](beast::error_code ec, std::size_t) {
          if (ec || !keep_alive) return self->close();
          self->read_next();
        });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  BrowserServer& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string host_;
  bool set_cookie_ = false;
};

}  // namespace

BrowserServer::BrowserServer(asio::io_context& io, tcp::acceptor acceptor, RequestGuard guard,
                             AppContext& app)
    : io_(io),
      acceptor_(std::move(acceptor)),
      guard_(std::move(guard)),
      app_(app),
      runner_(app.table, 4),
      windows_(std::make_unique<BrowserWindows>()) {}

BrowserServer::~BrowserServer() = default;

void BrowserServer::start() {
  accept_next();
}

void BrowserServer::accept_next() {
  acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) std::make_shared<HttpSession>(*this, std::move(socket))->read_next();
    accept_next();
  });
}

std::string BrowserServer::open_tab(const std::shared_ptr<TabSession>& tab,
                                    const std::string& wanted) {
  // A chat pop-up gets the label its owner's events are addressed to, while the owner is
  // there and no other tab holds it.
  constexpr std::string_view kChat = "-chat";
  if (wanted.size() > kChat.size() && wanted.ends_with(kChat) && !find_tab(wanted) &&
      find_tab(wanted.substr(0, wanted.size() - kChat.size()))) {
    tabs_[wanted] = tab;
    return wanted;
  }
  // The first tab, and a reloaded first tab, is `main`; the others are numbered like the
  // desktop's extra windows.
  std::string label = "main";
  if (auto it = tabs_.find(label); it != tabs_.end() && !it->second.expired()) {
    label = "window-" + std::to_string(next_window_++);
  }
  tabs_[label] = tab;
  return label;
}

void BrowserServer::close_tab(const std::string& label) {
  tabs_.erase(label);
  window_destroyed(app_, label);
}

std::shared_ptr<TabSession> BrowserServer::find_tab(const std::string& label) const {
  auto it = tabs_.find(label);
  return it == tabs_.end() ? nullptr : it->second.lock();
}

}  // namespace veldrane
