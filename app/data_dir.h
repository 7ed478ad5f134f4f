#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace veldrane {

// Names the per-user data folder; chosen once, never changed, or players lose their files.
inline constexpr std::string_view kApplicationId = "org.veldrane.client";

// $XDG_DATA_HOME/<application id>, or ~/.local/share/<application id> when XDG_DATA_HOME is
// unset or not absolute. Only resolves the path; nothing is created.
Result<std::filesystem::path> resolve_data_dir();

// Creates `dir` with all missing parents; the error carries the system's text.
Status create_dirs(const std::filesystem::path& dir);

}  // namespace veldrane
