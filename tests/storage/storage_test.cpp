/*
 * Tests the storage commands through the table install_commands fills, each test with its own
 * XDG_DATA_HOME, and the Storage class directly for saves that fail, race or lack a folder. The
 * fixture sets the variable first, resolves the data folder from it, and only then installs the
 * commands with the services holding that folder. call runs a command as tab "main"; ok expects
 * success and turns a text reply back into Json; err returns the failure message.
 */
#include "app/storage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/command_surface.h"
#include "app/data_dir.h"

namespace veldrane {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Sorted so comparisons do not depend on directory order.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh XDG_DATA_HOME and the command table the shells install.
class StorageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veldrane-storage-XXXXXX";
    root_ = mkdtemp(pattern);
    // Overwrites any inherited value; resolve_data_dir reads it on the next line.
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    services_.data_dir = resolve_data_dir().value();
    install_commands(table_, services_);
  }
  void TearDown() override { fs::remove_all(root_); }

  Result<Reply> call(std::string_view name, const Json& args = Json::object()) {
    return table_.invoke(name, Caller{"main", nullptr, nullptr}, args);
  }
  Json ok(std::string_view name, const Json& args = Json::object()) {
    auto r = call(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error().message);
    // A placeholder lets the test go on; it compares unequal to the expected values.
    if (!r.ok()) return Json("<failed>");
    // A stored file may come back as its text; the page reads that as the value.
    if (const auto* text = std::get_if<JsonText>(&r.value())) return Json::parse(text->text);
    return std::get<Json>(r.value());
  }
  std::string err(std::string_view name, const Json& args = Json::object()) {
    auto r = call(name, args);
    // On success the sentinel makes a comparison against an expected message fail visibly.
    return r.ok() ? "<succeeded>" : r.error().message;
  }
  fs::path data() const { return services_.data_dir; }

  fs::path root_;
  AppServices services_;
  CommandTable table_;
};

TEST_F(StorageCommands, DataFolderFollowsXdgDataHome) {
  EXPECT_EQ(data(), root_ / "share" / "org.veldrane.client");
  // A relative XDG_DATA_HOME is skipped, so the folder falls back to HOME/.local/share.
  setenv("XDG_DATA_HOME", "relative/path", 1);  // ignored: must be absolute
  setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(resolve_data_dir().value(), root_ / ".local/share/org.veldrane.client");
}

TEST_F(StorageCommands, AbsentFilesLoadAsNullAndCreateTheDataFolder) {
  EXPECT_EQ(ok("load_settings"), Json(nullptr));
  EXPECT_EQ(ok("load_triggers"), Json(nullptr));
  // A load, even of an absent file, creates the data folder.
  EXPECT_TRUE(fs::is_directory(data()));
}

TEST_F(StorageCommands, SavesArePrettyOrCompactWithSortedKeys) {
  const Json value = Json::parse(R"({"zeta": [1, {"b": [], "a": {}}], "alpha": "Zé", "n": null})");
  ok("save_settings", {{"settings", value}});
  ok("save_triggers", {{"triggers", value}});
  ok("save_map", {{"world", "veldrane3"}, {"character", "Ze"}, {"map", value}});
  // Settings and triggers are written with two-space indents and maps compactly; keys come out
  // sorted, and é stays UTF-8 rather than an escape.
  const std::string pretty =
      "{\n  \"alpha\": \"Zé\",\n  \"n\": null,\n  \"zeta\": [\n    1,\n    {\n      \"a\": {},\n"
      "      \"b\": []\n    }\n  ]\n}";
  EXPECT_EQ(read_text(data() / "settings.json"), pretty);
  EXPECT_EQ(read_text(data() / "triggers.json"), pretty);
  EXPECT_EQ(read_text(data() / "maps/veldrane3/Ze.json"),
            R"({"alpha":"Zé","n":null,"zeta":[1,{"a":{},"b":[]}]})");
  EXPECT_EQ(ok("load_settings"), value);
  EXPECT_EQ(ok("load_map", {{"world", "veldrane3"}, {"character", "Ze"}}), value);
  // The temporary file used by the save is not left behind.
  EXPECT_FALSE(fs::exists(data() / "settings.json.tmp"));
}

