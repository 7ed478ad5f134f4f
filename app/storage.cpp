/*
 * Stores the settings file, the triggers file and one map file per world and character under the
 * data folder, and registers the page commands that load, save and delete them. Every path comes
 * from data_file or map_file. Both refuse an unknown data folder and create missing folders before
 * returning the path. Saves go through write_file_atomically with the instance's rename_: settings
 * and triggers are pretty-printed, maps are compact. Each command builds a fresh Storage from
 * services.data_dir.
 */
#include "app/storage.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "app/data_dir.h"

namespace veldrane {

namespace {

constexpr std::string_view kSettingsFile = "settings.json";
constexpr std::string_view kTriggersFile = "triggers.json";
constexpr std::string_view kMapsFolder = "maps";

// Only ASCII letters, digits, '-' and '_'. The byte is unsigned, so bytes of 128 and above fail.
// With '.', '/' and '\' excluded, a name can never step out of its folder.
bool is_name_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// A file that does not exist yet reaches the page as JSON null.
Reply json_or_null(std::optional<Json> value) {
  return value ? std::move(*value) : Json(nullptr);
}

}  // namespace

bool valid_map_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxMapNameBytes) return false;
  for (unsigned char c : name) {
    if (!is_name_byte(c)) return false;
  }
  return true;
}

Result<std::filesystem::path> Storage::data_file(std::string_view name) const {
  // Never fall back to the working directory.
  if (data_dir_.empty()) return make_error("the data folder is not known");
  // Folders are created on every access, loads included, so a first load on a new data folder
  // still succeeds and finds no file.
  if (auto made = create_dirs(data_dir_); !made) return made.error();
  return data_dir_ / name;
}

Result<std::filesystem::path> Storage::map_file(std::string_view world,
                                                std::string_view character) const {
  // Names are checked before anything else, and both go into the message.
  if (!valid_map_name(world) || !valid_map_name(character)) {
    return make_error("invalid map name: " + std::string(world) + "/" + std::string(character));
  }
  if (data_dir_.empty()) return make_error("the data folder is not known");
  // The map file's path is <data folder>/maps/<world>/<character>.json.
  auto folder = data_dir_ / kMapsFolder / world;
  if (auto made = create_dirs(folder); !made) return made.error();
  return folder / (std::string(character) + ".json");
}

Result<std::optional<Json>> Storage::load_settings() const {
  VELDRANE_TRY(file, data_file(kSettingsFile));
  return load_json_file(file);
}

Status Storage::save_settings(const Json& settings) const {
  VELDRANE_TRY(file, data_file(kSettingsFile));
  return write_file_atomically(file, to_pretty_json(settings), rename_);
}

Result<std::optional<Json>> Storage::load_triggers() const {
  VELDRANE_TRY(file, data_file(kTriggersFile));
  return load_json_file(file);
}

Status Storage::save_triggers(const Json& triggers) const {
  VELDRANE_TRY(file, data_file(kTriggersFile));
  return write_file_atomically(file, to_pretty_json(triggers), rename_);
}

Result<std::optional<Json>> Storage::load_map(std::string_view world,
                                              std::string_view character) const {
  VELDRANE_TRY(file, map_file(world, character));
  return load_json_file(file);
}

Result<std::optional<Reply>> Storage::load_map_reply(std::string_view world,
                                                     std::string_view character) const {
  VELDRANE_TRY(file, map_file(world, character));
  return load_json_file_as_reply(file);
}

Status Storage::save_map(std::string_view world, std::string_view character,
                         const Json& map) const {
  VELDRANE_TRY(file, map_file(world, character));
  return write_file_atomically(file, to_compact_json(map), rename_);
}

// `compact` is written byte for byte, so it must already be the file's compact form; nothing here
// parses it.
Status Storage::save_map_text(std::string_view world, std::string_view character,
                              std::string_view compact) const {
  VELDRANE_TRY(file, map_file(world, character));
  return write_file_atomically(file, compact, rename_);
}

Status Storage::delete_map(std::string_view world, std::string_view character) const {
  VELDRANE_TRY(file, map_file(world, character));
  std::error_code ec;
  // remove reports an absent file by returning false without setting ec.
  std::filesystem::remove(file, ec);  // an absent file is no error
  if (ec) return make_error(ec.message());
  return {};
}

void register_storage_commands(CommandTable& table, AppServices& services) {
  // The data folder is read at call time: the shell fills it in after installing the table.
  auto storage = [&services] { return Storage(services.data_dir); };
  // Turns a Status into either its error or a null reply, the common answer of the save and delete
  // commands.
  auto null_or = [](Status s) -> Result<Reply> {
    if (!s) return s.error();
    return Reply{Json(nullptr)};
  };
  table.add("load_settings", Runs::Sync, [=](const Caller&, const Json&) -> Result<Reply> {
    VELDRANE_TRY(value, storage().load_settings());
    return json_or_null(std::move(value));
  });
  table.add("save_settings", Runs::Sync, [=](const Caller&, const Json& args) -> Result<Reply> {
    VELDRANE_TRY(settings, ArgReader("save_settings", args).value_ref("settings"));
    return null_or(storage().save_settings(settings));
  });
  table.add("load_triggers", Runs::Sync, [=](const Caller&, const Json&) -> Result<Reply> {
    VELDRANE_TRY(value, storage().load_triggers());
    return json_or_null(std::move(value));
  });
  table.add("save_triggers", Runs::Sync, [=](const Caller&, const Json& args) -> Result<Reply> {
    VELDRANE_TRY(triggers, ArgReader("save_triggers", args).value_ref("triggers"));
    return null_or(storage().save_triggers(triggers));
  });
  table.add("load_map", Runs::Sync, [=](const Caller&, const Json& args) -> Result<Reply> {
    ArgReader a("load_map", args);
    VELDRANE_TRY(world, a.string("world"));
    VELDRANE_TRY(character, a.string("character"));
    VELDRANE_TRY(reply, storage().load_map_reply(world, character));
    // An absent map file replies null, like the other loads.
    if (!reply) return Reply{Json(nullptr)};
    return std::move(*reply);
  });
  table.add(
      "save_map", Runs::Sync,
      [=](const Caller&, const Json& args) -> Result<Reply> {
        ArgReader a("save_map", args);
        VELDRANE_TRY(world, a.string("world"));
        VELDRANE_TRY(character, a.string("character"));
        VELDRANE_TRY(map, a.value_ref("map"));
        // The page's text of a map already in the file's form is the file.
        if (const auto* text = map.get().get_ptr<const Json::binary_t*>()) {
          const std::string_view bytes(reinterpret_cast<const char*>(text->data()), text->size());
          return null_or(storage().save_map_text(world, character, bytes));
        }
        return null_or(storage().save_map(world, character, map));
      },
      "map");
  table.add("delete_map", Runs::Sync, [=](const Caller&, const Json& args) -> Result<Reply> {
    ArgReader a("delete_map", args);
    VELDRANE_TRY(world, a.string("world"));
    VELDRANE_TRY(character, a.string("character"));
    // Deleting a map that does not exist also replies null.
    return null_or(storage().delete_map(world, character));
  });
}

}  // namespace veldrane
