// Black-box tests of veldrane-serve: the real binary on a real socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "app/commands.h"

extern char** environ;

namespace veldrane {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Starts the server with a throwaway data folder and reads the address it prints.
class Server {
 public:
  // Spawns the binary with exactly three environment variables, so its data and home point into
  // the temporary folder and its session bus address names a path that does not exist. Its stdout
  // goes to a pipe, and the constructor blocks until the first line arrives, then takes the port
  // and token from it.
  Server() {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; data_ keeps
    // the result for removal in the destructor.
    char pattern[] = "/tmp/veldrane-serve-test-XXXXXX";
    data_ = mkdtemp(pattern);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env_strings = {"XDG_DATA_HOME=" + data_.string(),
                                            "HOME=" + data_.string(),
                                            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    std::vector<char*> env;
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(VELDRANE_SERVE_BINARY), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, VELDRANE_SERVE_BINARY, &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its own write end, so if the child exits without printing, fgets sees end
    // of file instead of blocking on a pipe the parent still holds open.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512] = {};
    EXPECT_NE(fgets(line, sizeof line, f), nullptr);
    fclose(f);
    unsigned port = 0;
    // 129 bytes hold the 128 characters %128s can store plus the terminating null.
    char token[129] = {};
    EXPECT_EQ(sscanf(line, "veldrane-serve: http://127.0.0.1:%u/?token=%128s", &port, token), 2)
        << line;
    port_ = static_cast<std::uint16_t>(port);
    token_ = token;
  }
  // The blocking waitpid reaps the child before its data folder is deleted.
  ~Server() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    std::filesystem::remove_all(data_);
  }
  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  std::filesystem::path data_;
  std::uint16_t port_ = 0;
  std::string token_;
};

// A function-local static starts the server at the first call and stops it at program exit, so
// every test shares one process and one data folder.
Server& server() {
  static Server s;  // one server for the whole test binary run
  return s;
}

struct Request {
  std::string target;
  std::map<std::string, std::string> headers;  // Host defaults to the server's
};

// Each request uses its own connection: one HTTP/1.1 GET, one full response read, and the socket
// closes on return.
http::response<http::string_body> get(const Request& r) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), server().port()));
  http::request<http::string_body> req(http::verb::get, r.target, 11);
  req.set(http::field::host, server().host());
  // Caller headers are set after the default Host, and set replaces a field, so a "Host" entry
  // overrides it.
  for (const auto& [k, v] : r.headers) req.set(k, v);
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  return res;
}

// Opens a tab socket, or records that the server declined the handshake.
struct Tab {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  // True only when the server answered the upgrade with something other than 101; other handshake
  // errors leave it false.
  bool declined = false;
  // Stays empty unless the handshake succeeded and the hello arrived; the destructor uses this to
  // decide whether to close.
  std::string label;

  explicit Tab(const Request& r) {
    ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), server().port()));
    ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
      for (const auto& [k, v] : r.headers) req.set(k, v);
    }));
    std::string host = server().host();
    // handshake writes its host argument as the Host header, so an override must be passed here as
    // well as through the decorator.
    if (auto h = r.headers.find("Host"); h != r.headers.end()) host = h->second;
    websocket::response_type res;
    beast::error_code ec;
    ws.handshake(res, host, r.target, ec);
    if (ec) {
      declined = ec == websocket::error::upgrade_declined;
      return;
    }
    // The first message after a handshake must be {"hello":{"label":...}}; at() throws if either
    // key is missing.
    label = receive().at("hello").at("label").get<std::string>();
  }
  // Closes the socket and waits until the server has let go of the tab, so the next test
  // starts from a server without it.
  ~Tab() {
    if (label.empty()) return;
    beast::error_code ec;
    ws.close(websocket::close_code::normal, ec);
    // After the close frame, raw bytes are read until an error, normally end of file when the
    // server drops the connection; the 60 second receive timeout turns a server that never lets go
    // into an error instead of a hang.
    timeval limit{60, 0};
    setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    while (!ec) ws.next_layer().read_some(asio::buffer(&byte, 1), ec);
  }
  Json receive() {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return Json::parse(beast::buffers_to_string(buffer.data()));
  }
  void send(const Json& message) { send_text(message.dump()); }
  void send_text(const std::string& text) { ws.write(asio::buffer(text)); }
  // Assumes the next message is the reply; an event already queued for this tab would be returned
  // instead.
  Json call(const Json& message) {
    send(message);
    return receive();
  }
};

std::string with_token(std::string path) {
  return path + "?token=" + server().token();
}

