#pragma once

#include <string_view>
#include <vector>

namespace veldrane {

// The Unicode scalar values of UTF-8 text; a malformed sequence reads as U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

}  // namespace veldrane
