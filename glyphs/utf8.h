#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// The Unicode scalar values of UTF-8 text; a malformed sequence reads as U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t cp);

}  // namespace veldrane
