#pragma once

#include <optional>
#include <vector>

#include "app/window_host.h"

namespace veldrane {

// A rectangle in physical screen pixels.
struct ScreenRect {
  long long x = 0;
  long long y = 0;
  long long width = 0;
  long long height = 0;
};

// One monitor: its work area in physical pixels (without panels and docks) and its scale.
struct MonitorArea {
  ScreenRect work;
  double scale = 1;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Where a chat window asked for at `bounds` goes: onto the monitor it overlaps most (the later
// one on equal overlap), else onto `fallback` (the calling window's monitor), clamped so that
// its top-left corner and as much of it as fits lie inside that monitor's work area. With no
// monitor to go by the rounded position is kept as asked.
ScreenPoint fit_chat_window(const ChatBounds& bounds, const std::vector<MonitorArea>& monitors,
                            std::optional<std::size_t> fallback);

}  // namespace veldrane
