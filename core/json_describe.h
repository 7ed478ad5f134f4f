#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace veldrane {

// "invalid type: string \"x\", expected a boolean": how a value differs from what was expected,
// in the one wording every reader of JSON arguments and records uses.
std::string describe_unexpected(const nlohmann::json& value, std::string_view expected);

}  // namespace veldrane
