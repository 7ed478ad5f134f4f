/*
 * Drives the font commands end to end through a CommandTable filled by install_commands, with a
 * glyph service started on a temporary data folder whose fonts folder already holds an ASCII-only
 * raster font. The fixture's call and ok helpers invoke commands as caller "main". On failure ok
 * reports the error as a test failure and returns an empty Json, so the test can go on. The tests
 * check the reply JSON for metrics, families and rasterizing, argument errors, concurrent callers,
 * the service thread's name and fonts_dir folder creation. A separate suite covers having no
 * service and a catalogue that fails to start.
 */
#include "app/glyph_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "app/command_surface.h"
#include "app/font_commands.h"
#include "tests/glyphs/font_fixtures.h"

namespace veldrane {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The command table with a running glyph service whose user font folder is a fresh data folder.
class FontCommands : public ::testing::Test {
 protected:
  // The font file is written before start_glyph_service, so the scan of the fonts folder already
  // sees "Ascii Only", as FamiliesAlwaysOfferTheBuiltinAndFixedsys checks.
  void SetUp() override {
    services_.data_dir = data_.path();
    testing::FntDescription ascii;
    ascii.family = "Ascii Only";
    // Ending the range at 0x7E ('~') leaves "é" outside this font, so it falls back to the default
    // character, which is '?' because default_char counts from first_char.
    ascii.last_char = 0x7E;
    testing::write_file(fonts_folder(data_.path()) / "ascii.fnt", testing::build_fnt(ascii));
    // The service is owned by glyphs_; the commands reach it only through the raw pointer placed
    // in services_.
    glyphs_ = std::move(start_glyph_service(fonts_folder(data_.path())).value());
    services_.glyphs = glyphs_.get();
    install_commands(table_, services_);
  }

  // Every call runs as caller "main" with both remaining Caller fields null, which these font
  // commands accept in the tests below.
  Result<Reply> call(std::string_view name, const Json& args) {
    return table_.invoke(name, Caller{"main", nullptr, nullptr}, args);
  }
  Json ok(std::string_view name, const Json& args) {
    auto r = call(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error().message);
    // A failed call yields an empty Json, so any equality check on it fails too, with the error
    // message already reported above.
    return r.ok() ? std::get<Json>(r.value()) : Json();
  }

  // Members are destroyed in reverse order: table_ first, then the service, and the temporary
  // folder last, so the folder outlives the service that scanned it.
  TempDir data_;
  AppServices services_;
  std::unique_ptr<GlyphService> glyphs_;
  CommandTable table_;
};

// The builtin font at 16 px gives ascent 13 plus descent 3, which makes the line height of 16.
TEST_F(FontCommands, BuiltinMetricsAtSixteenPixels) {
  const Json metrics =
      ok("font_metrics", {{"spec", {{"family", "Veldrane Mono"}, {"sizePx", 16}}}});
  EXPECT_EQ(metrics, (Json{{"family", "Veldrane Mono"},
                           {"ascent", 13},
                           {"descent", 3},
                           {"lineHeight", 16},
                           {"cellWidth", 9},
                           {"monospace", true},
                           {"raster", true},
                           {"syntheticBold", false},
                           {"underlinePosition", 1},
                           {"underlineThickness", 1}}));
  // The commands that reach the glyph service are registered as asynchronous, while fonts_dir only
  // works on the file system and runs synchronously.
  EXPECT_EQ(table_.find("font_metrics")->runs, Runs::Async);
  EXPECT_EQ(table_.find("rasterize")->runs, Runs::Async);
  EXPECT_EQ(table_.find("font_families")->runs, Runs::Async);
  EXPECT_EQ(table_.find("fonts_dir")->runs, Runs::Sync);
}

// Each message names the command and the failing key, then gives the decoder's own wording. A
// missing spec key has a different wording after the same prefix.
TEST_F(FontCommands, BadSpecsAreRejectedNamingCommandAndKey) {
  const std::string prefix = "invalid args `spec` for command `font_metrics`: ";
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"no spec", Json::object(),
       "invalid args `spec` for command `font_metrics`: command font_metrics missing required key "
       "spec"},
      {"unknown antialias",
       {{"spec", {{"family", "x"}, {"sizePx", 16}, {"antialias", "sharp"}}}},
       prefix + "unknown variant `sharp`, expected one of `off`, `gray`, `lcd`"},
      {"no family", {{"spec", {{"sizePx", 16}}}}, prefix + "missing field `family`"},
      {"no size", {{"spec", {{"family", "x"}}}}, prefix + "missing field `sizePx`"},
      {"negative size",
       {{"spec", {{"family", "x"}, {"sizePx", -1}}}},
       prefix + "invalid value: integer `-1`, expected u32"},
      {"size as text",
       {{"spec", {{"family", "x"}, {"sizePx", "16"}}}},
       prefix + "invalid type: string \"16\", expected u32"},
      {"bold as text",
       {{"spec", {{"family", "x"}, {"sizePx", 16}, {"bold", "yes"}}}},
       prefix + "invalid type: string \"yes\", expected a boolean"},
      {"family as number",
       {{"spec", {{"family", 3}, {"sizePx", 16}}}},
       prefix + "invalid value: integer `3`, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = call("font_metrics", c.args);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
  }
  // rasterize needs chars as well as spec, and it fails on the missing chars key even though the
  // spec itself decodes.
  auto no_chars = call("rasterize", {{"spec", {{"family", "x"}, {"sizePx", 16}}}});
  ASSERT_FALSE(no_chars.ok());
  EXPECT_EQ(no_chars.error().message,
            "invalid args `chars` for command `rasterize`: command rasterize missing required key "
            "chars");
  // Extra keys, and whole numbers sent as doubles, are fine.
  ok("font_metrics", {{"spec", {{"family", "x"}, {"sizePx", 16.0}, {"extra", 1}}}, {"more", 2}});
}

