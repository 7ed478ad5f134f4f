/*
 * Tests the file commands registered into a CommandTable without a display. Each test calls a
 * command by name through the table with a Caller whose window host is a ScriptedDialogs, so every
 * open or save dialog returns a preset path, or a cancel when the answer is empty. The fixture
 * points the services' data directory inside a fresh scratch directory, and Scratch deletes that
 * directory afterwards, so stored maps and exported files land only there. Tests then read the
 * written files back, or check the filter name and proposed file name that the dialog host
 * recorded.
 */
#include "app/file_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/storage.h"
#include "app/window_host.h"

namespace veldrane {
namespace {

namespace fs = std::filesystem;

// Creates a unique temporary directory on construction and removes it recursively on destruction;
// the error_code overload keeps a failing cleanup from throwing out of the destructor.
struct Scratch {
  fs::path path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "veldrane-files-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, which is why the pattern lives in a
    // mutable std::string and is passed through data().
    path = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Creates any missing parent folders first, so a test can drop a file into nested map folders in
// one call; binary mode writes the text byte for byte.
void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Reads the whole file in binary mode, so line ends and raw bytes come back exactly as written.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The player's answer to every dialog: a path, or a cancel. Records what was asked.
class ScriptedDialogs : public WindowHost {
 public:
  // What every dialog returns; an empty optional plays the player's cancel.
  std::optional<fs::path> answer;
  std::string last_filter;
  std::string last_proposed;

  // Window operations these commands do not exercise succeed without doing anything.
  Status new_window(double) override { return {}; }
  Status set_translucent(std::string_view, bool) override { return {}; }
  bool beep() override { return true; }
  // Records the filter name so a test can check which kind of file the command asked for, then
  // returns the scripted answer.
  Result<std::optional<fs::path>> open_file(std::string_view, const FileFilter& f) override {
    last_filter = f.name;
    return answer;
  }
  // Also records the file name the command proposed to the dialog.
  Result<std::optional<fs::path>> save_file(std::string_view, const FileFilter& f,
                                            std::string_view name) override {
    last_filter = f.name;
    last_proposed = std::string(name);
    return answer;
  }
};

class FileCommands : public ::testing::Test {
 protected:
  // Points the data directory into the scratch folder, registers the file commands on the table,
  // and gives the caller a window label and the scripted dialog host.
  FileCommands() {
    services.data_dir = data.path / "data";
    register_file_commands(table, services);
    caller.window_label = "main";
    caller.windows = &dialogs;
  }
  // Invokes a command by name as the fixture's caller; arguments default to an empty JSON object.
  Result<Reply> call(const char* name, Json args = Json::object()) {
    return table.invoke(name, caller, args);
  }
  // Extracts the JSON alternative of a reply; std::get throws std::bad_variant_access if the reply
  // holds anything else.
  static Json json(const Result<Reply>& r) { return std::get<Json>(r.value()); }

