#pragma once

#include <filesystem>

#include "app/command_surface.h"
#include "app/commands.h"
#include "core/result.h"

namespace veldrane {

// Files the player chooses: the whole-configuration export, trigger lists from and for other
// clients. Every one goes through a native dialog; a cancelled dialog replies null.
//   export_all {export, fileName} -> saved path | null
//   import_pick                   -> the parsed file | null
//   list_export {data, fileName}  -> saved path | null
//   list_import                   -> [file name, bytes] | null
void register_file_commands(CommandTable& table, AppServices& services);

// Every stored map, keyed "<world>/<character>": sub-folders of `maps_dir` that are real
// folders, files in them named "*.json" that parse. Names that are not UTF-8 and files that
// are not JSON are skipped; a file that cannot be read fails the whole collection.
Result<Json> collect_maps(const std::filesystem::path& maps_dir);

// A chosen file is read whole; anything larger than this is refused with its size, since no
// export or trigger list comes near it and reading it would only fill memory.
inline constexpr std::uintmax_t kMaxImportBytes = std::uintmax_t{64} << 20;

}  // namespace veldrane
