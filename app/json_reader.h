#pragma once

#include <optional>
#include <string_view>

#include "app/duplicate_keys.h"

namespace veldrane {

// A quick reading of the plain JSON that pages and the stored files consist of. The library's
// parser reads a large value (a map file of thousands of rooms) several times more slowly, most
// of it in its per-character input adapter. This one gives exactly the value the library would
// (the same number kinds: unsigned, signed, float; the last of two equal keys) but declines
// anything outside its plain subset: text that is not JSON, \u escapes, numbers the library
// would read with a rounding or overflow rule of its own, a byte order mark, very deep nesting.
// A declined text is none, and the caller reads it with the library, whose messages and rules
// therefore stay the only ones. The first key given twice, if any, lands in `duplicate`.
std::optional<Json> read_plain_json(std::string_view text,
                                    std::optional<DuplicateKey>* duplicate = nullptr);

// Whether read_plain_json would read `text`, found without building the value.
bool is_plain_json(std::string_view text);

}  // namespace veldrane
