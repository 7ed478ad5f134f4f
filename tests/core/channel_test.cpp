/*
 * Checks the filter that drops the main-output copy of a channel message already delivered by
 * GMCP. folded_match is tested directly; the other tests drive a Session that has accepted GMCP,
 * queue a Comm.Channel.Text message with say(), then feed main text and compare the events each
 * call returns. The cases cover copies split over reads, lines that stop matching, ageing and
 * bounding of the queue, and release of held text when the setting changes or a line is typed.
 */
#include <gtest/gtest.h>

#include "core/channel_filter.h"
#include "core/session.h"
#include "core/utf8.h"
#include "event_log.h"

namespace veldrane {
namespace {

using testing::bytes_of;
using testing::describe;

// whole demands a full-length match; with it false the main text need only be a prefix of the
// queued entry. The rows show ? and the replacement character each standing for one non-ASCII
// character, and case being kept.
TEST(ChannelFilter, FoldedComparison) {
  struct Row {
    const char* main;
    const char* queued;
    bool whole;
    bool match;
  };
  const Row rows[] = {
      {"ola", "ol\xc3\xa1", true, true},             // accent folded away
      {"ol?", "ol\xc3\xa1", true, true},             // ? for a non-ASCII character
      {"ol\xef\xbf\xbd", "ol\xc3\xa1", true, true},  // U+FFFD likewise
      {"ol?", "ola", true, false},                   // ? stands only for non-ASCII
      {"OLA", "ol\xc3\xa1", true, false},            // case stays
      {"\xc3\x87"
       "A",
       "CA", true, true},                           // Ç folds to C
      {"\xc3\x86", "A", true, false},               // Æ is not folded
      {"ol", "ol\xc3\xa1", false, true},            // prefix
      {"ol", "ol\xc3\xa1", true, false},            // lengths differ
      {"ol\xc3\xa1!", "ol\xc3\xa1", false, false},  // longer than the entry
  };
  for (const auto& r : rows) {
    EXPECT_EQ(folded_match(utf8::decode(r.main), utf8::decode(r.queued), r.whole), r.match)
        << r.main << " vs " << r.queued;
  }
}

SessionConfig comm_out_of_main() {
  SessionConfig c;
  c.comm_in_main = false;
  return c;
}

// Builds one GMCP subnegotiation carrying a gossip message from Fulano; the text is pasted into
// the JSON unescaped, so it must hold no quote or backslash.
std::string say(const std::string& text) {
  return IAC SB GMCP "Comm.Channel.Text {\"channel\":\"gossip\",\"talker\":\"Fulano\",\"text\":\"" +
         text + "\"}" IAC SE;
}

// The offer is accepted so later GMCP messages are processed; the events of that first read are
// discarded.
Session gmcp_session(SessionConfig config) {
  Session s(config);
  (void)s.receive(bytes_of(IAC WILL GMCP));
  return s;
}

// The main line has ? where the GMCP text has a non-ASCII character, yet it counts as the copy: it
// vanishes, next passes, and the chat line keeps the GMCP wording.
TEST(ChannelFilter, RemovesTheMainCopyOfAChannelMessage) {
  Session session = gmcp_session(comm_out_of_main());
  const auto events =
      session.receive(bytes_of(say("Fulano diz: ol\xc3\xa1") + "Fulano diz: ol?\r\nnext\r\n"));
  EXPECT_EQ(
      describe(events),
      R"(gmcp Comm.Channel.Text {"channel":"gossip","talker":"Fulano","text":"Fulano diz: olá"} | )"
      R"("next"{} | break | comm[gossip]:"Fulano diz: olá"{} | comm[gossip]:break)");
}

TEST(ChannelFilter, CopyArrivingInPiecesOverSeveralReads) {
  Session session = gmcp_session(comm_out_of_main());
  (void)session.receive(bytes_of(say("Bob: hi")));
  // Held while it could still be the copy, then dropped at its line end.
  EXPECT_EQ(describe(session.receive(bytes_of("Bob"))), "");
  // The colour escape inside the held text does not break the match.
  EXPECT_EQ(describe(session.receive(bytes_of("\x1b[32m: hi"))), "");
  EXPECT_EQ(describe(session.receive(bytes_of("\r\n"))), "");
}

TEST(ChannelFilter, LineThatStopsMatchingIsReleasedInOrder) {
  Session session = gmcp_session(comm_out_of_main());
  (void)session.receive(bytes_of(say("Bob: hi")));
  // Bo is a prefix of the queued Bob: hi, so it is held; when b! breaks the match, the expected
  // log puts the bell from the same read before the released Bo.
  EXPECT_EQ(describe(session.receive(bytes_of("Bo"))), "");
  EXPECT_EQ(describe(session.receive(bytes_of("\x07"
                                              "b!\r\n"))),
            R"(alert | "Bo"{} | "b!"{} | break)");
}

TEST(ChannelFilter, KeptInMainWhenCommInMain) {
  Session session = gmcp_session({});
  const auto events = session.receive(bytes_of(say("Bob: hi") + "Bob: hi\r\n"));
  EXPECT_EQ(describe(events),
            R"(gmcp Comm.Channel.Text {"channel":"gossip","talker":"Fulano","text":"Bob: hi"} | )"
            R"("Bob: hi"{} | break | comm[gossip]:"Bob: hi"{} | comm[gossip]:break)");
  // And nothing was queued: turning suppression on later does not remove an old copy.
  (void)session.set_comm_in_main(false);
  EXPECT_EQ(describe(session.receive(bytes_of("Bob: hi\r\n"))), R"("Bob: hi"{} | break)");
}

// Forty unrelated lines make the queued entry expire, so a matching line afterwards is shown.
TEST(ChannelFilter, QueuedTextAgesOutAfterFortyLines) {
  Session session = gmcp_session(comm_out_of_main());
  (void)session.receive(bytes_of(say("late")));
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "x\r\n";
  (void)session.receive(bytes_of(lines));
  EXPECT_EQ(describe(session.receive(bytes_of("late\r\n"))), R"("late"{} | break)");
}

TEST(ChannelFilter, TurningCommInMainOnReleasesTheHeldPart) {
  Session session = gmcp_session(comm_out_of_main());
  (void)session.receive(bytes_of(say("Bob: hi")));
  EXPECT_EQ(describe(session.receive(bytes_of("Bob"))), "");
  // Turning comm_in_main on returns the held prefix at once, and the rest of the line then passes
  // unfiltered.
  EXPECT_EQ(describe(session.set_comm_in_main(true)), R"("Bob"{})");
  EXPECT_EQ(describe(session.receive(bytes_of(": hi\r\n"))), R"(": hi"{} | break)");
}

TEST(ChannelFilter, TypedLineReleasesTheHeldPrompt) {
  Session session = gmcp_session(comm_out_of_main());
  (void)session.receive(bytes_of(say("Bob: hi")));
  EXPECT_EQ(describe(session.receive(bytes_of("Bob"))), "");
  // The held prompt comes out before the echo of the typed line.
  EXPECT_EQ(describe(session.send_line("look")), R"("Bob"{} | echo "look")");
}

TEST(ChannelFilter, QueueIsBounded) {
  Session session = gmcp_session(comm_out_of_main());
  std::string many;
  // kMaxChannelQueue + 1 messages are queued, one past the bound, so m0 is the one evicted.
  for (std::size_t i = 0; i <= kMaxChannelQueue; ++i) many += say("m" + std::to_string(i));
  (void)session.receive(bytes_of(many));
  // The oldest message was pushed out, so its copy stays; the newest still vanishes.
  EXPECT_EQ(describe(session.receive(bytes_of("m0\r\n"))), R"("m0"{} | break)");
  EXPECT_EQ(describe(session.receive(bytes_of("m" + std::to_string(kMaxChannelQueue) + "\r\n"))),
            "");
}

}  // namespace
}  // namespace veldrane
