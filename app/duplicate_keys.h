#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"

namespace veldrane {

// An object of a JSON text that gives the same key twice.
struct DuplicateKey {
  std::vector<std::string> path;  // the keys from the top object down to the one holding `key`
  std::string key;
};

// A message from a page or a script, parsed, with the first key it gives twice. The value keeps
// the last of the repeated keys, as any JSON parser does; callers refuse the message instead.
struct CheckedJson {
  Json value;
  std::optional<DuplicateKey> duplicate;
};

// None when `text` is not JSON.
// With `table`, the text is read as a command message whose text arguments (see
// CommandTable::add) may be kept as text.
std::optional<CheckedJson> parse_checking_duplicates(std::string_view text,
                                                     const CommandTable* table = nullptr);

// Why a command call {"cmd", "args"} with a key given twice is refused, in the words of the
// argument errors: a key repeated inside `args` names the argument it sits in.
std::string duplicate_key_error(const DuplicateKey& duplicate, std::string_view command);

}  // namespace veldrane
