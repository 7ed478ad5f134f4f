/*
 * Registers the page commands that export and import whole settings files and trigger lists
 * through the window's file dialogs. Exports take the page's data, add what the folder holds, and
 * write it whole to the chosen file; imports read a chosen file within a size limit and hand it
 * back parsed or as bytes. Each dialog command fails when the caller has no window host and
 * replies null when the dialog is cancelled.
 */
#include "app/file_commands.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "app/json_file.h"
#include "app/window_host.h"

namespace veldrane {

namespace {

const FileFilter kExportFilter{"Veldrane Client settings", {"veldrane"}};
const FileFilter kListExportFilter{"Triggers and aliases", {"triggers"}};
const FileFilter kListImportFilter{"Triggers and aliases",
                                   {"triggers", "mct", "mca", "mci", "mcl"}};

bool valid_utf8(std::string_view s) {
  // Building a JSON string accepts any bytes, but dump throws a type_error on text that is not
  // valid UTF-8, which this uses as the test.
  Json probe = s;
  try {
    (void)probe.dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

Result<std::string> read_chosen_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return make_error(ec.message() + ": " + path.string());
  // The size is checked before reading, so an oversized file is refused without loading it; the
  // message gives whole MiB, rounded down.
  if (size > kMaxImportBytes)
    return make_error("the file is too large to import (" + std::to_string(size >> 20) +
                      " MiB; at most 64 MiB): " + path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("could not open " + path.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return make_error("could not read " + path.string());
  return text;
}

WindowHost* dialogs(const Caller& caller) {
  return caller.windows;
}

}  // namespace

Result<Json> collect_maps(const std::filesystem::path& maps_dir) {
  namespace fs = std::filesystem;
  Json maps = Json::object();
  std::error_code ec;
  // A missing or unreadable maps folder gives an empty object, not an error.
  if (!fs::is_directory(maps_dir, ec)) return maps;
  // Iteration errors go into `ec` and end the loop instead of throwing.
  for (const auto& world : fs::directory_iterator(maps_dir, ec)) {
    // Symlinked and non-folder entries are skipped, as are names that could not become JSON keys.
    if (world.is_symlink(ec) || !world.is_directory(ec)) continue;
    const std::string world_name = world.path().filename().string();
    if (!valid_utf8(world_name)) continue;
    for (const auto& file : fs::directory_iterator(world.path(), ec)) {
      if (file.path().extension() != ".json" || !file.is_regular_file(ec)) continue;
      const std::string character = file.path().stem().string();
      if (!valid_utf8(character)) continue;
      std::ifstream in(file.path(), std::ios::binary);
      // A file that cannot be opened or read aborts the whole export, while one that is not JSON
      // is skipped below.
      if (!in) return make_error("could not read " + file.path().string());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (in.bad()) return make_error("could not read " + file.path().string());
      Json map = Json::parse(text, nullptr, false);
      if (map.is_discarded()) continue;
      // A file maps/town/hero.json becomes the key "town/hero".
      maps[world_name + "/" + character] = std::move(map);
    }
  }
  return maps;
}

void register_file_commands(CommandTable& table, AppServices& services) {
  table.add("export_all", Runs::Async,
            [&services](const Caller& caller, const Json& args) -> Result<Reply> {
              ArgReader a("export_all", args);
              VELDRANE_TRY(exported, a.value("export"));
              VELDRANE_TRY(file_name, a.string("fileName"));
              // The sections object is checked before the dialog, so a malformed export never asks
              // for a file name.
              if (!exported.is_object() || !exported.contains("sections") ||
                  !exported["sections"].is_object())
                return make_error("export without sections");
              if (!dialogs(caller)) return make_error(std::string(kNeedsDisplay));
              VELDRANE_TRY(maps, collect_maps(services.data_dir / "maps"));
              exported["sections"]["maps"] = std::move(maps);
              // The text is built before the dialog opens, so the user is asked for a file only
              // once the export is ready.
              const std::string text = to_pretty_json(exported);
              VELDRANE_TRY(chosen, dialogs(caller)->save_file(caller.window_label, kExportFilter,
                                                              file_name));
              // A cancelled dialog replies null rather than an error.
              if (!chosen) return Reply{Json(nullptr)};
              // Written whole through a temporary file, so a failed write never leaves half an
              // export.
              if (auto written = write_file_atomically(*chosen, text); !written)
                return written.error();
              return Reply{Json(chosen->string())};
            });

  table.add("import_pick", Runs::Async, [](const Caller& caller, const Json&) -> Result<Reply> {
    if (!dialogs(caller)) return make_error(std::string(kNeedsDisplay));
    VELDRANE_TRY(chosen, dialogs(caller)->open_file(caller.window_label, kExportFilter));
    if (!chosen) return Reply{Json(nullptr)};
    VELDRANE_TRY(text, read_chosen_file(*chosen));
    auto parsed = parse_json_text(text);
    if (!parsed) return make_error("not an Veldrane Client export: " + parsed.error().message);
    return Reply{std::move(*parsed)};
  });

  table.add(
      "list_export", Runs::Async, [](const Caller& caller, const Json& args) -> Result<Reply> {
        ArgReader a("list_export", args);
        VELDRANE_TRY(data, a.value("data"));
        VELDRANE_TRY(file_name, a.string("fileName"));
        std::string bytes;
        // The page sends bytes as JSON numbers; each must be an integer from 0 to 255 or the whole
        // call fails before any dialog opens.
        if (!data.is_array())
          return make_error("list_export: `data` must be an array of byte values");
        bytes.reserve(data.size());
        for (const auto& b : data) {
          if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
            return make_error("list_export: `data` must be an array of byte values");
          bytes.push_back(static_cast<char>(b.get<std::int64_t>()));
        }
        if (!dialogs(caller)) return make_error(std::string(kNeedsDisplay));
        VELDRANE_TRY(chosen,
                     dialogs(caller)->save_file(caller.window_label, kListExportFilter, file_name));
        if (!chosen) return Reply{Json(nullptr)};
        if (auto written = write_file_atomically(*chosen, bytes); !written) return written.error();
        return Reply{Json(chosen->string())};
      });

  table.add("list_import", Runs::Async, [](const Caller& caller, const Json&) -> Result<Reply> {
    if (!dialogs(caller)) return make_error(std::string(kNeedsDisplay));
    VELDRANE_TRY(chosen, dialogs(caller)->open_file(caller.window_label, kListImportFilter));
    if (!chosen) return Reply{Json(nullptr)};
    VELDRANE_TRY(text, read_chosen_file(*chosen));
    Json bytes = Json::array();
    // Bytes go back as numbers 0 to 255, so the page gets the file unchanged whatever its
    // encoding.
    for (unsigned char c : text) bytes.push_back(c);
    std::string name = chosen->filename().string();
    // A file name that is not valid UTF-8 is replaced by "trigger list" plus the extension when
    // that is valid, for example "trigger list.mct".
    if (!valid_utf8(name))
      name = "trigger list" +
             (valid_utf8(chosen->extension().string()) ? chosen->extension().string() : "");
    // The reply is a two-element array: the display name, then the byte array.
    return Reply{Json::array({std::move(name), std::move(bytes)})};
  });
}

}  // namespace veldrane