// The builtin and Fixedsys families must list their sizes exactly. DejaVu Sans Mono must match
// with no sizes key at all, while the scanned user raster font gets one.
TEST_F(FontCommands, FamiliesAlwaysOfferTheBuiltinAndFixedsys) {
  const Json list = ok("font_families", Json::object());
  ASSERT_TRUE(list.is_array());
  // Returns a null Json when no entry has the name, so a missing family fails the comparisons
  // below instead of throwing.
  auto find = [&](const std::string& name) {
    for (const auto& f : list) {
      if (f["name"] == name) return f;
    }
    return Json();
  };
  EXPECT_EQ(find("Veldrane Mono"),
            (Json{{"name", "Veldrane Mono"}, {"monospace", true}, {"sizes", {10, 12, 15}}}));
  EXPECT_EQ(find("Fixedsys Excelsior 3.01"),
            (Json{{"name", "Fixedsys Excelsior 3.01"}, {"monospace", true}, {"sizes", {12}}}));
  EXPECT_EQ(find("DejaVu Sans Mono"), (Json{{"name", "DejaVu Sans Mono"}, {"monospace", true}}));
  EXPECT_TRUE(find("Ascii Only").contains("sizes")) << "the user font folder is scanned";
}

// Two "a" characters give two equal glyphs, not one merged entry. LCD output has three channels,
// so the coverage holds width × height × 3 bytes.
TEST_F(FontCommands, RasterizeKeepsOrderRepeatsAndRequestedCodes) {
  const Json two =
      ok("rasterize",
         {{"spec", {{"family", "DejaVu Sans Mono"}, {"sizePx", 16}, {"antialias", "lcd"}}},
          {"chars", "aa"}});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], two[1]);
  EXPECT_EQ(two[0]["ch"], 97);
  EXPECT_EQ(two[0]["channels"], 3);
  EXPECT_EQ(two[0]["coverage"].size(),
            two[0]["width"].get<int>() * two[0]["height"].get<int>() * 3);

  // Empty text is not an error; it gives an empty array.
  EXPECT_EQ(
      ok("rasterize", {{"spec", {{"family", "Veldrane Mono"}, {"sizePx", 16}}}, {"chars", ""}}),
      Json::array());

  // In "Ascii Only", é (233) lies past the last character, so it is drawn as the default '?' and
  // its coverage equals the real '?' glyph. Its ch still reports the code that was asked for.
  const Json raster =
      ok("rasterize", {{"spec", {{"family", "Ascii Only"}, {"sizePx", 16}}}, {"chars", "é?"}});
  ASSERT_EQ(raster.size(), 2u);
  EXPECT_EQ(raster[0]["ch"], 233);
  EXPECT_EQ(raster[1]["ch"], '?');
  EXPECT_EQ(raster[0]["coverage"], raster[1]["coverage"]);
}

