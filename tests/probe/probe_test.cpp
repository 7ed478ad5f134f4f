// Black-box tests of the built veldrane-probe: JSON lines in, JSON lines out.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/connection/loopback_server.h"
#include "tests/probe/probe_process.h"

namespace veldrane {
namespace {

using Json = nlohmann::json;
using testing::LoopbackServer;
using testing::ProbeProcess;
using namespace std::chrono_literals;

// Reads lines until one satisfies `done`; returns every line read, the matching one last.
std::vector<std::string> read_until(ProbeProcess& probe,
                                    const std::function<bool(const std::string&)>& done) {
  // Stops at the first line that satisfies done, or when next_line gives none after its default 5
  // s, so the result may lack a match and callers check back().
  std::vector<std::string> lines;
  while (auto line = probe.next_line()) {
    lines.push_back(*line);
    if (done(*line)) break;
  }
  return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// id is inserted as raw JSON text, so a string id must arrive with its quotes, as in "\"first\"".
// Username is null and config is empty.
std::string connect_line(const std::string& id, std::uint16_t port) {
  return R"j({"id":)j" + id +
         R"j(,"cmd":"connect","args":{"worldId":"w","host":"127.0.0.1","port":)j" +
         std::to_string(port) + R"j(,"username":null,"config":{}}})j";
}

// Every request line, even one that cannot be parsed or is rejected, must get exactly one reply,
// in order. The reply echoes the request id whatever its JSON type, or null when none can be read.
// Window commands fail without a window display. Duplicate keys are refused in the arguments,
// inside an argument and in the message itself. The probe keeps reading after each error and exits
// with 0 at end of input.
TEST(Probe, AnswersEveryLineWithTheRequestsIdAndGoesOnAfterBadLines) {
  ProbeProcess probe(VELDRANE_PROBE_PATH);
  ASSERT_TRUE(probe.started());
  struct Case {
    const char* name;
    std::string request;
    std::string reply;
  };
  const Case cases[] = {
      {"number id", R"j({"id":1,"cmd":"disconnect","args":{"id":99}})j", R"j({"id":1,"ok":null})j"},
      {"string id, extra keys", R"j({"id":"a","cmd":"disconnect","args":{"id":99,"x":true}})j",
       R"j({"id":"a","ok":null})j"},
      {"object id", R"j({"id":{"n":[1,2]},"cmd":"send_lines","args":{"id":99,"lines":["x"]}})j",
       R"j({"id":{"n":[1,2]},"err":"not connected"})j"},
      {"not json", "connect please",
       R"j({"id":null,"err":"each line must be one JSON object {\"id\", \"cmd\", \"args\"}"})j"},
      {"json but not an object", "[1,2]",
       R"j({"id":null,"err":"each line must be one JSON object {\"id\", \"cmd\", \"args\"}"})j"},
      {"needs a window", R"j({"id":4,"cmd":"set_translucent","args":{"enabled":true}})j",
       R"j({"id":4,"err":"this command needs a window display"})j"},
      {"needs a window, asynchronous", R"j({"id":5,"cmd":"new_window","args":{"width":800}})j",
       R"j({"id":5,"err":"this command needs a window display"})j"},
      {"unknown command", R"j({"id":2,"cmd":"nope","args":{}})j",
       R"j({"id":2,"err":"command nope not found"})j"},
      {"argument error",
       R"j({"id":3,"cmd":"connect","args":{"worldId":"w","host":"h","port":70000}})j",
       R"j({"id":3,"err":"invalid args `port` for command `connect`: invalid value: integer `70000`, expected u16"})j"},
      {"key given twice in the arguments",
       R"j({"id":6,"cmd":"disconnect","args":{"id":99,"id":98}})j",
       R"j({"id":6,"err":"invalid args `id` for command `disconnect`: duplicate field `id`"})j"},
      {"key given twice inside an argument",
       R"j({"id":7,"cmd":"connect","args":{"worldId":"w","host":"h","port":1,"username":null,)j"
       R"j("config":{"charset":"utf8","charset":"cp1252"}}})j",
       R"j({"id":7,"err":"invalid args `config` for command `connect`: duplicate field `charset`"})j"},
      {"key given twice in the message",
       R"j({"id":8,"cmd":"nope","cmd":"disconnect","args":{"id":99}})j",
       R"j({"id":8,"err":"the message gives a key twice: duplicate field `cmd`"})j"},
  };
  for (const auto& c : cases) {
    probe.send(c.request);
    EXPECT_EQ(probe.next_line().value_or("(no line)"), c.reply) << c.name;
  }
  probe.close_stdin();
  EXPECT_EQ(probe.wait_exit(10s), 0);
}

// Taking a listener's port and then closing the listener leaves a port nothing listens on, so each
// connect is refused.
TEST(Probe, PrintsEachConnectionEventUnderItsConnectRequestId) {
  LoopbackServer closed;
  const std::uint16_t port = closed.port();
  closed.close_listener();
  ProbeProcess probe(VELDRANE_PROBE_PATH);
  ASSERT_TRUE(probe.started());

  // The first connection of a run is 1 and the next 2, even when the first failed.
  const std::pair<std::string, int> connects[] = {{"\"first\"", 1}, {"\"second\"", 2}};
  // Connection ids count up per probe run, so the second connect gets 2 even though the first one
  // failed.
  for (const auto& [request_id, connection_id] : connects) {
    probe.send(connect_line(request_id, port));
    // The reply and the task's events come from different threads, in either order.
    const std::string reply =
        R"j({"id":)j" + request_id + R"j(,"ok":)j" + std::to_string(connection_id) + "}";
    const std::string connecting =
        R"j({"id":)j" + request_id + R"j(,"event":{"kind":"connecting"}})j";
    const std::string refused =
        R"j({"id":)j" + request_id +
        R"j(,"event":{"kind":"disconnected","reason":"Connection refused (os error 111)"}})j";
    std::vector<std::string> lines;
    // Lines are gathered until both the reply and the refusal have appeared, since their order
    // varies. Exactly three lines, including connecting, must arrive, and connecting must come
    // before the refusal.
    while (!(contains(lines, reply) && contains(lines, refused))) {
      auto line = probe.next_line();
      ASSERT_TRUE(line) << "lines so far: " << ::testing::PrintToString(lines);
      lines.push_back(*line);
    }
    ASSERT_EQ(lines.size(), 3u);
    const auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l); };
    EXPECT_LT(at(connecting), at(refused));
  }
  probe.close_stdin();
  EXPECT_EQ(probe.wait_exit(10s), 0);
}

// After the server accepts and the probe reports connected, closing stdin must make the probe send
// a disconnected event with a null reason and close the socket so the server sees the client
// finish. It must also exit with 0.
TEST(Probe, EndOfInputDisconnectsEveryConnectionBeforeExiting) {
  LoopbackServer server;
  ProbeProcess probe(VELDRANE_PROBE_PATH);
  ASSERT_TRUE(probe.started());
  probe.send(connect_line("5", server.port()));
  ASSERT_TRUE(server.accept());
  const auto before = read_until(probe, [](const std::string& l) {
    return l == R"j({"id":5,"event":{"kind":"connected"}})j";
  });
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(before.back(), R"j({"id":5,"event":{"kind":"connected"}})j");

  probe.close_stdin();
  const auto after = read_until(
      probe, [](const std::string& l) { return l.find("disconnected") != std::string::npos; });
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), R"j({"id":5,"event":{"kind":"disconnected","reason":null}})j");
  EXPECT_TRUE(server.client_finished());
  EXPECT_EQ(probe.wait_exit(10s), 0);
}

