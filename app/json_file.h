#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "core/result.h"

namespace veldrane {

// Two-space indentation, ": " after keys, "[]" and "{}" for empty containers, no trailing
// newline. Objects come out with their keys in ascending byte order because Json keeps them
// sorted; non-finite numbers are written as null.
std::string to_pretty_json(const Json& value);
// No whitespace at all.
std::string to_compact_json(const Json& value);

// The parser's message followed by " at line L column C".
Result<Json> parse_json_text(std::string_view text);

// The parsed file, or no value when it does not exist. Other read errors and invalid JSON fail
// with their text.
Result<std::optional<Json>> load_json_file(const std::filesystem::path& file);
// The same for a command's reply: a file already in the compact form (see is_written_json) is
// sent as the text it holds, which is the very text the value would be written as.
Result<std::optional<Reply>> load_json_file_as_reply(const std::filesystem::path& file);
// The file's bytes, or none when it does not exist.
Result<std::optional<std::string>> read_text_file(const std::filesystem::path& file);

// The one step of an atomic write that can fail after the data is safe on disk; replaceable so
// a test can make it fail. Returns 0 or an errno value.
using RenameFile =
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
int rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` to a sibling temporary file of its own ("<name>.<random>.tmp"), flushes it to
// the disk and renames it over `target`, so that a crash or a failure leaves either the old or
// the new file, never a mix. Writers of the same folder, in any process, are serialised by an
// advisory lock on the folder. A failure leaves `target` as it was and removes the temporary
// file; only a crash can leave one behind.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const RenameFile& rename = rename_file);

}  // namespace veldrane
