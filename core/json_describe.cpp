/*
 * Words how a JSON value differs from what was expected. describe names the value's type, showing
 * the text of scalars. describe_unexpected prefixes it with "invalid value" for numbers and
 * "invalid type" for everything else.
 */
#include "core/json_describe.h"

namespace veldrane {

namespace {

using Json = nlohmann::json;

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      // Strings built in-process need not be valid UTF-8; dumping must not throw on them.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

std::string describe_unexpected(const Json& value, std::string_view expected) {
  // Example: 3.5 expected as "an integer" gives "invalid value: floating point `3.5`, expected an
  // integer".
  return std::string(value.is_number() ? "invalid value: " : "invalid type: ") + describe(value) +
         ", expected " + std::string(expected);
}

}  // namespace veldrane
