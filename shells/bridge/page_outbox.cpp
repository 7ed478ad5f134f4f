/*
 * Queues a page's outgoing bridge messages and connection events, merges consecutive events of one
 * channel, and hands them to a single reader as pieces or batches with segment headers. The same
 * mutex guards the counts of queued and taken-but-unacknowledged event bytes, which drive flow
 * control: congested() parks a connection's resume above kHighWater, and acknowledge() runs parked
 * resumes once the total falls to kLowWater. close() empties everything and releases all parked
 * connections.
 */
#include "shells/bridge/page_outbox.h"

#include "shells/bridge/bridge.h"

namespace veldrane {

PageOutbox::PageOutbox(std::function<void()> wake, std::size_t batch_bytes)
    : wake_(std::move(wake)), batch_bytes_(batch_bytes) {}

void PageOutbox::post_message(std::string json) {
  push(Item{SegmentKind::Message, 0, std::move(json)}, false);
}

void PageOutbox::post_events(std::uint64_t channel, const std::vector<OutputEvent>& events) {
  // A read can carry far more than one piece's worth; it is cut into stretches of about a
  // piece each, so no piece grows beyond what the page handles between two keys. Encoded
  // before the lock is taken: only the append is serialised.
  const std::span<const OutputEvent> all(events);
  std::size_t start = 0;
  // Each stretch takes at least one event and stops once its estimate reaches batch_bytes_, so it
  // overshoots by at most one event: with a limit of 10 and events costing 4, stretches hold 3
  // events (12).
  while (start < all.size()) {
    std::size_t end = start;
    std::size_t size = 0;
    while (end < all.size() && (end == start || size < batch_bytes_)) {
      size += all[end].text.size() + all[end].package.size() + 4;
      ++end;
    }
    std::string records;
    records.reserve(size + 64);
    append_event_records(records, all.subspan(start, end - start));
    // The channel is narrowed to 32 bits, the width of the segment header field.
    push(Item{SegmentKind::Events, static_cast<std::uint32_t>(channel), std::move(records)}, true);
    start = end;
  }
}

void PageOutbox::push(Item item, bool merge) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // After close() every post is dropped silently.
    if (closed_) return;
    if (item.kind == SegmentKind::Events) queued_event_bytes_ += item.payload.size();
    Item* last = items_.empty() ? nullptr : &items_.back();
    // Merging stops once the last segment already holds a batch's worth, so no single segment
    // grows without bound.
    if (merge && last && last->kind == SegmentKind::Events && last->channel == item.channel &&
        last->payload.size() < batch_bytes_) {
      last->payload += item.payload;
    } else {
      items_.push_back(std::move(item));
    }
    // Only the post that finds the reader idle calls wake; the rest rely on the reader taking
    // until it finds nothing.
    if (!reader_active_) wake = reader_active_ = true;
  }
  if (wake && wake_) wake_();
}

std::optional<PageOutbox::Piece> PageOutbox::take_piece() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) {
    reader_active_ = false;
    return std::nullopt;
  }
  Piece piece;
  // A message always goes out alone as a text piece; events are never mixed into it.
  if (items_.front().kind == SegmentKind::Message) {
    piece.bytes = std::move(items_.front().payload);
    items_.pop_front();
    return piece;
  }
  piece.binary = true;
  while (
      !items_.empty() && items_.front().kind == SegmentKind::Events &&
      (piece.bytes.empty() || piece.bytes.size() + items_.front().payload.size() <= batch_bytes_)) {
    Item& item = items_.front();
    append_segment_header(piece.bytes, SegmentKind::Events, item.channel,
                          static_cast<std::uint32_t>(item.payload.size()));
    piece.bytes += item.payload;
    queued_event_bytes_ -= item.payload.size();
    // Taken bytes include each segment header, so acknowledgements must count the headers the page
    // received.
    taken_event_bytes_ += item.payload.size() + kSegmentHeaderBytes;
    items_.pop_front();
  }
  return piece;
}

std::string PageOutbox::take_batch() {
  std::lock_guard lock(mutex_);
  std::string batch;
  if (items_.empty()) {
    reader_active_ = false;
    return batch;
  }
  // Unlike take_piece, messages and events share a batch here; only event bytes enter the
  // flow-control counts.
  while (!items_.empty() &&
         (batch.empty() || batch.size() + items_.front().payload.size() <= batch_bytes_)) {
    Item& item = items_.front();
    append_segment_header(batch, item.kind, item.channel,
                          static_cast<std::uint32_t>(item.payload.size()));
    batch += item.payload;
    if (item.kind == SegmentKind::Events) {
      queued_event_bytes_ -= item.payload.size();
      taken_event_bytes_ += item.payload.size() + kSegmentHeaderBytes;
    }
    items_.pop_front();
  }
  return batch;
}

void PageOutbox::acknowledge(std::size_t bytes) {
  std::vector<std::function<void()>> resumes;
  {
    std::lock_guard lock(mutex_);
    // Clamped at zero, so acknowledging more than was taken cannot wrap the unsigned count.
    taken_event_bytes_ -= std::min(bytes, taken_event_bytes_);
    resumes = release_if_caught_up();
  }
  // Resumes run outside the lock, since one may post or call congested() and would deadlock on the
  // mutex.
  for (auto& resume : resumes) resume();
}

void PageOutbox::acknowledge_all() {
  std::vector<std::function<void()>> resumes;
  {
    std::lock_guard lock(mutex_);
    taken_event_bytes_ = 0;
    resumes = release_if_caught_up();
  }
  for (auto& resume : resumes) resume();
}

std::vector<std::function<void()>> PageOutbox::release_if_caught_up() {
  // Resuming waits for kLowWater, not kHighWater, so connections do not flip between paused and
  // reading around one mark.
  if (waiting_.empty() || queued_event_bytes_ + taken_event_bytes_ > kLowWater) return {};
  return std::exchange(waiting_, {});
}

bool PageOutbox::congested(std::function<void()> resume) {
  std::lock_guard lock(mutex_);
  // When this returns false, resume is not kept and will not be called; the connection goes on
  // reading.
  if (closed_ || queued_event_bytes_ + taken_event_bytes_ <= kHighWater) return false;
  waiting_.push_back(std::move(resume));
  return true;
}

void PageOutbox::close() {
  std::vector<std::function<void()>> resumes;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Swapping with an empty deque releases its memory as well as its items.
    std::deque<Item>().swap(items_);
    queued_event_bytes_ = taken_event_bytes_ = 0;
    resumes = std::exchange(waiting_, {});
  }
  for (auto& resume : resumes) resume();
}

std::size_t PageOutbox::outstanding() const {
  std::lock_guard lock(mutex_);
  return queued_event_bytes_ + taken_event_bytes_;
}

void OutboxSink::post(std::string message) {
  // If the page's outbox is already gone, the message is dropped and congested() reports false.
  if (auto box = box_.lock()) box->post_message(channel_text(channel_, message));
}

void OutboxSink::post_events(const std::vector<OutputEvent>& events) {
  if (auto box = box_.lock()) box->post_events(channel_, events);
}

bool OutboxSink::congested(std::function<void()> resume) {
  auto box = box_.lock();
  return box && box->congested(std::move(resume));
}

}  // namespace veldrane
