/*
 * Feeds raw server bytes to Session and checks both the events and the bytes it queues for the
 * server. It covers telnet option negotiation, where an unsupported option is refused once and
 * terminal type and GMCP are accepted with their replies. It also covers IAC escaping, commands
 * and subnegotiations split across reads, and the size limit on subnegotiations. The MCCP2 cases
 * compress text with zlib and send the marker after the option was agreed. They check that
 * inflated output arrives in batches of bounded text, and that a corrupt stream yields a notice
 * and ends compression.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/inflater.h"
#include "core/session.h"
#include "event_log.h"

namespace veldrane {
namespace {

using namespace std::string_literals;
using namespace std::string_literals;
using testing::bytes_of;
using testing::receive_all;
using testing::string_of;

// The GMCP handshake the session queues after accepting GMCP: a Core.Hello message and then a
// Core.Supports.Set list, each wrapped in IAC SB GMCP and IAC SE.
#define HELLO                                                                                  \
  IAC SB GMCP                                                                                  \
      "Core.Hello {\"client\":\"Veldrane Client\",\"version\":\"0.1.12\"}" IAC SE IAC SB GMCP  \
      "Core.Supports.Set [\"Core 1\",\"Char 1\",\"Char.Items 1\",\"Char.Afflictions 1\","      \
      "\"Char.Defences 1\",\"Comm 1\",\"Comm.Channel 1\",\"Room 1\",\"Veldrane.Bonus 1\","     \
      "\"Veldrane.Who 1\",\"Veldrane.Highlight 1\",\"Veldrane.Admin 1\",\"Veldrane.Group 1\"," \
      "\"Veldrane.Combat 1\"]" IAC SE

SessionConfig no_gmcp() {
  SessionConfig c;
  c.allow_gmcp = false;
  return c;
}

SessionConfig no_mccp() {
  SessionConfig c;
  c.allow_mccp = false;
  return c;
}

struct TelnetCase {
  const char* name;
  SessionConfig config;
  std::vector<std::string> reads;
  std::string events;    // per read, separated by " || "
  std::string outgoing;  // everything the session queued for the server
};

// Repeated requests check that a second identical one gets no second reply; text defaults to
// Cp1252, so an escaped 255 shows as "ÿ" (C3 BF in UTF-8), and terminal type replies run through
// the names in order, repeat the last one and then start over.
const TelnetCase kCases[] = {
    {"IAC IAC is one 255 in the text",
     {},
     {"a" IAC IAC "b"},
     "\"a\xc3\xbf"
     "b\"{}",
     ""},
    {"unknown option refused once",
     {},
     {IAC WILL "\x03", IAC WILL "\x03"},
     " || ",
     IAC DONT "\x03"},
    {"do naws refused once, terminal type accepted",
     {},
     {IAC DO "\x1f" IAC DO "\x1f" IAC DO TTYPE IAC DO TTYPE},
     "",
     IAC WONT "\x1f" IAC WILL TTYPE},
    {"one refusal per option for both directions",
     {},
     {IAC WILL "\x1f" IAC DO "\x1f"},
     "",
     IAC DONT "\x1f"},
    {"terminal types cycle",
     {},
     {IAC SB TTYPE "\x01" IAC SE IAC SB TTYPE "\x01" IAC SE IAC SB TTYPE "\x01" IAC SE IAC SB TTYPE
                   "\x01" IAC SE IAC SB TTYPE "\x01" IAC SE IAC SB TTYPE "\x01" IAC SE IAC SB TTYPE
                   "\x00" IAC SE ""s},
     "",
     IAC SB TTYPE "\x00"
                  "pueblo" IAC SE IAC SB TTYPE "\x00"
                  "ansi" IAC SE IAC SB TTYPE "\x00"
                  "network-virtual-terminal" IAC SE IAC SB TTYPE "\x00"
                  "unknown" IAC SE IAC SB TTYPE "\x00"
                  "unknown" IAC SE IAC SB TTYPE "\x00"
                  "pueblo" IAC SE ""s},
    {"gmcp accepted: reply, hello, status",
     {},
     {IAC WILL GMCP, IAC WILL GMCP},
     "status c=0 g=1 || ",
     IAC DO GMCP HELLO},
    {"gmcp not allowed: refused, messages dropped",
     no_gmcp(),
     {IAC WILL GMCP IAC SB GMCP "Char.Vitals {}" IAC SE "x"},
     R"("x"{})",
     IAC DONT GMCP},
    {"wont gmcp turns it off",
     {},
     {IAC WILL GMCP, IAC WONT GMCP, IAC WONT GMCP},
     "status c=0 g=1 || status c=0 g=0 || ",
     IAC DO GMCP HELLO IAC DONT GMCP},
    {"mccp not allowed", no_mccp(), {IAC WILL MCCP2}, "", IAC DONT MCCP2},
    {"echo masks and unmasks",
     {},
     {IAC WILL ECHO_, "x", IAC WONT ECHO_, IAC WONT ECHO_},
     R"(masked || "x"{} || unmasked || )",
     IAC DO ECHO_ IAC DONT ECHO_},
    {"end of record accepted once", {}, {IAC WILL "\x19" IAC WILL "\x19"}, "", IAC DO "\x19"},
    {"dont after do terminal type",
     {},
     {IAC DO TTYPE IAC DONT TTYPE IAC DONT TTYPE},
     "",
     IAC WILL TTYPE IAC WONT TTYPE},
    {"GA and EOR do not end the line",
     {},
     {"prompt>" IAC GA, " more" IAC EOR},
     R"("prompt>"{} || " more"{})",
     ""},
    {"IAC split across reads",
     {},
     {"ab" IAC, WILL ECHO_ "cd"},
     R"("ab"{} || "cd"{} | masked)",
     IAC DO ECHO_},
    {"IAC IAC split across reads",
     {},
     {"a" IAC, IAC "b"},
     "\"a\"{} || \"\xc3\xbf"
     "b\"{}",
     ""},
    {"subnegotiation split across reads is reassembled",
     {},
     {IAC WILL GMCP, IAC SB GMCP "Char.Vi", "tals {\"hp\":10}" IAC, SE "x"},
     R"(status c=0 g=1 ||  || )"
     R"( || gmcp Char.Vitals {"hp":10} | "x"{})",
     IAC DO GMCP HELLO},
    {"abandoned subnegotiation drops its byte",
     {},
     {IAC WILL GMCP IAC SB GMCP "Char {}" IAC "ab"},
     R"(status c=0 g=1 | "b"{})",
     IAC DO GMCP HELLO},
    {"abandoned subnegotiation continues the data run",
     {},
     {"ab" IAC SB GMCP "x" IAC "q"
      "cd"},
     R"("abcd"{})",
     ""},
    {"commands are ignored",
     {},
     {"a" IAC "\xf1"
      "b" IAC "\x00"
      "c"s},
     R"("a"{} | "b"{} | "c"{})",
     ""},
    {"compression marker without DO COMPRESS2 is ignored",
     {},
     {IAC SB MCCP2 IAC SE "plain"},
     R"("plain"{})",
     ""},
};

// One session per case, so negotiation state never carries from one case to the next.
TEST(Telnet, NegotiatesAndSplitsTheStream) {
  for (const auto& c : kCases) {
    Session session(c.config);
    EXPECT_EQ(receive_all(session, c.reads), c.events) << c.name;
    EXPECT_EQ(string_of(session.take_outgoing()), c.outgoing) << c.name;
  }
}

TEST(Telnet, OutgoingBufferIsEmptiedByTake) {
  Session session({});
  (void)session.receive(bytes_of(IAC DO "\x1f"));
  EXPECT_EQ(string_of(session.take_outgoing()), IAC WONT "\x1f");
  // take_outgoing hands over the queued bytes and clears the buffer, so a second call returns
  // nothing.
  EXPECT_TRUE(session.take_outgoing().empty());
}

// A 300 KiB GMCP payload is over the limit; the whole subnegotiation is dropped without events,
// and the text after IAC SE still arrives.
TEST(Telnet, OversizedSubnegotiationIsDroppedAndParsingGoesOn) {
  Session session({});
  (void)session.receive(bytes_of(IAC WILL GMCP));
  std::string big = IAC SB GMCP "Big ";
  big += std::string(300 * 1024, 'x');
  big += IAC SE "after";
  EXPECT_EQ(testing::describe(session.receive(bytes_of(big))), R"("after"{})");
}

// --- MCCP version 2 ---

std::string deflate_all(std::string_view text, bool finish = true) {
  // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  // compressBound gives the one-shot worst case; the extra 64 bytes are headroom so the single
  // deflate call below has room for all of its output.
  std::string out(compressBound(text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH ends the stream with its trailer; Z_SYNC_FLUSH leaves it open, as a server would
  // while the connection goes on.
  deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
  // avail_out counts the unused bytes, so trimming by it leaves only the compressed output.
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

struct MccpCase {
  const char* name;
  std::vector<std::string> reads;  // after the negotiation read
  std::string events;
};

// Built at run time because the streams come from deflate_all.
std::vector<MccpCase> mccp_cases() {
  const std::string marker = IAC SB MCCP2 IAC SE;
  const std::string stream = deflate_all("inside\r\n" IAC WILL ECHO_ "pw: ");
  // Bytes 3 and 4 of this stream are overwritten below, so inflating it fails partway and the case
  // expects the error notice.
  std::string corrupt = deflate_all("inside\r\n");
  corrupt[3] = '\xff';
  corrupt[4] = '\xff';
  return {
      {"marker and stream in one read",
       {"before" + marker + stream},
       R"("before"{} | status c=1 g=0 | "inside"{} | break | "pw: "{} | masked)"},
      {"stream split byte by byte at the marker",
       {"before" IAC, SB MCCP2 IAC, SE + stream.substr(0, 3), stream.substr(3)},
       R"("before"{} ||  || status c=1 g=0 || "inside"{} | break | "pw: "{} | masked)"},
      {"plain bytes after the end of the stream",
       {marker + stream + "plain"},
       R"(status c=1 g=0 | "inside"{} | break | "pw: "{} | "plain"{} | masked)"},
      {"corrupt stream",
       {marker + corrupt, "after"},
       R"(status c=1 g=0 | notice "Compression error (deflate decompression error); connection data may be lost." | status c=0 g=0 || "after"{})"},
  };
}

// The WILL MCCP2 read comes first, so the DO reply is processed before the marker arrives.
TEST(Mccp, InflatesFromTheMarkerOn) {
  for (const auto& c : mccp_cases()) {
    Session session({});
    (void)session.receive(bytes_of(IAC WILL MCCP2));
    EXPECT_EQ(string_of(session.take_outgoing()), IAC DO MCCP2) << c.name;
    EXPECT_EQ(receive_all(session, c.reads), c.events) << c.name;
  }
}

TEST(Mccp, SameReadAsTheOfferDoesNotStartCompression) {
  // The marker only counts once the client's DO has been processed, which happens after the
  // whole read was split.
  Session session({});
  EXPECT_EQ(testing::describe(session.receive(bytes_of(IAC WILL MCCP2 IAC SB MCCP2 IAC SE "x"))),
            R"("x"{})");
}

// What one read's batches hold: how many, the largest batch's text, and every event joined.
struct Batches {
  std::size_t count = 0;
  std::size_t largest_text = 0;
  std::size_t text_bytes = 0;
  std::size_t breaks = 0;
  std::size_t notices = 0;
  std::size_t odd_runs = 0;  // text runs other than the expected one
};

// Splits the bytes into reads of 65536 bytes and tallies each batch passed to the callback; when
// run is set, every text event must hold only run's first character with run_fg as its foreground,
// and only the first mismatch is reported.
Batches receive_batches(Session& session, std::string_view bytes, const std::string& run = "",
                        std::optional<std::uint32_t> run_fg = std::nullopt) {
  Batches b;
  // Whole reads, as the socket gives them.
  for (std::size_t pos = 0; pos < bytes.size(); pos += 65536) {
    session.receive(bytes_of(bytes.substr(pos, 65536)), [&](std::vector<OutputEvent>&& batch) {
      // The callback must never be handed an empty batch.
      EXPECT_FALSE(batch.empty());
      ++b.count;
      std::size_t text = 0;
      for (const auto& e : batch) {
        if (e.kind == EventKind::Text) {
          text += e.text.size();
          // A run may be cut where a piece ends; its parts are still the same character.
          if (!run.empty() &&
              (e.text.find_first_not_of(run[0]) != std::string::npos || e.style.fg != run_fg)) {
            if (b.odd_runs++ == 0) ADD_FAILURE() << testing::describe(e);
          }
        }
        if (e.kind == EventKind::Break) ++b.breaks;
        if (e.kind == EventKind::Notice) ++b.notices;
      }
      b.text_bytes += text;
      // largest_text is the text of a whole batch, not of one event, so it bounds what a single
      // batch carries.
      b.largest_text = std::max(b.largest_text, text);
    });
  }
  return b;
}

TEST(Mccp, HighlyCompressibleTextArrivesWholeInBoundedBatches) {
  // A repeated status line: 4.98 MB that compresses about 293 to 1, sent in one write.
  const std::string bar(70, '=');
  std::string text;
  for (int i = 0; i < 60000; ++i) text += "\x1b[1;32m" + bar + "\x1b[0m\r\n";
  // Z_SYNC_FLUSH leaves the stream unfinished, so inflation runs on to the end of the input.
  const std::string stream = deflate_all(text, false);
  // The ratio must exceed 250 to 1, so each input byte expands to a large amount of text.
  ASSERT_LT(stream.size() * 250, text.size());

  Session session({});
  (void)session.receive(bytes_of(IAC WILL MCCP2));
  // Every line's 70 "=" are expected as text with foreground 0x00ff00, split only where an
  // inflated piece ends.
  const Batches b = receive_batches(session, IAC SB MCCP2 IAC SE + stream, bar, 0x00ff00);
  EXPECT_EQ(b.notices, 0u);
  EXPECT_EQ(b.breaks, 60000u);
  EXPECT_EQ(b.text_bytes, 60000u * 70);
  EXPECT_EQ(b.odd_runs, 0u);
  // More than one batch shows the output is split rather than delivered at once, while each
  // batch's text stays within kInflatePieceBytes.
  EXPECT_GT(b.count, 1u);
  EXPECT_LE(b.largest_text, kInflatePieceBytes);
}

TEST(Mccp, ABombCostsTimeNotMemory) {
  // 16 MiB of zeros in a few kilobytes: inflated piece by piece, never held whole, and the
  // stream's end is found (the text after it arrives). The memory it takes is measured by the
  // benchmark with a 1 GiB bomb.
  const std::size_t size = 16u << 20;
  // Zeros shrink to a few kilobytes; Z_FINISH marks the stream's end, so "after\r\n" is then read
  // as plain data.
  const std::string bomb = deflate_all(std::string(size, '\0'), true);
  Session session({});
  (void)session.receive(bytes_of(IAC WILL MCCP2));
  const Batches b = receive_batches(session, IAC SB MCCP2 IAC SE + bomb + "after\r\n");
  EXPECT_EQ(b.notices, 0u);
  EXPECT_LE(b.largest_text, kInflatePieceBytes);
  EXPECT_EQ(b.breaks, 1u);  // the plain line after the stream's end
}

}  // namespace
}  // namespace veldrane
