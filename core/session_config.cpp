/*
 * Turns a JSON object into a SessionConfig, starting from the struct's defaults and overwriting
 * only the keys that are present, so `{}` yields the defaults. It stops at the first key with a
 * bad value and reports it by name. charset_name maps a Charset back to the same spelling that
 * parse_session_config accepts.
 */
#include "core/session_config.h"

#include <nlohmann/json.hpp>

#include "core/json_describe.h"

namespace veldrane {
namespace {

using Json = nlohmann::json;

// Builds a message such as the description from describe_unexpected, then " for key `charset`", so
// the caller can tell which key failed.
Error wrong_type(std::string_view key, const Json& value, std::string_view expected) {
  return make_error(describe_unexpected(value, expected) + " for key `" + std::string(key) + "`");
}

Status read_bool(const Json& object, std::string_view key, bool& target) {
  auto it = object.find(key);
  // A missing key is not an error: the target keeps its default and an empty (successful) Status
  // is returned.
  if (it == object.end()) return {};
  if (!it->is_boolean()) return wrong_type(key, *it, "a boolean");
  target = it->get<bool>();
  return {};
}

}  // namespace

std::string_view charset_name(Charset charset) {
  switch (charset) {
    case Charset::Cp1252:
      return "cp1252";
    case Charset::Utf8:
      return "utf8";
    case Charset::Auto:
      return "auto";
  }
  // Reached only for a value outside the three enumerators; it falls back to the default charset's
  // name.
  return "cp1252";
}

Result<SessionConfig> parse_session_config(const nlohmann::json& value) {
  if (!value.is_object()) {
    return make_error(describe_unexpected(value, "struct SessionConfig"));
  }
  SessionConfig config;
  if (auto it = value.find("charset"); it != value.end()) {
    if (!it->is_string()) return wrong_type("charset", *it, "a string");
    const auto& name = it->get_ref<const std::string&>();
    if (name == "cp1252") {
      config.charset = Charset::Cp1252;
    } else if (name == "utf8") {
      config.charset = Charset::Utf8;
    } else if (name == "auto") {
      config.charset = Charset::Auto;
    } else {
      return make_error("unknown variant `" + name + "`, expected one of `cp1252`, `utf8`, `auto`");
    }
  }
  if (auto it = value.find("passwordPrompt"); it != value.end()) {
    // An explicit null turns prompt detection off. A missing key skips this block and keeps the
    // default pattern.
    if (it->is_null()) {
      config.password_prompt.reset();
    } else if (it->is_string()) {
      config.password_prompt = it->get<std::string>();
    } else {
      return wrong_type("passwordPrompt", *it, "a string or null");
    }
  }
  // Each entry pairs a key with a pointer into `config`. The keys are checked in this order, and
  // the first wrong type is returned at once.
  for (auto [key, target] : {std::pair<std::string_view, bool*>{"allowMccp", &config.allow_mccp},
                             {"allowGmcp", &config.allow_gmcp},
                             {"localEcho", &config.local_echo},
                             {"commInMain", &config.comm_in_main}}) {
    if (Status s = read_bool(value, key, *target); !s) return s.error();
  }
  return config;
}

}  // namespace veldrane
