/*
 * Checks GMCP handling at three levels. parse_gmcp and strip_colour_codes are tested alone;
 * GmcpState learns room occupants, the player's name and the who list to tell NPC speech from
 * player speech, and reshapes channel messages. A Session forwards GMCP messages as events in
 * stream order and builds chat lines from channel text. The last tests cover set_allow_gmcp, which
 * acts only after the server has offered GMCP, and the replies it queues for take_outgoing.
 */
#include "core/gmcp.h"

#include <gtest/gtest.h>

#include "core/session.h"
#include "event_log.h"

namespace veldrane {
namespace {

using testing::bytes_of;
using testing::describe;

struct ParseCase {
  const char* name;
  std::string bytes;
  const char* package;
  const char* data;  // compact JSON
};

// Expected data is the compact dump; null marks a missing payload or one the parser gave up on,
// after a failed repair or beyond its nesting limit.
const ParseCase kParseCases[] = {
    {"object", "Char.Vitals {\"hp\":10}", "Char.Vitals", R"({"hp":10})"},
    {"members sorted by key, last repeat wins", "X {\"b\":1,\"a\":2,\"b\":3}", "X",
     R"({"a":2,"b":3})"},
    {"surrounding white space trimmed", "X   [1, 2] \r\n", "X", "[1,2]"},
    {"package only", "Core.Goodbye", "Core.Goodbye", "null"},
    {"package and a space", "Core.Goodbye ", "Core.Goodbye", "null"},
    {"raw line feed inside a string is repaired", "Comm.Channel.Text {\"text\":\"a\nb\"}",
     "Comm.Channel.Text", R"({"text":"a\nb"})"},
    {"raw tab after a backslash", "X [\"a\\\tb\"]", "X", R"(["a\\u0009b"])"},
    {"unrepairable is null", "X {broken", "X", "null"},
    {"invalid utf-8 becomes replacement", "X \"\xff\"", "X", "\"\xef\xbf\xbd\""},
    {"too deep is null", "X " + std::string(200, '[') + std::string(200, ']'), "X", "null"},
    {"package keeps its case", "comm.channel.text {}", "comm.channel.text", "{}"},
};

TEST(Gmcp, ParsesMessagesWithOneRepairAttempt) {
  for (const auto& c : kParseCases) {
    GmcpMessage m = parse_gmcp(bytes_of(c.bytes));
    EXPECT_EQ(m.package, c.package) << c.name;
    EXPECT_EQ(m.data.dump(), c.data) << c.name;
  }
}

// Each & is removed together with the character after it, even a multi-byte one; && leaves one &,
// a trailing & stays, and white space at both ends is trimmed, including the non-ASCII characters
// in the last case.
TEST(Gmcp, StripsColourCodesFromNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"&Ygoblin", "goblin"}, {"a&&b", "a&b"},     {"Bob&", "Bob&"},
      {" &RBob\t", "Bob"},    {"&\xc3\xa9x", "x"}, {"\xc2\xa0Zed\xe3\x80\x80", "Zed"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(strip_colour_codes(in), out) << in;
}

nlohmann::json J(const char* text) {
  return nlohmann::json::parse(text);
}

// A name is an NPC when it is a mob in the room or its first letter after colour codes is lower
// case; the player's own name and room players never are. Before any who list, unknown capitalised
// names are not NPCs; afterwards any name missing from the list is.
TEST(Gmcp, SpeechCheckTellsNpcsFromPlayers) {
  GmcpState state;
  auto room = J(R"([{"type":"mob","name":"Guarda"},{"type":"player","name":"ana"},
                   {"type":"item","name":"Bau"},"junk",{"type":"mob"}])");
  state.handle("Room.Chars", room);
  auto status = J(R"({"name":"eu"})");
  state.handle("Char.Status", status);

  const std::pair<const char*, bool> before_who[] = {
      {"Guarda", true},  // a mob in the room
      {"eu", false},     // the player's own name, even in lower case
      {"ana", false},    // a player in the room
      {"Um alguém", false},
      {"&Ygoblin", true},         // lower-case first letter after the colour code
      {"123 \xc3\xa9lfo", true},  // first alphabetic character is a lower-case é
      {"Fulano", false},          // no who list yet
      {"42", false},
  };
  for (auto [name, npc] : before_who) EXPECT_EQ(state.is_npc(name), npc) << name;

