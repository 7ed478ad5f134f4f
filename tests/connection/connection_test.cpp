// The connection service against loopback servers written here: the commands, the task's
// event stream and the registry, end to end through the command table.
#include "app/connection.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/connection_commands.h"
#include "app/connection_registry.h"
#include "tests/connection/loopback_server.h"
#include "tests/connection/recording_sink.h"

namespace veldrane {
namespace {

using testing::LoopbackServer;
using testing::RecordingSink;
using namespace std::chrono_literals;

// The three fixed event messages that a connection posts to its sink as JSON text; a disconnect
// with a null reason is the clean end, as opposed to one carrying an error text.
const std::string kConnecting = R"({"kind":"connecting"})";
const std::string kConnected = R"({"kind":"connected"})";
const std::string kClosedCleanly = R"({"kind":"disconnected","reason":null})";

// Keeps passwords in memory, keyed by world id; tests fill or clear the public map directly. A
// write to an existing world overwrites its password, and forgetting a world that has none does
// nothing.
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> read(std::string_view world) override {
    auto it = passwords.find(std::string(world));
    if (it == passwords.end()) return std::nullopt;
    return it->second;
  }
  Status write(std::string_view world, std::string_view password) override {
    passwords[std::string(world)] = std::string(password);
    return {};
  }
  Status forget(std::string_view world) override {
    passwords.erase(std::string(world));
    return {};
  }
  // Tests only whether the key is present, so a stored empty password still counts as present.
  bool has(std::string_view world) override { return passwords.count(std::string(world)) > 0; }

  std::map<std::string, std::string> passwords;
};

// Each test gets a fresh store, services object and command table. Connections themselves are
// reached through free functions such as find_connection and close_window_connections, not through
// this fixture.
class ConnectionService : public ::testing::Test {
 protected:
  ConnectionService() {
    // The store is attached before the commands are registered, so the registration already sees a
    // services object that points at it.
    services_.credentials = &store_;
    register_connection_commands(table_, services_);
  }

  // A caller whose pages's channel is `sink`; a null channel names no channel.
  static Caller caller(std::string label, std::shared_ptr<EventSink> sink) {
    Caller c;
    c.window_label = std::move(label);
    // The channel's value is ignored: any non-null channel, such as the {"__channel":1} from
    // connect_args, maps to the one shared sink, and a null sink yields nullptr.
    c.make_sink = [sink](const Json& channel) -> std::shared_ptr<EventSink> {
      return channel.is_null() ? nullptr : sink;
    };
    return c;
  }

  Result<Reply> call(std::string_view name, const Json& args, const Caller& by) {
    // Goes through the command table, so the arguments are parsed and checked exactly as for a
    // page's call, which is what produces the error texts tested below.
    return table_.invoke(name, by, args);
  }
  Result<Reply> call(std::string_view name, const Json& args) {
    // The default caller is window "main" with no sink; it suits commands whose events the test
    // does not need to see.
    return call(name, args, caller("main", nullptr));
  }

  static Json connect_args(const std::string& host, std::uint16_t port,
                           Json config = Json::object()) {
    // World "w1" is the key under which the login test stores its password, and a null username
    // means no automatic login.
    return Json{{"worldId", "w1"},     {"host", host},     {"port", port},
                {"username", nullptr}, {"config", config}, {"onEvent", {{"__channel", 1}}}};
  }

  ConnectionId connect(const std::shared_ptr<RecordingSink>& sink, const std::string& host,
                       std::uint16_t port, const std::string& label = "main",
                       Json extra = Json::object()) {
    Json args = connect_args(host, port);
    // The extra keys replace the defaults, so passing {"username":"hero"} overrides the null
    // username.
    args.update(extra);
    auto reply = call("connect", args, caller(label, sink));
    // A failed connect records a non-fatal failure and returns id 0, so the test still runs on and
    // reports its later checks.
    EXPECT_TRUE(reply.ok()) << (reply.ok() ? "" : reply.error().message);
    return reply.ok() ? std::get<Json>(reply.value()).get<ConnectionId>() : 0;
  }