TEST(Probe, CarriesServerTextAndTypedLinesInTheirWireForm) {
  LoopbackServer server;
  ProbeProcess probe(VELDRANE_PROBE_PATH);
  ASSERT_TRUE(probe.started());
  probe.send(connect_line("9", server.port()));
  ASSERT_TRUE(server.accept());
  const std::string connected = R"j({"id":9,"event":{"kind":"connected"}})j";
  ASSERT_EQ(read_until(probe, [&](const std::string& l) { return l == connected; }).back(),
            connected);

  // The probe must decode the Windows-1252 byte into "á" and turn the CRLF into a separate break
  // event.
  server.send("Ol\xe1!\r\n");  // Windows-1252, as the server writes it
  const auto text = read_until(probe, [](const std::string& l) {
    return l.find(R"j("kind":"events")j") != std::string::npos;
  });
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(
      text.back(),
      R"j({"id":9,"event":{"kind":"events","events":[{"sink":"main","t":"text","text":"Olá!","style":{}},{"sink":"main","t":"break"}]}})j");

  // Id 1 is the first connection of this run. The typed line comes back as an echo event under
  // connect request id 9, while the reply to request 10 arrives separately, so either order is
  // accepted.
  probe.send(R"j({"id":10,"cmd":"send_lines","args":{"id":1,"lines":["look"]}})j");
  const std::string echo =
      R"j({"id":9,"event":{"kind":"events","events":[{"sink":"main","t":"echo","text":"look"}]}})j";
  const std::string reply = R"j({"id":10,"ok":null})j";
  std::vector<std::string> lines;
  while (!(contains(lines, echo) && contains(lines, reply))) {
    auto line = probe.next_line();
    ASSERT_TRUE(line) << ::testing::PrintToString(lines);
    lines.push_back(*line);
  }
  // The server must receive the typed line with CRLF appended.
  EXPECT_EQ(server.read_until("look\r\n"), "look\r\n");
  probe.close_stdin();
  EXPECT_EQ(probe.wait_exit(10s), 0);
}

}  // namespace
}  // namespace veldrane