  auto who = J(R"({"players":[{"name":"Fulano"},{"x":1},"Beltrano"]})");
  state.handle("veldrane.who.list", who);
  EXPECT_FALSE(state.is_npc("Fulano"));
  EXPECT_TRUE(state.is_npc("Beltrano"));  // not an object entry, so not in the list
  EXPECT_TRUE(state.is_npc("Sicrano"));
}

// Comm.Channel, matched without regard to case, renames chan, player and msg to channel, talker
// and text, drops other keys and fills missing ones with null. Comm.Channel.Text adds npc true in
// place and returns nothing for NPC speech, returns a value for player speech, and passes a
// non-object through.
TEST(Gmcp, HandlersShapeChannelLines) {
  GmcpState state;
  auto channel = J(R"({"chan":"gossip","player":"Bob","msg":"hi","extra":1})");
  EXPECT_EQ(state.handle("Comm.Channel", channel)->dump(),
            R"({"channel":"gossip","talker":"Bob","text":"hi"})");
  auto partial = J(R"({"msg":"hi"})");
  EXPECT_EQ(state.handle("COMM.CHANNEL", partial)->dump(),
            R"({"channel":null,"talker":null,"text":"hi"})");

  auto say = J(R"({"channel":"say","talker":"&Ygoblin","text":"grr"})");
  EXPECT_FALSE(state.handle("comm.channel.text", say).has_value());
  EXPECT_EQ(say.dump(), R"({"channel":"say","npc":true,"talker":"&Ygoblin","text":"grr"})");

  auto player_say = J(R"({"channel":"say","talker":"Bob","text":"oi"})");
  EXPECT_TRUE(state.handle("Comm.Channel.Text", player_say).has_value());
  EXPECT_FALSE(player_say.contains("npc"));

  auto not_object = J("[1]");
  EXPECT_EQ(state.handle("Comm.Channel.Text", not_object)->dump(), "[1]");
}

// --- through the session ---

std::string gmcp_read(const std::string& text) {
  return IAC SB GMCP + text + IAC SE;
}

struct SessionGmcpCase {
  const char* name;
  std::vector<std::string> messages;
  // Compared after the "main" line every read starts with, so each case also shows GMCP events
  // following text already in the read.
  std::string events;  // of the read holding all the messages
};

// In chat lines ANSI codes in the text become styled runs and the bell is dropped; without chan
// the prefix is plain comm: and a line feed splits the text into two lines; a non-string text
// makes no chat line.
const SessionGmcpCase kSessionCases[] = {
    {"unhandled package forwarded", {"Char.Vitals {\"hp\":10}"}, R"(gmcp Char.Vitals {"hp":10})"},
    {"channel text makes a chat line with its channel",
     {"Comm.Channel.Text {\"channel\":\"gossip\",\"talker\":\"Bob\",\"text\":\"\x1b[31mBob: "
      "hi\x1b[0m there\x07\"}"},
     R"(gmcp Comm.Channel.Text {"channel":"gossip","talker":"Bob","text":"\u001b[31mBob: hi\u001b[0m there\u0007"} | )"
     R"(comm[gossip]:"Bob: hi"{"fg":12582912} | comm[gossip]:" there"{"fg":12632256,"bg":0} | comm[gossip]:break)"},
    {"npc say stays in the main output only",
     {"Comm.Channel.Text {\"channel\":\"say\",\"talker\":\"&Ygoblin\",\"text\":\"grr\"}"},
     R"(gmcp Comm.Channel.Text {"channel":"say","npc":true,"talker":"&Ygoblin","text":"grr"})"},
    {"comm channel without chan has no channel key",
     {"Comm.Channel {\"msg\":\"a\\nb\"}"},
     R"(gmcp Comm.Channel {"msg":"a\nb"} | comm:"a"{} | comm:break | comm:"b"{} | comm:break)"},
    {"text that is not a string makes nothing",
     {"Comm.Channel.Text {\"channel\":\"ooc\",\"text\":5}"},
     R"(gmcp Comm.Channel.Text {"channel":"ooc","text":5})"},
};

TEST(Gmcp, SessionForwardsMessagesAndBuildsChatLines) {
  for (const auto& c : kSessionCases) {
    Session session({});
    (void)session.receive(bytes_of(IAC WILL GMCP));
    std::string read = "main\r\n";
    for (const auto& m : c.messages) read += gmcp_read(m);
    const std::string expected = std::string(R"("main"{} | break | )") + c.events;
    EXPECT_EQ(describe(session.receive(bytes_of(read))), expected) << c.name;
  }
}

TEST(Gmcp, GmcpEventsKeepStreamOrderWithText) {
  Session session({});
  (void)session.receive(bytes_of(IAC WILL GMCP));
  EXPECT_EQ(describe(session.receive(bytes_of("a" + gmcp_read("P 1") + "b"))),
            R"("a"{} | gmcp P 1 | "b"{})");
}

// Without the server's WILL GMCP, allowing GMCP emits no events and queues no bytes.
TEST(Gmcp, AllowGmcpWithoutAnOfferDoesNothing) {
  Session session({});
  EXPECT_TRUE(session.set_allow_gmcp(true).empty());
  EXPECT_TRUE(session.take_outgoing().empty());
}

// With allow_gmcp off the offer is refused with DONT; allowing later sends DO and Core.Hello and
// reports status, a repeated allow changes nothing, and disallowing sends DONT and reports gmcp
// off.
TEST(Gmcp, AllowGmcpTogglesAnOfferedGmcp) {
  SessionConfig off;
  off.allow_gmcp = false;
  Session session(off);
  EXPECT_EQ(describe(session.receive(bytes_of(IAC WILL GMCP))), "");
  EXPECT_EQ(testing::string_of(session.take_outgoing()), IAC DONT GMCP);

  EXPECT_EQ(describe(session.set_allow_gmcp(true)), "status c=0 g=1");
  const std::string sent = testing::string_of(session.take_outgoing());
  EXPECT_TRUE(sent.starts_with(IAC DO GMCP IAC SB GMCP "Core.Hello {")) << sent;
  EXPECT_EQ(describe(session.set_allow_gmcp(true)), "");

  EXPECT_EQ(describe(session.set_allow_gmcp(false)), "status c=0 g=0");
  EXPECT_EQ(testing::string_of(session.take_outgoing()), IAC DONT GMCP);
  // Messages are dropped while GMCP is off.
  EXPECT_EQ(describe(session.receive(bytes_of(gmcp_read("P 1")))), "");
}

}  // namespace
}  // namespace veldrane
