#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_surface.h"
#include "core/result.h"

namespace veldrane {

// Moves "<stem>.json" of `data_dir` out of the way under a name carrying `now` (UTC), so that
// a file the page could not use is kept instead of being replaced by the next save. Returns the
// new file name, or no value when there is no such file. An existing file is never
// overwritten: a clash gets a counter appended.
Result<std::optional<std::string>> set_aside_data_file(const std::filesystem::path& data_dir,
                                                       std::string_view stem,
                                                       std::chrono::system_clock::time_point now);

// "settings.json" and "triggers.json", the two files the page normalises and may find unusable.
Result<std::optional<std::string>> set_aside_settings(const std::filesystem::path& data_dir,
                                                      std::chrono::system_clock::time_point now);
Result<std::optional<std::string>> set_aside_triggers(const std::filesystem::path& data_dir,
                                                      std::chrono::system_clock::time_point now);

// Registers `set_aside_settings` (no arguments; replies the new file name or null).
void register_settings_aside_command(CommandTable& table, AppServices& services);

// Registers `set_aside_triggers` (no arguments; replies the new file name or null).
void register_triggers_aside_command(CommandTable& table, AppServices& services);

}  // namespace veldrane