  // Declared first, so it is destroyed last, after the services, table and caller that refer to
  // its path.
  Scratch data;
  AppServices services;
  CommandTable table;
  ScriptedDialogs dialogs;
  Caller caller;
};

// Only the map stored through Storage is exported, keyed "folder/name". The text file, the
// unparsable JSON file and the JSON file lying directly in maps are all left out, and the page's
// own maps section ("x/y") is replaced, while settings pass through unchanged.
TEST_F(FileCommands, ExportCollectsEveryStoredMapAndNeverTakesThePagesMaps) {
  Storage storage(services.data_dir);
  ASSERT_TRUE(storage.save_map("veldrane3", "Joe", Json{{"version", 1}}).ok());
  write(services.data_dir / "maps" / "veldrane3" / "notes.txt", "not a map");
  write(services.data_dir / "maps" / "veldrane3" / "broken.json", "{");
  write(services.data_dir / "maps" / "loose.json", "{}");
  dialogs.answer = data.path / "out.veldrane";
  Json exported = {{"format", "veldrane-client-export"},
                   {"sections", {{"settings", {{"version", 1}}}, {"maps", {{"x/y", 1}}}}}};
  auto saved = call("export_all",
                    {{"export", exported}, {"fileName", "veldrane-client-2026-12-14.veldrane"}});
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  // The reply is the chosen path as a string.
  EXPECT_EQ(json(saved), (data.path / "out.veldrane").string());
  EXPECT_EQ(dialogs.last_filter, "Veldrane Client settings");
  EXPECT_EQ(dialogs.last_proposed, "veldrane-client-2026-12-14.veldrane");
  Json file = Json::parse(read(data.path / "out.veldrane"));
  EXPECT_EQ(file["sections"]["maps"], (Json{{"veldrane3/Joe", {{"version", 1}}}}));
  EXPECT_EQ(file["sections"]["settings"], (Json{{"version", 1}}));
  // A newline followed by a two-space indent before "format" shows the file is written indented.
  EXPECT_NE(read(data.path / "out.veldrane").find("\n  \"format\""), std::string::npos)
      << "pretty-printed";
}

// With no maps folder on disk, the exported maps section becomes an empty object.
TEST_F(FileCommands, ExportWithoutMapsFolderOrSections) {
  dialogs.answer = data.path / "out.veldrane";
  auto saved =
      call("export_all", {{"export", {{"sections", Json::object()}}}, {"fileName", "f.veldrane"}});
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(Json::parse(read(data.path / "out.veldrane"))["sections"]["maps"], Json::object());

  // Each bad export is refused with the same message: one without sections, one whose sections is
  // a number, and one that is an array rather than an object.
  for (const Json& bad : {Json{{"format", "x"}}, Json{{"sections", 3}}, Json::array()}) {
    auto refused = call("export_all", {{"export", bad}, {"fileName", "f.veldrane"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "export without sections");
  }
}

// On a cancel, each of the four dialog-backed commands replies JSON null, and the scratch
// directory stays empty; not even the data folder is created.
TEST_F(FileCommands, CancelledDialogsWriteNothingAndReplyNull) {
  dialogs.answer.reset();
  EXPECT_EQ(
      json(call("export_all", {{"export", {{"sections", Json::object()}}}, {"fileName", "f"}})),
      nullptr);
  EXPECT_EQ(json(call("import_pick")), nullptr);
  EXPECT_EQ(json(call("list_export", {{"data", Json::array({65})}, {"fileName", "f.triggers"}})),
            nullptr);
  EXPECT_EQ(json(call("list_import")), nullptr);
  EXPECT_TRUE(fs::is_empty(data.path));
}

// A valid file is returned parsed. A parse error is reported with a fixed prefix and the line it
// occurred on, a nonexistent file is an error, and an oversized file is refused.
TEST_F(FileCommands, ImportReadsJsonAndRefusesWhatIsNot) {
  write(data.path / "good.veldrane",
        R"({"format":"veldrane-client-export","version":1,"sections":{}})");
  dialogs.answer = data.path / "good.veldrane";
  auto parsed = call("import_pick");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(json(parsed)["format"], "veldrane-client-export");

  write(data.path / "bad.veldrane", "{\n  \"format\": oops\n}");
  dialogs.answer = data.path / "bad.veldrane";
  auto refused = call("import_pick");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message.rfind("not an Veldrane Client export: ", 0), 0u)
      << refused.error().message;
  EXPECT_NE(refused.error().message.find("line 2"), std::string::npos) << refused.error().message;

  dialogs.answer = data.path / "missing.veldrane";
  EXPECT_FALSE(call("import_pick").ok());

  // A huge file is refused by its size, before it is read.
  dialogs.answer = data.path / "huge.veldrane";
  { std::ofstream(data.path / "huge.veldrane"); }
  // resize_file makes the file one byte over the limit without the test writing any content.
  fs::resize_file(data.path / "huge.veldrane", kMaxImportBytes + 1);
  auto huge = call("import_pick");
  ASSERT_FALSE(huge.ok());
  EXPECT_NE(huge.error().message.find("too large to import"), std::string::npos)
      << huge.error().message;
}

// The data array of byte values is written raw and read back as the file name plus the same byte
// values. Values above 255, negative values, non-numbers and a non-array are all refused.
TEST_F(FileCommands, TriggerListsRoundTripAsBytes) {
  dialogs.answer = data.path / "list.triggers";
  auto saved = call("list_export", {{"data", {0xEF, 0xBB, 0xBF, 'a', '\r', '\n', 0xC3, 0xA9}},
                                    {"fileName", "x.triggers"}});
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(dialogs.last_filter, "Triggers and aliases");
  EXPECT_EQ(read(data.path / "list.triggers"),
            "\xEF\xBB\xBF"
            "a\r\n\xC3\xA9");
  auto read_back = call("list_import");
  ASSERT_TRUE(read_back.ok());
  // The reply gives the chosen file's bare name, not its full path, followed by its bytes.
  EXPECT_EQ(json(read_back),
            (Json::array({"list.triggers", {0xEF, 0xBB, 0xBF, 'a', '\r', '\n', 0xC3, 0xA9}})));

  for (const Json& bad : {Json::array({256}), Json::array({-1}), Json::array({"a"}), Json(3)}) {
    auto refused = call("list_export", {{"data", bad}, {"fileName", "x"}});
    ASSERT_FALSE(refused.ok()) << bad.dump();
  }
}

// With no window host on the caller, both import commands fail with kNeedsDisplay.
TEST_F(FileCommands, NeedAWindowForTheirDialogs) {
  caller.windows = nullptr;
  for (const char* name : {"import_pick", "list_import"}) {
    auto r = call(name);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, kNeedsDisplay);
  }
}

}  // namespace
}  // namespace veldrane
