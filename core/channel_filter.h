#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_event.h"

namespace veldrane {

// At most this many channel messages wait for their copy in the main output; a new one beyond
// it pushes out the oldest (whose copy then stays in the main output). Entries also age out
// after kChannelCopyMaxAge line ends.
inline constexpr std::size_t kMaxChannelQueue = 64;

// A channel message longer than this many characters is not queued, so its main-output copy
// stays; real channel talk is far shorter, and the bound keeps the queue's memory small.
inline constexpr std::size_t kMaxChannelTextChars = 4096;

// Main-output line ends after which a queued channel message stops waiting for its copy.
inline constexpr std::uint32_t kChannelCopyMaxAge = 40;

// Whether main-output text `a` equals queue text `b` character for character: Latin-1 accented
// letters fold to their base letter (case kept), and a "?" or U+FFFD in `a` stands for any
// non-ASCII character of `b`. Lengths must match when `whole`; otherwise `a` only has to start
// `b`.
bool folded_match(std::u32string_view a, std::u32string_view b, bool whole);

// Removes from the main output the copy of each channel message that the game also prints
// there, while the player keeps channel talk out of the main output. A line that might be a
// copy is held until its line end decides.
class ChannelFilter {
 public:
  // Queues the plain text of one channel message to be matched against main-output lines.
  void enqueue(std::string_view text);

  // Filters one read's main events in order; held events stay held for the next read.
  void filter(std::vector<OutputEvent>& events);

  // Returns the held events in order and starts a new line (a typed line ends the prompt).
  std::vector<OutputEvent> release_for_new_line();

  // Channel copies go back to the main output: forget the queue, pass the line, return what
  // was held.
  std::vector<OutputEvent> stop();

  std::size_t queued() const { return queue_.size(); }

 private:
  enum class LineState : std::uint8_t { New, Matching, Passing };
  struct Entry {
    std::u32string text;
    std::uint32_t age = 0;
  };

  void release(std::vector<OutputEvent>& out);
  bool any_entry_starts_with_accumulated() const;
  void end_line();

  std::deque<Entry> queue_;
  std::vector<OutputEvent> held_;
  std::u32string accumulated_;
  LineState state_ = LineState::New;
};

}  // namespace veldrane