  static std::string error_of(const Result<Reply>& r) {
    // Returns "(ok)" on success, so comparing it with an expected error message prints a readable
    // mismatch.
    return r.ok() ? "(ok)" : r.error().message;
  }
  static Json json_of(const Result<Reply>& r) {
    // An error becomes a JSON string prefixed "error: ", so a comparison with Json(nullptr) fails
    // and shows the message.
    return r.ok() ? std::get<Json>(r.value()) : Json("error: " + r.error().message);
  }

  // Declared before services_ so the store outlives every use made of it through the services.
  MemoryCredentialStore store_;
  AppServices services_;
  CommandTable table_;
};

TEST_F(ConnectionService, FailuresBeforeConnectingArriveAsTheReason) {
  // The port is taken and then freed by closing its listener, so nothing listens there and
  // connecting is refused.
  LoopbackServer closed;
  const std::uint16_t closed_port = closed.port();
  closed.close_listener();
  struct Case {
    const char* name;
    std::string host;
    std::uint16_t port;
    std::string reason_prefix;
    std::chrono::seconds limit = 5s;
  };
  const Case cases[] = {
      {"refused port", "127.0.0.1", closed_port, "Connection refused (os error 111)"},
      {"refused by name", "localhost", closed_port, "Connection refused (os error 111)"},
      // The system resolver retries a lost query after 5 s.
      {"name that does not resolve", "nothing.invalid", 4000,
       "failed to lookup address information: ", 30s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sink = std::make_shared<RecordingSink>();
    const ConnectionId id = connect(sink, c.host, c.port);
    ASSERT_TRUE(sink->wait_for_kind("disconnected", c.limit));
    const auto messages = sink->messages();
    // Exactly two messages arrive, connecting and disconnected; a failure before connecting never
    // posts "connected".
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], kConnecting);
    const Json last = Json::parse(messages[1]);
    EXPECT_EQ(last["kind"], "disconnected");
    // rfind with a start position of 0 only matches at the front, so a result of 0 means the
    // reason starts with the prefix.
    EXPECT_EQ(last["reason"].get<std::string>().rfind(c.reason_prefix, 0), 0u) << last.dump();

    // After a failure, send_lines reports "not connected", while disconnect on the same id still
    // succeeds with null.
    EXPECT_EQ(error_of(call("send_lines", {{"id", id}, {"lines", {"look"}}})), "not connected");
    EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
  }
}

TEST_F(ConnectionService, ServerClosingEndsWithoutReason) {
  LoopbackServer server;
  auto sink = std::make_shared<RecordingSink>();
  const ConnectionId id = connect(sink, "127.0.0.1", server.port());
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(sink->wait_for_kind("connected"));
  server.close_client();
  ASSERT_TRUE(sink->wait_for_kind("disconnected"));
  // The server closing the socket is a clean end: the reason is null, not an error text.
  EXPECT_EQ(sink->messages(), (std::vector<std::string>{kConnecting, kConnected, kClosedCleanly}));
  EXPECT_EQ(error_of(call("send_lines", {{"id", id}, {"lines", {"look"}}})), "not connected");
  // Once the connection has ended, the id is no longer found.
  EXPECT_FALSE(find_connection(id).ok());
}

TEST_F(ConnectionService, DisconnectClosesOnceAndASecondDisconnectChangesNothing) {
  LoopbackServer server;
  auto sink = std::make_shared<RecordingSink>();
  const ConnectionId id = connect(sink, "127.0.0.1", server.port());
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(sink->wait_for_kind("connected"));

  EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
  ASSERT_TRUE(sink->wait_for_kind("disconnected"));
  // This confirms that the server side saw the client shut its socket, not just that the event was
  // posted.
  EXPECT_TRUE(server.client_finished());
  // The second disconnect returns null and adds no event; the full list checked next still holds
  // exactly three messages.
  EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
  EXPECT_EQ(sink->messages(), (std::vector<std::string>{kConnecting, kConnected, kClosedCleanly}));
  // Other commands on the closed id report "not connected", as for an id that never existed.
  EXPECT_EQ(error_of(call("set_comm_in_main", {{"id", id}, {"enabled", true}})), "not connected");
}

