#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/command_surface.h"
#include "app/commands.h"
#include "app/json_file.h"
#include "core/result.h"

namespace veldrane {

// The player's files in the data folder. The page owns their shapes; these store what they
// are given and return what they find.
class Storage {
 public:
  explicit Storage(std::filesystem::path data_dir, RenameFile rename = rename_file)
      : data_dir_(std::move(data_dir)), rename_(std::move(rename)) {}

  // No value when the file does not exist.
  Result<std::optional<Json>> load_settings() const;
  Status save_settings(const Json& settings) const;
  Result<std::optional<Json>> load_triggers() const;
  Status save_triggers(const Json& triggers) const;

  // World and character must each satisfy valid_map_name; the world's folder is created
  // before the file is touched, for every one of the three.
  Result<std::optional<Json>> load_map(std::string_view world, std::string_view character) const;
  // The same as a command's reply, without reading a large map into values.
  Result<std::optional<Reply>> load_map_reply(std::string_view world,
                                              std::string_view character) const;
  Status save_map(std::string_view world, std::string_view character, const Json& map) const;
  // A map already in its compact form (as to_compact_json writes it).
  Status save_map_text(std::string_view world, std::string_view character,
                       std::string_view compact) const;
  Status delete_map(std::string_view world, std::string_view character) const;

 private:
  Result<std::filesystem::path> data_file(std::string_view name) const;
  Result<std::filesystem::path> map_file(std::string_view world, std::string_view character) const;

  std::filesystem::path data_dir_;
  RenameFile rename_;
};

// Both halves of a map path become folder and file names: 1 to 64 ASCII letters, digits,
// "-" or "_", which keeps every name inside the maps folder and portable to every system.
inline constexpr size_t kMaxMapNameBytes = 64;
bool valid_map_name(std::string_view name);

void register_storage_commands(CommandTable& table, AppServices& services);

}  // namespace veldrane