TEST_F(StorageCommands, NonFiniteNumbersAreWrittenAsNull) {
  ok("save_map", {{"world", "w"}, {"character", "c"}, {"map", {{"x", std::nan("")}}}});
  // NaN has no JSON number form, so it is stored as null.
  EXPECT_EQ(read_text(data() / "maps/w/c.json"), R"({"x":null})");
}

TEST_F(StorageCommands, InvalidJsonFailsWithTheParserMessageAndPosition) {
  struct Case {
    const char* name;
    std::string content;
    std::string error;
  };
  // The overflow message carries the library's exception id; the syntax errors do not.
  const Case cases[] = {
      {"zero-length file", "",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal at line 1 column 1"},
      {"trailing comma", "{\n  \"a\": 1,\n}",
       "syntax error while parsing object key - unexpected '}'; expected string literal at line "
       "3 column 1"},
      {"number beyond a double", "{\"id\": 41e308}",
       "[json.exception.out_of_range.406] number overflow parsing '41e308'"},
  };
  // Makes the folder so each case fails while parsing; the result is discarded.
  create_dirs(data()).ok();
  for (const auto& c : cases) {
    write_text(data() / "settings.json", c.content);
    EXPECT_EQ(err("load_settings"), c.error) << c.name;
  }
}

TEST_F(StorageCommands, AStoredMapGoesBackAsItsTextOrAsTheLibraryReadsIt) {
  const Json where{{"world", "w"}, {"character", "c"}};
  const fs::path file = data() / "maps/w/c.json";
  struct Case {
    const char* name;
    std::string content;
    bool as_text;
  };
  // Only the first content is in the exact form a save writes, so only it comes back as text;
  // whitespace, key order, an escape or an oversized number force a parse.
  const Case cases[] = {
      {"a saved map", R"({"rooms":[{"name":"Praça","num":7}],"version":1})", true},
      {"written by hand", "{\n  \"version\": 1,\n  \"rooms\": [] }\n", false},
      {"keys out of order", R"({"version":1,"rooms":[]})", false},
      {"with an escape", R"({"name":"\u00e9"})", false},
      {"with a number too large for 64 bits", R"({"n":123456789012345678901})", false},
  };
  for (const auto& c : cases) {
    // A null map still creates maps/w, after which the file is replaced by the case's content.
    ok("save_map", {{"world", "w"}, {"character", "c"}, {"map", nullptr}});  // creates the folder
    write_text(file, c.content);
    auto r = call("load_map", where);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
    const auto* text = std::get_if<JsonText>(&r.value());
    EXPECT_EQ(text != nullptr, c.as_text) << c.name;
    if (text) EXPECT_EQ(text->text, c.content) << c.name;
    // Either way, the value the page gets equals the parsed content.
    EXPECT_EQ(ok("load_map", where), Json::parse(c.content)) << c.name;
  }
  // A broken file still fails with the parser's words.
  write_text(file, "{\"rooms\": [1,]}");
  EXPECT_EQ(err("load_map", where),
            "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal "
            "at line 1 column 14");
}

// A transport hands save_map the page's text of a map already in the written form.
TEST_F(StorageCommands, AMapGivenAsItsWrittenTextIsStoredAsItStands) {
  const std::string text = R"({"rooms":[{"name":"Praça","num":7}],"version":1})";
  const Json where{{"world", "w"}, {"character", "c"}};
  Json args = where;
  // Binary holding the text's bytes is written to the file unchanged.
  args["map"] = Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(ok("save_map", args), Json(nullptr));
  EXPECT_EQ(read_text(data() / "maps/w/c.json"), text);
  EXPECT_EQ(ok("load_map", where), Json::parse(text));
  // The same value given as a value is written in the same form.
  args["map"] = Json::parse(text);
  ok("save_map", args);
  EXPECT_EQ(read_text(data() / "maps/w/c.json"), text);
}

TEST_F(StorageCommands, MapNamesFollowThePathRule) {
  // 64 characters is the longest accepted name part; 65 is refused.
  const std::string max(64, 'a');
  const std::string over(65, 'a');
  struct Case {
    std::string world, character;
    bool valid;
  };
  // Accepted parts here use only ASCII letters, digits, '-' and '_'; empty parts, dots, slashes,
  // spaces, non-ASCII letters and ".json" are refused.
  const Case cases[] = {
      {"veldrane3", "Ze", true},  {"veldrane3", max, true},   {"w-1_x", "A-z_09", true},
      {"veldrane3", over, false}, {"veldrane3", "Zé", false}, {"", "c", false},
      {"w", "", false},           {"..", "c", false},         {"w", "../settings", false},
      {"w/x", "c", false},        {"w", "c.json", false},     {"w", "a b", false},
  };
  for (const auto& c : cases) {
    const Json args = {{"world", c.world}, {"character", c.character}, {"map", {{"v", 1}}}};
    const std::string invalid = "invalid map name: " + c.world + "/" + c.character;
    // Each of the three commands checks names and gives the same message.
    for (auto name : {"save_map", "load_map", "delete_map"}) {
      if (c.valid) {
        EXPECT_TRUE(call(name, args).ok()) << name << " " << c.world << "/" << c.character;
      } else {
        EXPECT_EQ(err(name, args), invalid) << name;
      }
    }
  }
  // The "../settings" case never reached settings.json.
  EXPECT_FALSE(fs::exists(data() / "settings.json"));
}

TEST_F(StorageCommands, LoadingAMapOfANewWorldCreatesItsFolder) {
  EXPECT_EQ(ok("load_map", {{"world", "newworld"}, {"character", "Hero"}}), Json(nullptr));
  EXPECT_TRUE(fs::is_directory(data() / "maps/newworld"));
  // The new world's folder exists but holds no map file.
  EXPECT_TRUE(fs::is_empty(data() / "maps/newworld"));
}

TEST_F(StorageCommands, DeletingAMapTwiceSucceedsBothTimes) {
  const Json where = {{"world", "w"}, {"character", "c"}};
  ok("save_map", {{"world", "w"}, {"character", "c"}, {"map", Json::array()}});
  EXPECT_EQ(ok("delete_map", where), Json(nullptr));
  // Deleting a map that is already gone still succeeds.
  EXPECT_EQ(ok("delete_map", where), Json(nullptr));
  EXPECT_EQ(ok("load_map", where), Json(nullptr));
}

TEST_F(StorageCommands, MissingOrMistypedArgumentsAreRejected) {
  EXPECT_EQ(err("save_settings"),
            "invalid args `settings` for command `save_settings`: command save_settings missing "
            "required key settings");
  EXPECT_EQ(err("load_map", {{"world", 3}, {"character", "c"}}),
            "invalid args `world` for command `load_map`: invalid value: integer `3`, expected a "
            "string");
  // Unknown keys are ignored and null is a valid settings value.
  EXPECT_EQ(ok("save_settings", {{"settings", nullptr}, {"unused", 1}}), Json(nullptr));
}

// A save that fails at any step leaves the previous file whole and readable.
TEST(AtomicWrite, AFailedSaveKeepsTheOldFile) {
  char pattern[] = "/tmp/veldrane-atomic-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const Json old_value = {{"old", true}};
  Storage(dir).save_settings(old_value).ok();

  // The rename fails, as when another program holds the target.
  auto refuse = [](const fs::path&, const fs::path&) { return EBUSY; };
  auto renamed = Storage(dir, refuse).save_settings({{"new", true}});
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error().message, "Device or resource busy");
  EXPECT_EQ(Storage(dir).load_settings().value(), old_value);

  // Nothing is left behind but the old file.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"settings.json"}));

  fs::remove_all(dir);
}