TEST_F(ConnectionService, DisconnectWhileConnectingEndsTheAttemptAtOnce) {
  // Without the cancel the attempt would last until the system gives up, minutes later.
  struct Case {
    const char* name;
    // Each case ends the attempt in its own way while the connect is still pending.
    std::function<void(ConnectionId)> stop;
  };
  const Case cases[] = {
      {"disconnect command",
       [this](ConnectionId id) {
         EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
       }},
      {"a line queued first, then disconnect",
       [this](ConnectionId id) {
         // A line sent while connecting is accepted with null, not refused as "not connected", and
         // disconnect still ends the attempt.
         EXPECT_EQ(json_of(call("send_lines", {{"id", id}, {"lines", {"look"}}})), Json(nullptr));
         EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
       }},
      {"window closed", [](ConnectionId) { close_window_connections("main"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::BlackholeListener silent;
    auto sink = std::make_shared<RecordingSink>();
    const ConnectionId id = connect(sink, "127.0.0.1", silent.port());
    ASSERT_TRUE(sink->wait_for_kind("connecting"));
    c.stop(id);
    ASSERT_TRUE(sink->wait_for_kind("disconnected", 5s));
    // A cancelled attempt ends cleanly with a null reason, and "connected" never appears.
    EXPECT_EQ(sink->messages(), (std::vector<std::string>{kConnecting, kClosedCleanly}));
    EXPECT_FALSE(find_connection(id).ok());
  }
}

TEST_F(ConnectionService, AConnectThatNeverCompletesTimesOut) {
  testing::BlackholeListener silent;
  auto sink = std::make_shared<RecordingSink>();
  ConnectionRequest request;
  request.owner = "main";
  request.host = "127.0.0.1";
  request.port = silent.port();
  request.events = sink;
  request.connect_timeout = 200ms;  // the same rule as the 30 s default, sooner
  // The request is built directly rather than through the connect command, which takes no time-out
  // argument, so that connect_timeout can be set.
  const ConnectionId id = start_connection(std::move(request));
  // The wait limit of 10 s leaves a wide margin over the 200 ms time-out.
  ASSERT_TRUE(sink->wait_for_kind("disconnected", 10s));
  EXPECT_EQ(sink->messages(),
            (std::vector<std::string>{
                kConnecting, R"({"kind":"disconnected","reason":"connection timed out"})"}));
  EXPECT_EQ(error_of(call("send_lines", {{"id", id}, {"lines", {"look"}}})), "not connected");
}

TEST_F(ConnectionService, AConnectedConnectionOutlivesTheConnectTimeout) {
  LoopbackServer server;
  auto sink = std::make_shared<RecordingSink>();
  ConnectionRequest request;
  request.owner = "main";
  request.host = "127.0.0.1";
  request.port = server.port();
  request.events = sink;
  request.connect_timeout = 50ms;
  // With a 50 ms time-out, the connection is expected to complete before the limit and then keep
  // running.
  const ConnectionId id = start_connection(std::move(request));
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(sink->wait_for_kind("connected"));
  // Well past the time-out the connection still carries lines.
  EXPECT_FALSE(sink->wait_for_kind("disconnected", 300ms));
  EXPECT_EQ(json_of(call("send_lines", {{"id", id}, {"lines", {"look"}}})), Json(nullptr));
  // A typed line reaches the server ending in CR LF.
  EXPECT_EQ(server.read_until("look\r\n"), "look\r\n");
  EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
  ASSERT_TRUE(sink->wait_for_kind("disconnected"));
}

TEST_F(ConnectionService, ClosingAWindowDisconnectsOnlyItsOwnConnections) {
  LoopbackServer main_server, other_server;
  auto main_sink = std::make_shared<RecordingSink>();
  auto other_sink = std::make_shared<RecordingSink>();
  connect(main_sink, "127.0.0.1", main_server.port(), "main");
  // Each connection is opened by a caller with its own window label, and that label decides which
  // window close ends it.
  const ConnectionId other = connect(other_sink, "127.0.0.1", other_server.port(), "other");
  ASSERT_TRUE(main_server.accept());
  ASSERT_TRUE(other_server.accept());
  ASSERT_TRUE(main_sink->wait_for_kind("connected"));
  ASSERT_TRUE(other_sink->wait_for_kind("connected"));

  close_window_connections("main");
  ASSERT_TRUE(main_sink->wait_for_kind("disconnected"));
  EXPECT_EQ(main_sink->messages().back(), kClosedCleanly);
  EXPECT_TRUE(main_server.client_finished());

  // The other window's connection still carries lines to its server.
  EXPECT_EQ(json_of(call("send_lines", {{"id", other}, {"lines", {"look"}}})), Json(nullptr));
  EXPECT_EQ(other_server.read_until("look\r\n"), "look\r\n");
  // Three messages are expected: connecting, connected and the batch echoing "look".
  ASSERT_TRUE(other_sink->wait_for_count(3));
  // The second message is still "connected", so no disconnect came between it and the echo.
  EXPECT_EQ(other_sink->messages()[1], kConnected);

  close_window_connections("other");
  ASSERT_TRUE(other_sink->wait_for_kind("disconnected"));
}

TEST_F(ConnectionService, IdsFollowEachOtherEvenAfterAFailedConnection) {
  LoopbackServer closed;
  const std::uint16_t port = closed.port();
  closed.close_listener();
  auto first_sink = std::make_shared<RecordingSink>();
  auto second_sink = std::make_shared<RecordingSink>();
  // Both attempts target the same refused port, so both fail.
  const ConnectionId first = connect(first_sink, "127.0.0.1", port);
  ASSERT_TRUE(first_sink->wait_for_kind("disconnected"));
  const ConnectionId second = connect(second_sink, "127.0.0.1", port);
  // An id is taken when the attempt starts, not when it succeeds, so the failed first attempt
  // still uses up its number.
  EXPECT_EQ(second, first + 1);
  ASSERT_TRUE(second_sink->wait_for_kind("disconnected"));
}

TEST_F(ConnectionService, UnknownIdsAreNotConnectedExceptForDisconnect) {
  // The value fits an unsigned 32-bit id (at most 4,294,967,295), so it parses cleanly and is just
  // unknown.
  const ConnectionId unknown = 4'000'000'000u;
  const Json config = Json::object();
  const std::pair<const char*, Json> calls[] = {
      {"send_lines", {{"id", unknown}, {"lines", {"look"}}}},
      {"set_comm_in_main", {{"id", unknown}, {"enabled", false}}},
      {"set_allow_gmcp", {{"id", unknown}, {"allowed", true}}},
      {"reconfigure",
       {{"id", unknown}, {"config", config}, {"worldId", "w1"}, {"username", nullptr}}},
  };
  for (const auto& [name, args] : calls)
    EXPECT_EQ(error_of(call(name, args)), "not connected") << name;
  // Disconnect on an unknown id is not an error; it returns null, as it does for an id already
  // closed.
  EXPECT_EQ(json_of(call("disconnect", {{"id", unknown}})), Json(nullptr));
  // An empty batch does nothing, so there is nothing to fail.
  EXPECT_EQ(json_of(call("send_lines", {{"id", unknown}, {"lines", Json::array()}})),
            Json(nullptr));
}

TEST_F(ConnectionService, ArgumentErrorsNameTheCommandAndKeyAndStartNothing) {
  // The sink is passed with every case, so any connect that started would show up as a
  // "connecting" event.
  auto sink = std::make_shared<RecordingSink>();
  struct Case {
    const char* name;
    const char* command;
    Json args;
    std::string error;
  };
  // Starts from a complete set of connect arguments and drops only the channel.
  Json no_channel = connect_args("127.0.0.1", 4000);
  no_channel.erase("onEvent");
  Json big_port = connect_args("127.0.0.1", 4000);
  // 65536 is one above the largest u16 value, 65535.
  big_port["port"] = 65536;
  // Every error has the form "invalid args `key` for command `name`: detail". The missing-host
  // case lacks several keys, yet its error names host.
  const Case cases[] = {
      {"port above range", "connect", big_port,
       "invalid args `port` for command `connect`: invalid value: integer `65536`, expected u16"},
      {"unknown charset", "connect", connect_args("127.0.0.1", 4000, Json{{"charset", "latin1"}}),
       "invalid args `config` for command `connect`: unknown variant `latin1`, expected one of "
       "`cp1252`, `utf8`, `auto`"},
      {"missing host", "connect", Json{{"worldId", "w1"}, {"port", 4000}},
       "invalid args `host` for command `connect`: command connect missing required key host"},
      {"no channel", "connect", no_channel,
       "invalid args `onEvent` for command `connect`: command connect missing required key "
       "onEvent"},
      {"lines not an array", "send_lines", Json{{"id", 1}, {"lines", "look"}},
       "invalid args `lines` for command `send_lines`: invalid type: string \"look\", expected a "
       "sequence of strings"},
      {"missing flag", "set_allow_gmcp", Json{{"id", 1}},
       "invalid args `allowed` for command `set_allow_gmcp`: command set_allow_gmcp missing "
       "required key allowed"},
      {"id not a number", "disconnect", Json{{"id", "7"}},
       "invalid args `id` for command `disconnect`: invalid type: string \"7\", expected u32"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call(c.command, c.args, caller("main", sink))), c.error) << c.name;
  }
  // An empty sink proves that no failed call started a connection.
  EXPECT_TRUE(sink->messages().empty());
}

TEST_F(ConnectionService, TwoLinesReachTheServerInOrderAndEachPostsItsOwnBatch) {
  LoopbackServer server;
  auto sink = std::make_shared<RecordingSink>();
  const ConnectionId id = connect(sink, "127.0.0.1", server.port());
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(sink->wait_for_kind("connected"));

  // "á" is a single byte, 0xE1, in Windows-1252, as the server's expected bytes show.
  EXPECT_EQ(json_of(call("send_lines", {{"id", id}, {"lines", {"look", "diga olá"}}})),
            Json(nullptr));
  // Typed lines go out in Windows-1252, each followed by CR LF.
  EXPECT_EQ(server.read_until("diga ol\xe1\r\n"), "look\r\ndiga ol\xe1\r\n");
  // The four messages are connecting, connected and one echo batch for each line.
  ASSERT_TRUE(sink->wait_for_count(4));
  const auto messages = sink->messages();
  EXPECT_EQ(messages[2],
            R"({"kind":"events","events":[{"sink":"main","t":"echo","text":"look"}]})");
  EXPECT_EQ(messages[3],
            R"({"kind":"events","events":[{"sink":"main","t":"echo","text":"diga olá"}]})");
  EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
  ASSERT_TRUE(sink->wait_for_kind("disconnected"));
}

TEST_F(ConnectionService, AReadOfNegotiationAloneIsAnsweredButPostsNothing) {
  LoopbackServer server;
  auto sink = std::make_shared<RecordingSink>();
  const ConnectionId id = connect(sink, "127.0.0.1", server.port());
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(sink->wait_for_kind("connected"));

  // The server sends only a negotiation request, with no text, in this read.
  server.send("\xff\xfd\x1f");                                   // IAC DO NAWS
  EXPECT_EQ(server.read_until("\xff\xfc\x1f"), "\xff\xfc\x1f");  // IAC WONT NAWS
  // The answer proves the read was handled; the text that follows is the first batch.
  server.send("hello\r\n");
  ASSERT_TRUE(sink->wait_for_kind("events"));
  const auto messages = sink->messages();
  // There are exactly three messages, connecting, connected and the text batch, so the
  // negotiation-only read posted nothing.
  ASSERT_EQ(messages.size(), 3u);
  const Json batch = Json::parse(messages[2])["events"];
  EXPECT_EQ(batch.front()["t"], "text");
  EXPECT_EQ(batch.front()["text"], "hello");
  EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
  ASSERT_TRUE(sink->wait_for_kind("disconnected"));
}

TEST_F(ConnectionService, HighlyCompressedTextIsPostedPieceByPieceAndArrivesWhole) {
  LoopbackServer server;
  auto sink = std::make_shared<RecordingSink>();
  const ConnectionId id = connect(sink, "127.0.0.1", server.port());
  ASSERT_TRUE(server.accept());
  // The server offers compression; the client's reply on the next line is what it waits for.
  server.send("\xff\xfb\x56");  // IAC WILL COMPRESS2
  server.read_until("\xff\xfd\x56");
  // A repeated status line, about 4 MB compressing more than 250 to 1, in one write.
  std::string text;
  // Each line is 7 + 70 + 4 + 2 = 83 bytes, so 50,000 lines make 4,150,000 bytes.
  for (int i = 0; i < 50000; ++i) text += "\x1b[1;32m" + std::string(70, '=') + "\x1b[0m\r\n";
  // compressBound gives the largest size the output could reach; compress then sets size to the
  // real length, which the resize keeps.
  std::string stream(compressBound(text.size()), '\0');
  uLongf size = stream.size();
  compress(reinterpret_cast<Bytef*>(stream.data()), &size,
           reinterpret_cast<const Bytef*>(text.data()), text.size());
  stream.resize(size);
  // The subnegotiation starts the compressed stream. The bytes after the zlib stream ends, "fim"
  // and CR LF, come as plain text.
  server.send("\xff\xfa\x56\xff\xf0" + stream + "fim\r\n");

  // Waits for the plain line after the stream: everything before it has been posted.
  auto arrived = [&] {
    for (const auto& m : sink->messages()) {
      if (m.find(R"("text":"fim")") != std::string::npos) return true;
    }
    return false;
  };
  // At most 100 rounds of up to 100 ms each, waiting for one more message, so the test gives up
  // after about 10 s.
  for (int waited = 0; waited < 100 && !arrived(); ++waited) {
    sink->wait_for_count(sink->messages().size() + 1, 100ms);
  }
  ASSERT_TRUE(arrived());
  std::size_t breaks = 0, batches = 0;
  for (const auto& m : sink->messages()) {
    const Json message = Json::parse(m);
    if (message["kind"] != "events") continue;
    ++batches;
    for (const auto& e : message["events"]) {
      if (e["t"] == "break") ++breaks;
      EXPECT_NE(e["t"], "notice") << e.dump();
    }
  }
  // There are 50,000 breaks for the status lines plus one for "fim".
  EXPECT_EQ(breaks, 50001u);
  // More than two event batches shows that the decompressed text was posted in pieces, not as one
  // batch.
  EXPECT_GT(batches, 2u);
  EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
  ASSERT_TRUE(sink->wait_for_kind("disconnected"));
}

TEST_F(ConnectionService, AutomaticLoginSendsTheNameAndTheStoredPasswordOnce) {
  struct Case {
    const char* name;
    Json username;
    std::optional<std::string> stored;
    // Reading stops at the first "fim" CR LF. Accepting clears what was received before, so this
    // is everything the client sent on this connection.
    std::string server_sees;  // by the time the typed line "fim" arrives
  };
  const Case cases[] = {
      {"name and stored password", "hero", "s3cret", "hero\r\ns3cret\r\nfim\r\n"},
      {"name without a stored password", "hero", std::nullopt, "hero\r\nfim\r\n"},
      {"no name: no login even with a password", nullptr, "s3cret", "fim\r\n"},
      {"empty name: no login", "", "s3cret", "fim\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store belongs to the fixture and survives across the loop's cases, so it is reset for
    // each one.
    store_.passwords.clear();
    if (c.stored) store_.passwords["w1"] = *c.stored;
    LoopbackServer server;
    auto sink = std::make_shared<RecordingSink>();
    const ConnectionId id =
        connect(sink, "127.0.0.1", server.port(), "main", Json{{"username", c.username}});
    ASSERT_TRUE(server.accept());
    server.send("Bem-vindo!\r\nNome: ");
    // The name is awaited only when a login is expected; without one, nothing would arrive and the
    // read would use up its full 5 s.
    if (c.server_sees.starts_with("hero")) server.read_until("hero\r\n");
    // The password prompt follows the name, so the password is only sent after the name has been
    // answered.
    server.send("\r\nSenha: ");
    if (c.server_sees.starts_with("hero\r\ns3cret")) server.read_until("s3cret\r\n");
    ASSERT_TRUE(sink->wait_for_kind("events"));
    // A typed line sent after the login marks the end of what the server should see.
    EXPECT_EQ(json_of(call("send_lines", {{"id", id}, {"lines", {"fim"}}})), Json(nullptr));
    EXPECT_EQ(server.read_until("fim\r\n"), c.server_sees);
    EXPECT_EQ(json_of(call("disconnect", {{"id", id}})), Json(nullptr));
    ASSERT_TRUE(sink->wait_for_kind("disconnected"));
    // The stored password never appears in any posted message, echo included.
    for (const auto& m : sink->messages()) EXPECT_EQ(m.find("s3cret"), std::string::npos) << m;
  }
}

}  // namespace
}  // namespace veldrane
