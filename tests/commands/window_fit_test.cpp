/*
 * Checks by table where fit_chat_window places a chat window among monitors. The window goes to
 * the monitor it overlaps most, with ties going to the later monitor. It then moves to lie inside
 * that monitor's area, with its size multiplied by the monitor's scale. With no overlap it uses
 * the fallback monitor, and with neither it keeps the asked place.
 */
#include "app/window_fit.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

const MonitorArea kLeft{{0, 0, 1920, 1040}, 1};
const MonitorArea kRight{{1920, 0, 2560, 1400}, 1};
// The four numbers are position and size: kRight begins at x 1920, where kLeft ends.
const MonitorArea kHiDpi{{0, 0, 2560, 1400}, 2};

TEST(FitChatWindow, PlacesTheWindowOnTheMonitorItOverlapsMostAndClampsItThere) {
  struct Case {
    const char* name;
    ChatBounds bounds;
    std::vector<MonitorArea> monitors;
    std::optional<std::size_t> fallback;
    int x, y;
  };
  // Worked: 1650+440 overlaps kLeft by 270 and kRight by 170, so x = 1920-440 = 1480. At 1700 both
  // overlaps are 220 and kRight wins. On kHiDpi, x = 2560-440*2 = 1680 and y = 1400-190*2 = 1020.
  const Case cases[] = {
      {"inside stays", {100, 200, 440, 190}, {kLeft, kRight}, 0, 100, 200},
      {"rounded", {100.6, 199.4, 440, 190}, {kLeft}, 0, 101, 199},
      {"off-screen goes to the caller's monitor",
       {-5000, -5000, 440, 190},
       {kLeft, kRight},
       1,
       1920,
       0},
      {"mostly on the right monitor", {1800, 100, 440, 190}, {kLeft, kRight}, 0, 1920, 100},
      {"mostly on the left monitor", {1650, 100, 440, 190}, {kLeft, kRight}, 1, 1480, 100},
      {"equal overlap: the later monitor wins",
       {1700, 100, 440, 190},
       {kLeft, kRight},
       0,
       1920,
       100},
      {"past the bottom edge", {100, 1000, 440, 190}, {kLeft}, 0, 100, 850},
      {"larger than the work area keeps its corner inside", {50, 50, 3000, 2000}, {kLeft}, 0, 0, 0},
      {"sizes count in the monitor's scale", {2000, 1200, 440, 190}, {kHiDpi}, 0, 1680, 1020},
      {"no monitor at all keeps the asked place", {-5000, 7, 440, 190}, {}, std::nullopt, -5000, 7},
      {"no overlap and no caller monitor keeps it",
       {-5000, 7, 440, 190},
       {kLeft},
       std::nullopt,
       -5000,
       7},
  };
  for (const auto& c : cases) {
    const ScreenPoint at = fit_chat_window(c.bounds, c.monitors, c.fallback);
    EXPECT_EQ(at.x, c.x) << c.name;
    EXPECT_EQ(at.y, c.y) << c.name;
  }
}

}  // namespace
}  // namespace veldrane
