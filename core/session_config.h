#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/login_credentials.h"
#include "core/result.h"

namespace veldrane {

// The character set of the server's text and of typed lines.
enum class Charset { Cp1252, Utf8, Auto };

// Marks a line as a password prompt: "senha" or "password", a colon, at the end of the line.
inline constexpr std::string_view kDefaultPasswordPrompt = R"((?i)(senha|password)\s*:\s*$)";

// One connection's configuration. JSON keys: charset, allowMccp, allowGmcp, passwordPrompt,
// localEcho, commInMain; every key is optional and the defaults below are those of `{}`.
struct SessionConfig {
  Charset charset = Charset::Cp1252;
  bool allow_mccp = true;
  bool allow_gmcp = true;
  // Absent (JSON null) turns prompt detection off; a missing key means the default pattern.
  std::optional<std::string> password_prompt = std::string(kDefaultPasswordPrompt);
  bool local_echo = true;
  bool comm_in_main = true;

  bool operator==(const SessionConfig&) const = default;
};

// Reads the JSON form. Unknown keys are ignored. A failure's message is the reason alone
// ("unknown variant `latin1`, expected one of `cp1252`, `utf8`, `auto`", or an invalid type
// naming the key); the command layer prefixes the command and argument.
Result<SessionConfig> parse_session_config(const nlohmann::json& value);

// "cp1252", "utf8" or "auto".
std::string_view charset_name(Charset charset);

}  // namespace veldrane