// Each case is tried three ways: a plain GET, a Beast WebSocket handshake, and a hand-built
// upgrade GET whose status must be 101 or 403.
TEST(ServeSecurity, RequestsWithoutTheRightTokenHostOrOriginAreRefused) {
  const std::string own_origin = "http://" + server().host();
  const std::string wrong_token(server().token().size(), '0');
  struct Case {
    const char* name;
    std::string path;  // without the query
    std::string query;
    std::map<std::string, std::string> headers;
    bool allowed;
  };
  // The token cookie's name ends in the port, so port 43210 gives a name ending in _43210.
  const std::string port = std::to_string(server().port());
  const Case cases[] = {
      {"no token", "/", "", {}, false},
      {"wrong token", "/", "?token=" + wrong_token, {}, false},
      {"token prefix", "/", "?token=" + server().token().substr(0, 10), {}, false},
      {"empty token", "/", "?token=", {}, false},
      {"foreign host",
       "/",
       "?token=" + server().token(),
       {{"Host", "evil.example:" + port}},
       false},
      {"loopback host, other port",
       "/",
       "?token=" + server().token(),
       {{"Host", "127.0.0.1:1"}},
       false},
      {"host without port", "/", "?token=" + server().token(), {{"Host", "localhost"}}, false},
      {"foreign origin",
       "/",
       "?token=" + server().token(),
       {{"Origin", "http://evil.example"}},
       false},
      {"null origin", "/", "?token=" + server().token(), {{"Origin", "null"}}, false},
      {"other loopback port origin",
       "/",
       "?token=" + server().token(),
       {{"Origin", "http://127.0.0.1:1"}},
       false},
      {"wrong cookie", "/", "", {{"Cookie", "veldrane_token_" + port + "=" + wrong_token}}, false},
      {"right token", "/", "?token=" + server().token(), {}, true},
      {"right token, own origin",
       "/",
       "?token=" + server().token(),
       {{"Origin", own_origin}},
       true},
      {"localhost host", "/", "?token=" + server().token(), {{"Host", "localhost:" + port}}, true},
      {"right cookie",
       "/",
       "",
       {{"Cookie", "a=b; veldrane_token_" + port + "=" + server().token()}},
       true},
  };
  for (const auto& c : cases) {
    auto res = get({c.path + c.query, c.headers});
    // Only a 403 counts as refusal; an allowed request may return another status, such as 200 or
    // 503.
    EXPECT_EQ(res.result() == http::status::forbidden, !c.allowed) << "HTTP " << c.name;
    Tab tab({"/ws" + c.query, c.headers});
    EXPECT_EQ(tab.declined, !c.allowed) << "WebSocket " << c.name;
    // An empty label also catches a handshake that succeeded but never delivered the hello.
    EXPECT_EQ(tab.label.empty(), !c.allowed) << "WebSocket " << c.name;
    // The refusal seen as plain HTTP: the upgrade request gets a 403.
    auto upgrade = c.headers;
    // insert keeps existing keys; no case carries these four headers, so all are added.
    upgrade.insert({{"Connection", "Upgrade"},
                    {"Upgrade", "websocket"},
                    {"Sec-WebSocket-Version", "13"},
                    {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
    // The helper reads the 101 response and drops the connection without speaking WebSocket.
    auto status = get({"/ws" + c.query, upgrade}).result();
    EXPECT_EQ(status, c.allowed ? http::status::switching_protocols : http::status::forbidden)
        << "WebSocket " << c.name;
  }
}

TEST(ServeSecurity, EveryPageCarriesThePolicyAndTheTokenBecomesACookie) {
  auto res = get({with_token("/"), {}});
  // 503 with an explanation when the program was built without its UI.
  EXPECT_TRUE(res.result() == http::status::ok ||
              res.result() == http::status::service_unavailable);
  EXPECT_EQ(res["Content-Security-Policy"],
            "default-src 'self'; connect-src 'self' ws://" + server().host() +
                "; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
                "object-src 'none'; base-uri 'none'; form-action 'none'");
  EXPECT_EQ(res["Referrer-Policy"], "no-referrer");
  // The cookie covers every path, is hidden from scripts and is sent only on same-site requests.
  EXPECT_EQ(res[http::field::set_cookie], "veldrane_token_" + std::to_string(server().port()) +
                                              "=" + server().token() +
                                              "; Path=/; HttpOnly; SameSite=Strict");
  // With a valid token an unknown path is 404, not 403.
  EXPECT_EQ(get({with_token("/no-such-file.js"), {}}).result(), http::status::not_found);
  // This request has no token and is refused, yet the policy header is still set.
  EXPECT_FALSE(get({"/", {}})["Content-Security-Policy"].empty());
}

TEST(ServeTabs, TabsGetLabelsAndAnswerCommandsAndWindowCalls) {
  Tab first({with_token("/ws"), {}});
  Tab second({with_token("/ws"), {}});
  // Earlier tests opened tabs too; this expects "main" only because each Tab destructor waited
  // until the server released its tab.
  EXPECT_EQ(first.label, "main");
  // Numbered like the desktop's extra windows; the counter is never reused within a run.
  EXPECT_EQ(second.label.rfind("window-", 0), 0u) << second.label;

  EXPECT_EQ(first.call({{"id", 1}, {"cmd", "platform"}, {"args", Json::object()}}),
            (Json{{"id", 1}, {"ok", "linux"}}));
  EXPECT_EQ(first.call({{"id", 2}, {"cmd", "no_such_command"}, {"args", Json::object()}}),
            (Json{{"id", 2}, {"err", "command no_such_command not found"}}));
  // The args key may be omitted; with no settings file the reply is ok null.
  EXPECT_EQ(first.call({{"id", 3}, {"cmd", "load_settings"}}), (Json{{"id", 3}, {"ok", nullptr}}));
  // A "win" key instead of "cmd" selects a window call, answered for the sending tab.
  EXPECT_EQ(second.call({{"id", 4}, {"win", "label"}, {"args", Json::object()}}),
            (Json{{"id", 4}, {"ok", second.label}}));

  // A named event to another tab.
  EXPECT_EQ(second.call({{"id", 5},
                         {"win", "emit_to"},
                         {"args", {{"label", "main"}, {"event", "ping"}, {"payload", {1, 2}}}}}),
            (Json{{"id", 5}, {"ok", nullptr}}));
  // The event reaches the other tab as a message with no id, only event and payload.
  EXPECT_EQ(first.receive(), (Json{{"event", "ping"}, {"payload", {1, 2}}}));

  // Window calls and dialogs a browser cannot make fail with a message that says so.
  auto top = first.call({{"id", 6}, {"win", "set_always_on_top"}, {"args", {{"enabled", true}}}});
  EXPECT_EQ(top["err"],
            "the window call set_always_on_top is not available in the browser; use "
            "the desktop client");
  auto window = first.call({{"id", 7}, {"cmd", "new_window"}, {"args", {{"width", 900}}}});
  EXPECT_EQ(window["err"],
            "new windows are not available in the browser; open another tab instead");
  EXPECT_EQ(first.call({{"id", 8}, {"cmd", "system_beep"}}), (Json{{"id", 8}, {"ok", false}}));

  // A key given twice is refused rather than read as the last one.
  first.send_text(R"({"id":9,"cmd":"save_map","args":{"world":"a","world":"b","character":"c",)"
                  R"("map":{}}})");
  EXPECT_EQ(
      first.receive(),
      (Json{{"id", 9},
            {"err", "invalid args `world` for command `save_map`: duplicate field `world`"}}));
}

// A tab's connections end with its socket: the game server sees the connection close.
TEST(ServeTabs, ClosingATabDisconnectsItsConnections) {
  asio::io_context io;
  tcp::acceptor game(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  Tab tab({with_token("/ws"), {}});
  ASSERT_FALSE(tab.label.empty());
  // send rather than call, since channel messages can arrive before the connect reply.
  tab.send({{"id", 1},
            {"cmd", "connect"},
            {"args",
             {{"worldId", "w"},
              {"host", "127.0.0.1"},
              {"port", game.local_endpoint().port()},
              {"username", nullptr},
              {"config", Json::object()},
              {"onEvent", {{"__channel", 7}}}}}});
  tcp::socket player = game.accept();
  // Replies and channel messages may arrive in either order; the connect reply is an id.
  bool replied = false;
  while (!replied) {
    Json message = tab.receive();
    if (message.contains("id")) {
      ASSERT_TRUE(message.contains("ok")) << message.dump();
      // The connect reply's ok must be a non-negative integer.
      EXPECT_TRUE(message["ok"].is_number_unsigned()) << message.dump();
      replied = true;
    } else {
      // Every other message must belong to channel 7, the one named in onEvent.
      EXPECT_EQ(message["channel"], 7) << message.dump();
    }
  }
  tab.ws.close(websocket::close_code::going_away);
  // Clearing the label keeps the destructor from closing again and waiting on a stream already
  // closed.
  tab.label.clear();

  // Fail instead of hanging should the connection outlive its tab.
  timeval limit{60, 0};
  // Without the 60 second timeout, a connection that outlived its tab would hang the test.
  setsockopt(player.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char byte;
  boost::system::error_code ec;
  while (!ec) player.read_some(asio::buffer(&byte, 1), ec);
  // End of file means the server closed the game connection; a timeout gives a different error and
  // fails here.
  EXPECT_EQ(ec, asio::error::eof) << ec.message();
}

}  // namespace
}  // namespace veldrane
