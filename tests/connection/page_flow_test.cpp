// The event path into a page: the compact binary records of output events, and the page
// outbox's flow control against a loopback server that floods a page which stops reading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/connection.h"
#include "app/event_frame.h"
#include "shells/bridge/page_outbox.h"
#include "tests/connection/loopback_server.h"

namespace veldrane {
namespace {

using namespace std::chrono_literals;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string json_record(const std::string& json) {
  return bytes({4, static_cast<int>(json.size())}) + json;
}

// A text block record: the runs' text, ahead of the records that cut it up.
std::string block(const std::string& text) {
  return bytes({5, static_cast<int>(text.size())}) + text;
}

TEST(EventRecords, RunsShareATextBlockAndStyleSlotsOtherEventsTheirJson) {
  TextStyle red;
  red.fg = 0xff0000;
  TextStyle marked;
  marked.bg = 0x010203;
  marked.bold = marked.underline = true;
  OutputEvent comm = OutputEvent::make_text("oi", {});
  comm.sink = Sink::Comm;
  comm.channel = "gossip";
  struct Case {
    const char* name;
    std::vector<OutputEvent> events;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a default run defines slot 0 without colours",
       {OutputEvent::make_text("ab", {})},
       block("ab") + bytes({1, 0, 0, 2, 0, 2})},
      {"a style is defined once and reused by later runs",
       {OutputEvent::make_text("x", red), OutputEvent::make(EventKind::Break),
        OutputEvent::make_text("y", red)},
       block("xy") + bytes({1, 0, 1, 0x00, 0x00, 0xff, 2, 0, 1, 3, 2, 0, 1})},
      {"background and flags",
       {OutputEvent::make_text("z", marked)},
       block("z") + bytes({1, 0, 2 | 4 | 16, 0x03, 0x02, 0x01, 2, 0, 1})},
      // The page cuts the decoded block by UTF-16 code units: a character beyond the BMP is two.
      {"lengths count UTF-16 code units of the UTF-8 text",
       {OutputEvent::make_text("ação", {}), OutputEvent::make_text("\xF0\x9F\x90\x89!", {})},
       block("ação\xF0\x9F\x90\x89!") + bytes({1, 0, 0, 2, 0, 4, 2, 0, 3})},
      {"a run that is not well-formed UTF-8 goes as JSON, repaired, outside the block",
       {OutputEvent::make_text("a", {}), OutputEvent::make_text("b\xED\xA0\x80" "c", {}),
        OutputEvent::make_text("d", {})},
       block("ad") + bytes({1, 0, 0, 2, 0, 1}) +
           json_record("{\"sink\":\"main\",\"t\":\"text\",\"text\":\"b\uFFFD\uFFFD\uFFFDc\",\"style\":{}}") +
           bytes({2, 0, 1})},
      {"chat lines and gmcp go as their JSON, with no block",
       {comm, OutputEvent::make_gmcp("Char.Vitals", nlohmann::json{{"hp", 1}})},
       json_record(R"({"sink":"comm","channel":"gossip","t":"text","text":"oi","style":{}})") +
           json_record(R"({"sink":"main","t":"gmcp","package":"Char.Vitals","data":{"hp":1}})")},
  };
  for (const auto& c : cases) {
    std::string out;
    append_event_records(out, c.events);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(EventRecords, ALongBlockHasAMultiByteLength) {
  std::string out;
  const std::vector<OutputEvent> events{OutputEvent::make_text(std::string(300, 'a'), {})};
  append_event_records(out, events);
  EXPECT_EQ(out.substr(0, 3), bytes({5, 0xac, 0x02}));
  EXPECT_EQ(out.substr(303), bytes({1, 0, 0, 2, 0, 0xac, 0x02}));
}

// The page side of the test: reads the records of a batch's event segments back into lines.
class LineReader {
 public:
  void read_batch(const std::string& batch) {
    std::size_t at = 0;
    while (at < batch.size()) {
      const auto kind = static_cast<SegmentKind>(batch[at]);
      std::uint32_t length = 0;
      for (int i = 3; i >= 0; --i) length = (length << 8) | std::uint8_t(batch[at + 5 + i]);
      const std::size_t start = at + kSegmentHeaderBytes;
      if (kind == SegmentKind::Events) read_records(batch, start, start + length);
      if (kind == SegmentKind::Message) messages.push_back(batch.substr(start, length));
      at = start + length;
    }
  }
  std::vector<std::string> lines;
  std::vector<std::string> messages;

 private:
  void read_records(const std::string& b, std::size_t at, std::size_t end) {
    while (at < end) {
      const auto tag = static_cast<EventRecord>(b[at++]);
      if (tag == EventRecord::Style) {
        const std::uint8_t flags = b[at + 1];
        at += 2 + ((flags & 1) ? 3 : 0) + ((flags & 2) ? 3 : 0);
      } else if (tag == EventRecord::Text) {
        // The flood's lines are ASCII, where UTF-16 code units and bytes agree.
        ++at;
        const std::size_t length = varint(b, at);
        open_ += block_.substr(block_at_, length);
        block_at_ += length;
      } else if (tag == EventRecord::TextBlock || tag == EventRecord::Event) {
        const std::size_t length = varint(b, at);
        if (tag == EventRecord::TextBlock) {
          block_ = b.substr(at, length);
          block_at_ = 0;
        }
        at += length;
      } else if (tag == EventRecord::Break) {
        lines.push_back(std::move(open_));
        open_.clear();
      }
    }
  }
  static std::size_t varint(const std::string& b, std::size_t& at) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t v = b[at++];
      length |= std::size_t(v & 0x7f) << shift;
      if (v < 0x80) return length;
    }
  }
  std::string open_;
  std::string block_;
  std::size_t block_at_ = 0;
};

std::string flood_line(int i) {
  std::string n = std::to_string(i);
  return "linha " + std::string(8 - n.size(), '0') + n + " o guarda observa cada movimento seu";
}

// A page that stops reading during a flood: the core holds about one high-water mark of its
// output and stops reading the socket (the server's sends block); once the page reads again
// every line arrives, in order.
TEST(PageFlow, AStalledPageHoldsTheCoreBoundedAndLosesNothing) {
  constexpr int kLines = 400'000;  // ~19 MB: more than the socket buffers can hold
  testing::LoopbackServer server;
  std::atomic<int> woken{0};
  auto box = std::make_shared<PageOutbox>([&] { ++woken; });
  ConnectionRequest request;
  request.owner = "flow-test";
  request.host = "127.0.0.1";
  request.port = server.port();
  request.events = std::make_shared<OutboxSink>(box, 7);
  start_connection(std::move(request));
  ASSERT_TRUE(server.accept());

  std::atomic<std::size_t> sent{0};
  std::thread flood([&] {
    std::string chunk;
    for (int i = 0; i < kLines; ++i) {
      chunk += flood_line(i) + "\r\n";
      if (chunk.size() > 32 * 1024 || i == kLines - 1) {
        server.send(chunk);
        sent += chunk.size();
        chunk.clear();
      }
    }
  });

  // The page does not read. Wait until the server's sending has come to a stop.
  std::size_t last = 0;
  int still = 0;
  std::size_t peak = 0;
  for (int i = 0; i < 400 && still < 10; ++i) {
    std::this_thread::sleep_for(25ms);
    peak = std::max(peak, box->outstanding());
    still = sent == last ? still + 1 : 0;
    last = sent;
  }
  const std::size_t total = [] {
    std::size_t n = 0;
    for (int i = 0; i < kLines; ++i) n += flood_line(i).size() + 2;
    return n;
  }();
  EXPECT_LT(sent.load(), total) << "the core kept reading for a page that does not";
  // One read's events may land on top of the high-water mark before the task pauses.
  EXPECT_LE(peak, PageOutbox::kHighWater + 2 * kReadBufferSize);

  // The page reads again: batches until the last line is in.
  LineReader page;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (page.lines.size() < std::size_t(kLines) && std::chrono::steady_clock::now() < deadline) {
    box->acknowledge_all();
    std::string batch = box->take_batch();
    if (batch.empty()) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    EXPECT_LE(batch.size(), PageOutbox::kBatchBytes + 2 * kReadBufferSize);
    page.read_batch(batch);
  }
  flood.join();
  EXPECT_EQ(page.messages,
            (std::vector<std::string>{R"({"channel":7,"message":{"kind":"connecting"}})",
                                      R"({"channel":7,"message":{"kind":"connected"}})"}));
  ASSERT_EQ(page.lines.size(), std::size_t(kLines));
  for (int i = 0; i < kLines; ++i) {
    if (page.lines[i] != flood_line(i)) {
      FAIL() << "line " << i << " arrived as \"" << page.lines[i] << "\"";
    }
  }
  box->close();
}

TEST(PageFlow, ClosingThePageReleasesItsConnectionsAndDropsWhatWaits) {
  auto box = std::make_shared<PageOutbox>(nullptr);
  std::vector<OutputEvent> big{
      OutputEvent::make_text(std::string(PageOutbox::kHighWater, 'a'), {})};
  box->post_events(1, big);
  bool resumed = false;
  EXPECT_TRUE(box->congested([&] { resumed = true; }));
  box->close();
  EXPECT_TRUE(resumed);
  EXPECT_EQ(box->outstanding(), 0u);
  EXPECT_FALSE(box->congested([] {}));
  EXPECT_EQ(box->take_batch(), "");
}

TEST(PageFlow, MessagesAndEventsLeaveInOrderWithEventsOfOneChannelMerged) {
  int wakes = 0;
  PageOutbox box([&] { ++wakes; });
  box.post_message(R"({"channel":1,"message":{"kind":"connected"}})");
  box.post_events(1, {OutputEvent::make_text("a", {})});
  box.post_events(1, {OutputEvent::make(EventKind::Break)});
  box.post_events(2, {OutputEvent::make(EventKind::Break)});
  EXPECT_EQ(wakes, 1) << "one wake until the reader finds the box empty";
  auto first = box.take_piece();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->binary);
  auto second = box.take_piece();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->binary);
  std::string expected;
  std::string one = block("a") + bytes({1, 0, 0, 2, 0, 1, 3});
  append_segment_header(expected, SegmentKind::Events, 1, one.size());
  expected += one;
  append_segment_header(expected, SegmentKind::Events, 2, 1);
  expected += bytes({3});
  EXPECT_EQ(second->bytes, expected);
  EXPECT_FALSE(box.take_piece());
  box.post_message("{}");
  EXPECT_EQ(wakes, 2) << "a box found empty wakes its reader again";
}

}  // namespace
}  // namespace veldrane
