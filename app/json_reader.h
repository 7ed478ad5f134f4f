#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/duplicate_keys.h"

namespace veldrane {

// For a message {"id", "cmd", "args"}: the argument of a command that it takes as text, or "".
using TextArgument = std::function<std::string(std::string_view command)>;

// A quick reading of the plain JSON that pages and the stored files consist of. The library's
// parser reads a large value (a map file of thousands of rooms) several times more slowly, most
// of it in its per-character input adapter. This one gives exactly the value the library would
// (the same number kinds: unsigned, signed, float; the last of two equal keys) but declines
// anything outside its plain subset: text that is not JSON, \u escapes, numbers the library
// would read with a rounding or overflow rule of its own, a byte order mark, very deep nesting.
// A declined text is none, and the caller reads it with the library, whose messages and rules
// therefore stay the only ones. The first key given twice, if any, lands in `duplicate`.
//
// With `text_argument`, the text is read as a message: when its "cmd" comes before its "args"
// and names a command that takes an argument as text, that argument is a binary value holding
// its exact text, provided the text is already the library's compact form of the value (keys
// in ascending order, no white space, whole numbers); dump() of the value it stands for would
// give the same bytes. Otherwise the argument is read as a value like any other.
std::optional<Json> read_plain_json(std::string_view text,
                                    std::optional<DuplicateKey>* duplicate = nullptr,
                                    const TextArgument* text_argument = nullptr);

// Whether read_plain_json would read `text`, found without building the value.
bool is_plain_json(std::string_view text);

// Whether `text` is exactly what the library's compact dump() writes for the value it holds
// (keys in ascending order and never twice, no white space, whole numbers, only the short
// escapes), found without building the value.
bool is_written_json(std::string_view text);

}  // namespace veldrane
