/*
 * Runs the built probe program and checks, over its JSON-lines interface, that font_metrics and
 * rasterize answer as they do in-process. Each reply carries its request's id and puts the result
 * under "ok".
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/probe/probe_process.h"

namespace veldrane {
namespace {

using Json = nlohmann::json;

TEST(ProbeFonts, BuiltinMetricsThroughTheProbe) {
  testing::ProbeProcess probe(VELDRANE_PROBE_PATH);
  ASSERT_TRUE(probe.started());
  probe.send(
      R"({"id":7,"cmd":"font_metrics","args":{"spec":{"family":"Veldrane Mono","sizePx":16}}})");
  // The 20 s limit leaves room for the probe to start up and bring up its glyph service before the
  // first reply.
  auto line = probe.next_line(std::chrono::seconds(20));
  ASSERT_TRUE(line.has_value());
  const Json reply = Json::parse(*line);
  EXPECT_EQ(reply["id"], 7);
  EXPECT_EQ(reply["ok"], (Json{{"family", "Veldrane Mono"},
                               {"ascent", 13},
                               {"descent", 3},
                               {"lineHeight", 16},
                               {"cellWidth", 9},
                               {"monospace", true},
                               {"raster", true},
                               {"syntheticBold", false},
                               {"underlinePosition", 1},
                               {"underlineThickness", 1}}))
      << *line;

  probe.send(
      R"({"id":8,"cmd":"rasterize","args":{"spec":{"family":"DejaVu Sans Mono","sizePx":16,"antialias":"gray"},"chars":"é"}})");
  line = probe.next_line(std::chrono::seconds(20));
  ASSERT_TRUE(line.has_value());
  const Json glyphs = Json::parse(*line);
  EXPECT_EQ(glyphs["id"], 8);
  ASSERT_EQ(glyphs["ok"].size(), 1u) << *line;
  EXPECT_EQ(glyphs["ok"][0]["ch"], 233);
  // Closing stdin ends the probe's input, after which it must exit with status 0.
  probe.close_stdin();
  EXPECT_EQ(probe.wait_exit(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace veldrane