TEST(AtomicWrite, ALeftoverTemporaryFileIsNeitherUsedNorInTheWay) {
  char pattern[] = "/tmp/veldrane-atomic-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  // A 10000 byte triggers.json.tmp must neither end up in triggers.json nor block the save.
  write_text(dir / "triggers.json.tmp", std::string(10000, 'x'));
  ASSERT_TRUE(Storage(dir).save_triggers({1, 2}).ok());
  EXPECT_EQ(read_text(dir / "triggers.json"), "[\n  1,\n  2\n]");
  // The leftover remains, so the save neither wrote through nor removed that name.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"triggers.json", "triggers.json.tmp"}));
  fs::remove_all(dir);
}

// Two programs on one data folder (the desktop and the browser mode, or two probes) save the
// same file at once: every save succeeds and every read sees one whole save.
TEST(AtomicWrite, TwoProcessesSavingAtOnceNeitherFailNorShowAPartialFile) {
  char pattern[] = "/tmp/veldrane-atomic-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  constexpr int kSaves = 150;
  // 100000 pad bytes per save make a partly written file detectable by its length.
  constexpr std::size_t kPad = 100000;  // several writes' worth, so a torn file would show
  auto value_of = [](int writer, int n) {
    return Json{{"writer", writer}, {"n", n}, {"pad", std::string(kPad, char('a' + writer))}};
  };
  // A first save means every read from the start finds a file.
  ASSERT_TRUE(Storage(dir).save_settings(value_of(0, -1)).ok());

  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = fork();
    ASSERT_GE(writers[w], 0);
    // Each child saves kSaves times and reports any failure through its exit status; _exit skips
    // the test framework's exit handlers in the child.
    if (writers[w] == 0) {
      int failed = 0;
      for (int n = 0; n < kSaves; ++n)
        failed += Storage(dir).save_settings(value_of(w, n)).ok() ? 0 : 1;
      _exit(failed > 0 ? 1 : 0);
    }
  }
  int reads = 0, bad_reads = 0, running = 2, failed_writers = 0;
  std::string first_bad;
  while (running > 0) {
    auto loaded = Storage(dir).load_settings();
    ++reads;
    // A read is whole only when it succeeded, found a file, and its pad has the full length.
    const bool whole = loaded.ok() && loaded.value() && (*loaded.value())["pad"].is_string() &&
                       (*loaded.value())["pad"].get<std::string>().size() == kPad;
    if (!whole) {
      ++bad_reads;
      if (first_bad.empty())
        first_bad = loaded.ok() ? "unexpected content" : loaded.error().message;
    }
    for (pid_t& w : writers) {
      int status = 0;
      // WNOHANG polls without blocking; a reaped writer's pid becomes 0 so it is not waited on
      // again.
      if (w > 0 && waitpid(w, &status, WNOHANG) == w) {
        w = 0;
        --running;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed_writers;
      }
    }
  }
  EXPECT_EQ(failed_writers, 0);
  EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads; first: " << first_bad;
  const Json last = Storage(dir).load_settings().value().value();
  // Both writers end with n = 149, so whichever saved last, the value is kSaves - 1.
  EXPECT_EQ(last["n"], kSaves - 1);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"settings.json"}));
  fs::remove_all(dir);
}

TEST(AtomicWrite, AnUnknownDataFolderIsAnErrorNotTheWorkingDirectory) {
  // An empty folder path is refused instead of resolving against the working directory.
  EXPECT_EQ(Storage("").save_settings(Json::object()).error().message,
            "the data folder is not known");
  EXPECT_EQ(Storage("").load_map("w", "c").error().message, "the data folder is not known");
}

TEST(AtomicWrite, AnUncreatableDataFolderFailsWithTheSystemText) {
  char pattern[] = "/tmp/veldrane-atomic-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  write_text(dir / "file", "x");
  // Creating a folder under a regular file fails with the system's ENOTDIR text.
  auto r = Storage(dir / "file" / "data").load_settings();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "Not a directory");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace veldrane
