/*
 * Main-output events of a line are held while the decoded text so far is a folded prefix of some
 * queued channel message. At the line end, the held events and the Break are dropped when the
 * whole line matches, and otherwise released in order. Each line end ages every entry and evicts
 * old ones.
 */
#include "core/channel_filter.h"

#include <algorithm>

#include "core/utf8.h"

namespace veldrane {
namespace {

// Base letter of the accented Latin-1 letters that a server may send without their accent.
constexpr char32_t fold(char32_t c) {
  // For example U+00E9 gives base U+00C9 and table letter 'E', returned as 'e'; '?' entries such
  // as U+00D7 stay unchanged.
  if (c < 0xC0 || c > 0xFC) return c;
  constexpr char kUpper[] = "AAAAAA?CEEEEIIII?NOOOOO??UUUU";  // U+00C0 to U+00DC
  const char32_t base = c >= 0xE0 ? c - 0x20 : c;
  if (base > 0xDC) return c;
  const char f = kUpper[base - 0xC0];
  if (f == '?') return c;
  return c >= 0xE0 ? static_cast<char32_t>(f - 'A' + 'a') : static_cast<char32_t>(f);
}

bool same_character(char32_t a, char32_t b) {
  // Both sides fold, so a plain 'e' in a also matches U+00E9 in b.
  return fold(a) == fold(b) || ((a == U'?' || a == 0xFFFD) && b >= 0x80);
}

}  // namespace

bool folded_match(std::u32string_view a, std::u32string_view b, bool whole) {
  if (whole ? a.size() != b.size() : a.size() > b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_character(a[i], b[i])) return false;
  }
  return true;
}

void ChannelFilter::enqueue(std::string_view text) {
  std::u32string chars = utf8::decode(text);
  if (chars.size() > kMaxChannelTextChars) return;
  if (queue_.size() == kMaxChannelQueue) queue_.pop_front();
  queue_.push_back({std::move(chars), 0});
}

void ChannelFilter::release(std::vector<OutputEvent>& out) {
  for (auto& e : held_) out.push_back(std::move(e));
  held_.clear();
}

bool ChannelFilter::any_entry_starts_with_accumulated() const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](const Entry& e) { return folded_match(accumulated_, e.text, false); });
}

void ChannelFilter::end_line() {
  accumulated_.clear();
  state_ = LineState::New;
  for (auto& e : queue_) ++e.age;
  // An entry is erased at its 40th line end unless a line matched it first.
  std::erase_if(queue_, [](const Entry& e) { return e.age >= kChannelCopyMaxAge; });
}

void ChannelFilter::filter(std::vector<OutputEvent>& events) {
  std::vector<OutputEvent> out;
  out.reserve(events.size());
  for (auto& event : events) {
    switch (event.kind) {
      case EventKind::Text:
        if (state_ == LineState::New) {
          // The first text of a line decides: with nothing queued, the whole line passes without
          // being held.
          state_ = queue_.empty() ? LineState::Passing : LineState::Matching;
        }
        if (state_ == LineState::Passing) {
          out.push_back(std::move(event));
          break;
        }
        accumulated_ += utf8::decode(event.text);
        held_.push_back(std::move(event));
        // Once no entry can still match, the held events go out in order and the rest of the line
        // passes.
        if (!any_entry_starts_with_accumulated()) {
          release(out);
          state_ = LineState::Passing;
        }
        break;
      case EventKind::Break: {
        bool copy_removed = false;
        if (state_ == LineState::Matching && !queue_.empty()) {
          auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Entry& e) {
            return folded_match(accumulated_, e.text, true);
          });
          if (it != queue_.end()) {
            // The copy is dropped whole: its held text and this Break never reach out.
            queue_.erase(it);
            held_.clear();
            copy_removed = true;
          }
        }
        if (!copy_removed) {
          release(out);
          out.push_back(std::move(event));
        }
        end_line();
        break;
      }
      case EventKind::ClearScreen:
        release(out);
        out.push_back(std::move(event));
        // A clear screen resets the line without aging entries.
        accumulated_.clear();
        state_ = LineState::New;
        break;
      default:
        // Other events pass at once, so they can come out before text still held from earlier in
        // the line.
        out.push_back(std::move(event));
        break;
    }
  }
  events = std::move(out);
}

std::vector<OutputEvent> ChannelFilter::release_for_new_line() {
  std::vector<OutputEvent> out;
  release(out);
  accumulated_.clear();
  state_ = LineState::New;
  return out;
}

std::vector<OutputEvent> ChannelFilter::stop() {
  queue_.clear();
  accumulated_.clear();
  // A line being matched passes on; with the queue empty, later lines pass too.
  if (state_ == LineState::Matching) state_ = LineState::Passing;
  std::vector<OutputEvent> out;
  release(out);
  return out;
}

}  // namespace veldrane
