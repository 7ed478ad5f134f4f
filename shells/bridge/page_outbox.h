#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/event_frame.h"

namespace veldrane {

// What one page has yet to take from the core: whole bridge messages and the output events of
// its connections, in the order they were posted. Events of one channel posted one after the
// other are merged into one segment, so a page takes a flood in a few large pieces rather than
// one message per socket read.
//
// It is also the page's flow control: event bytes count from the moment they are posted until
// the page acknowledges having handled them. Above `kHighWater` the page's connections are told
// they are congested and stop reading their sockets; under `kLowWater` they are resumed. So a
// page that stops reading holds the core to about one high-water mark per page plus one read,
// however much the game sends.
//
// Any thread may post; one reader (the transport) takes and acknowledges. `wake` is called,
// outside the lock, when there is something to take and the reader is idle: the reader then
// takes until a take finds nothing.
class PageOutbox {
 public:
  static constexpr std::size_t kHighWater = 1024 * 1024;
  static constexpr std::size_t kLowWater = 256 * 1024;
  // Pieces of about this size cross to the page by default: large enough to carry a flood in
  // few pieces (on the desktop each one is a request of its own, and 48 KB pieces cost a third
  // of a flood's speed), small enough that the page handles one in well under a frame and
  // interleaves input and painting between them.
  static constexpr std::size_t kBatchBytes = 128 * 1024;

  explicit PageOutbox(std::function<void()> wake, std::size_t batch_bytes = kBatchBytes);

  void post_message(std::string json);
  void post_events(std::uint64_t channel, const std::vector<OutputEvent>& events);

  // One piece for a transport with text and binary frames: a whole message (text), or the
  // segments of consecutive events (binary), or nothing (the reader goes idle).
  struct Piece {
    bool binary = false;
    std::string bytes;
  };
  std::optional<Piece> take_piece();
  // One batch of segments of either kind, about kBatchBytes; empty when there is nothing (the
  // reader goes idle).
  std::string take_batch();

  // The page has handled this many bytes of the event segments it took.
  void acknowledge(std::size_t bytes);
  // The page has handled everything it took.
  void acknowledge_all();
  bool congested(std::function<void()> resume);
  // The page is gone: drops what waits and releases every congested connection.
  void close();

  std::size_t outstanding() const;

 private:
  struct Item {
    SegmentKind kind;
    std::uint32_t channel;
    std::string payload;
  };
  void push(Item item, bool merge);
  // Called with the lock held; returns the resumes to call once it is released.
  std::vector<std::function<void()>> release_if_caught_up();

  std::function<void()> wake_;
  const std::size_t batch_bytes_;
  mutable std::mutex mutex_;
  std::deque<Item> items_;
  std::vector<std::function<void()>> waiting_;
  std::size_t queued_event_bytes_ = 0;
  std::size_t taken_event_bytes_ = 0;
  bool reader_active_ = false;
  bool closed_ = false;
};

// A connection's event channel into a page's outbox.
class OutboxSink final : public EventSink {
 public:
  OutboxSink(std::weak_ptr<PageOutbox> box, std::uint64_t channel)
      : box_(std::move(box)), channel_(channel) {}
  void post(std::string message) override;
  void post_events(const std::vector<OutputEvent>& events) override;
  bool congested(std::function<void()> resume) override;

 private:
  std::weak_ptr<PageOutbox> box_;
  std::uint64_t channel_;
};

}  // namespace veldrane
