/*
 * Places a chat window in physical screen pixels. The helpers turn the requested doubles into
 * bounded integers, and non-finite values become 0. fit_chat_window measures how much of the
 * window, scaled by each monitor's factor, overlaps that monitor's work area, then clamps the
 * position into the chosen monitor's work area.
 */
#include "app/window_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veldrane {

namespace {

int to_int(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::round(v);
  return static_cast<int>(std::clamp(r, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

// The size is clamped to the range 0 to 1e9, so a negative request gives an empty rectangle rather
// than a negative width.
long long scaled(double logical, double scale) {
  const double v = std::round(logical * scale);
  return std::isfinite(v) ? static_cast<long long>(std::clamp(v, 0.0, 1e9)) : 0;
}

long long overlap(const ScreenRect& a, const ScreenRect& b) {
  const long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

ScreenPoint fit_chat_window(const ChatBounds& bounds, const std::vector<MonitorArea>& monitors,
                            std::optional<std::size_t> fallback) {
  const ScreenPoint asked{to_int(bounds.x), to_int(bounds.y)};
  std::optional<std::size_t> chosen;
  long long best = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const double scale = monitors[i].scale;
    const ScreenRect rect{asked.x, asked.y, scaled(bounds.width, scale),
                          scaled(bounds.height, scale)};
    const long long area = overlap(monitors[i].work, rect);
    // Requiring area > 0 means a monitor the window does not touch is never chosen, and >= lets
    // the later monitor win a tie.
    if (area > 0 && area >= best) {
      best = area;
      chosen = i;
    }
  }
  if (!chosen && fallback && *fallback < monitors.size()) chosen = fallback;
  if (!chosen) return asked;
  const MonitorArea& m = monitors[*chosen];
  const long long width = scaled(bounds.width, m.scale);
  const long long height = scaled(bounds.height, m.scale);
  // Right and bottom edges first, then left and top: a window larger than the work area keeps
  // its top-left corner inside it.
  long long x = std::min<long long>(asked.x, m.work.x + m.work.width - width);
  long long y = std::min<long long>(asked.y, m.work.y + m.work.height - height);
  // Take a work area at x 0 with width 1920. A window 800 wide asked at x 1500 gets min(1500,
  // 1120) = 1120. A window 2000 wide gets -80 from the min, and this max pulls it back to 0.
  x = std::max(x, m.work.x);
  y = std::max(y, m.work.y);
  return {static_cast<int>(x), static_cast<int>(y)};
}

}  // namespace veldrane