// Six callers on their own threads ask for different sizes at once, using the family in lower
// case. Each reply's lineHeight must equal that caller's own size, so no reply reaches the wrong
// caller.
TEST_F(FontCommands, ConcurrentCallersEachGetTheirOwnAnswer) {
  std::vector<std::future<Json>> answers;
  for (int size : {13, 16, 20, 26, 32, 40}) {
    answers.push_back(std::async(std::launch::async, [this, size] {
      return ok("font_metrics", {{"spec", {{"family", "veldrane mono"}, {"sizePx", size}}}});
    }));
  }
  const int heights[] = {13, 16, 20, 26, 32, 40};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].get()["lineHeight"], heights[i]);
  }
}

// Reads each thread's name from Linux's /proc/self/task/<tid>/comm; the service started in SetUp
// must have named one of them "glyphs".
TEST_F(FontCommands, TheServiceRunsOnAThreadNamedGlyphs) {
  bool found = false;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    found = found || name == "glyphs";
  }
  EXPECT_TRUE(found);
}

// The folder is removed first, so the test proves that fonts_dir creates it again and replies with
// its path.
TEST_F(FontCommands, FontsDirCreatesTheUserFolder) {
  fs::remove_all(fonts_folder(data_.path()));
  EXPECT_EQ(ok("fonts_dir", Json::object()), (data_.path() / "fonts").string());
  EXPECT_TRUE(fs::is_directory(data_.path() / "fonts"));

  // A regular file named "blocked" used as the data folder makes creating blocked/fonts fail. The
  // test relies on the commands reading services_.data_dir at call time. The rfind at position 0
  // checks that the message starts with "cannot create <path>: ".
  testing::write_file(data_.path() / "blocked", {1});
  services_.data_dir = data_.path() / "blocked";
  auto blocked = call("fonts_dir", Json::object());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message.rfind(
                "cannot create " + (data_.path() / "blocked/fonts").string() + ": ", 0),
            0u)
      << blocked.error().message;
}

// With services.glyphs left null, font_families still answers with an empty array, while
// font_metrics fails with the closed-channel message.
TEST(GlyphServiceFailures, NoServiceOrAFailedStartIsReportedPerCommand) {
  AppServices services;
  CommandTable table;
  install_commands(table, services);
  const Caller caller{"main", nullptr, nullptr};
  const Json spec = {{"spec", {{"family", "Veldrane Mono"}, {"sizePx", 16}}}, {"chars", "a"}};
  EXPECT_EQ(std::get<Json>(table.invoke("font_families", caller, {}).value()), Json::array());
  EXPECT_EQ(table.invoke("font_metrics", caller, spec).error().message,
            "sending on a closed channel");

  // A request queued while FreeType fails to start is dropped with its reply slot; later ones
  // find the queue closed.
  std::promise<void> release;
  // A shared future lets the loader, which is copied into the service, block until release without
  // owning the promise.
  auto released = release.get_future().share();
  auto service =
      std::move(start_glyph_service_with([released]() -> Result<std::unique_ptr<FontCatalogue>> {
                  released.wait();
                  return make_error("no memory");
                }).value());
  services.glyphs = service.get();
  auto pending =
      std::async(std::launch::async, [&] { return table.invoke("rasterize", caller, spec); });
  // The 50 ms pause usually lets the rasterize request reach the queue while the loader is still
  // blocked. Depending on timing it is either dropped with its reply slot or finds the queue
  // already closed, so both messages are accepted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  auto first = pending.get();
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().message == "channel closed" ||
              first.error().message == "sending on a closed channel")
      << first.error().message;
  // Once start has failed, later requests fail at once and font_families falls back to an empty
  // array.
  EXPECT_EQ(table.invoke("font_metrics", caller, spec).error().message,
            "sending on a closed channel");
  EXPECT_EQ(std::get<Json>(table.invoke("font_families", caller, {}).value()), Json::array());
}

}  // namespace
}  // namespace veldrane
