#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// Data nested deeper than this many arrays and objects reads as null: the JSON tree is walked
// recursively when it is written out, so unbounded nesting from a server must not reach it.
inline constexpr int kMaxGmcpDepth = 128;

struct GmcpMessage {
  std::string package;  // exactly as received
  nlohmann::json data;  // null when absent or unparsable after the repair
};

// Reads one GMCP subnegotiation: UTF-8 with replacement, the package up to the first space,
// the trimmed data parsed as JSON (objects keep their members sorted by key), with one repair
// attempt that escapes raw control characters inside strings.
GmcpMessage parse_gmcp(std::span<const std::uint8_t> bytes);

// The repair step: every character below U+0020 inside a JSON string becomes \u00XX.
std::string repair_json(std::string_view text);

// The text of a GMCP message the client sends: package, one space, compact JSON.
std::string gmcp_text(std::string_view package, const nlohmann::json& data);

// Core.Hello and Core.Supports.Set, in the order they are sent when GMCP comes on.
std::vector<std::string> gmcp_hello_texts();

// What the session remembers from GMCP to route channel talk.
class GmcpState {
 public:
  // Applies the handler of the message's package (ignoring ASCII case); may add `npc` to the
  // data. Returns the object to make a channel line from, if the message makes one.
  std::optional<nlohmann::json> handle(std::string_view package, nlohmann::json& data);

  // Whether the speaker of a "say" is a non-player character.
  bool is_npc(std::string_view talker) const;

 private:
  std::vector<std::string> mobs_;
  std::vector<std::string> players_;
  std::string own_name_;
  std::optional<std::vector<std::string>> who_;
};

// The speaker's name as compared: colour codes removed ("&" and the next character; "&&" is
// one "&"; a final lone "&" stays), white space trimmed.
std::string strip_colour_codes(std::string_view name);

}  // namespace veldrane
