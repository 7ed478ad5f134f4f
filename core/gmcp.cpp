/*
 * Turns the bytes of a GMCP subnegotiation into a package name and JSON data, builds the texts the
 * client sends when GMCP starts, and remembers names from earlier messages to decide who is an
 * NPC. parse_gmcp decodes UTF-8 and splits at the first space. It rejects data nested past
 * kMaxGmcpDepth and retries a failed parse once on the text from repair_json. GmcpState::handle
 * must see messages in arrival order: Room.Chars, Char.Status and Veldrane.Who.List fill the lists
 * that is_npc reads when a later Comm.Channel.Text "say" arrives.
 */
#include "core/gmcp.h"

#include <algorithm>

#include "core/charset.h"
#include "core/regex.h"
#include "core/utf8.h"

namespace veldrane {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kClientName = "Veldrane Client";
constexpr std::string_view kClientVersion = "0.1.12";

constexpr std::string_view kSupports[] = {
    "Core 1",           "Char 1",           "Char.Items 1",         "Char.Afflictions 1",
    "Char.Defences 1",  "Comm 1",           "Comm.Channel 1",       "Room 1",
    "Veldrane.Bonus 1", "Veldrane.Who 1",   "Veldrane.Highlight 1", "Veldrane.Admin 1",
    "Veldrane.Group 1", "Veldrane.Combat 1"};

// The sizes are compared first, so std::equal never reads past the end of b. Only A to Z fold, so
// the bytes of multi-byte UTF-8 characters must match exactly.
bool equals_ascii_ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool is_ascii_space(char c) {
  // The range from tab to carriage return also covers line feed, vertical tab and form feed.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// Unicode White_Space, for trimming names.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Deepest nesting of arrays and objects outside strings; stops counting past the limit.
int nesting_depth(std::string_view text) {
  // Example: [[1],{"a":"[["}] gives 2. The brackets inside the quoted string are skipped while
  // in_string is set, and a backslash makes the next character plain text, so \" does not end a
  // string.
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Stopping once the limit is passed keeps a long run of openers cheap, and the value
      // returned is still above the limit, so the caller rejects the text.
      if (deepest > kMaxGmcpDepth) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

std::optional<Json> parse_json(std::string_view text) {
  try {
    // With exceptions off, a syntax error comes back as a discarded value. The catch turns
    // anything thrown anyway into no value.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

// The pointer points into object and is valid only while object lives. It is null both for a
// missing key and for a value that is not an object, so callers can pass any entry.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const std::string* string_member(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The first alphabetic character is lower case (a to z, or Unicode lower case from U+00AA on).
bool starts_lower_case(std::string_view name) {
  // Compiled once, on first use. If compilation fails, the check is false for every name. Example:
  // "1st mate" matches (the digit is skipped, then s is lower case); "Bob" does not.
  static const std::optional<Regex> first_letter_lower =
      Regex::compile(R"(^[^\p{Alphabetic}]*\p{Lowercase})");
  return first_letter_lower && first_letter_lower->search(name);
}

}  // namespace

std::string repair_json(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool in_string = false, escaped = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        // The escape flag makes \" stay inside the string, so the string state keeps matching the
        // parser's.
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      if (c < 0x20) {
        // The control character itself, even right after a backslash, becomes an escape.
        static constexpr char kHex[] = "0123456789abcdef";
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, sizeof esc);
        continue;
      }
    } else if (c == '"') {
      in_string = true;
    }
    out.push_back(ch);
  }
  return out;
}

GmcpMessage parse_gmcp(std::span<const std::uint8_t> bytes) {
  std::string text;
  Utf8Decoder decoder;
  decoder.decode(bytes, text);
  decoder.finish(text);

  GmcpMessage message;
  // Example: Char.Vitals {"hp":10} gives the package Char.Vitals and an object. Core.Ping has no
  // space, so the whole text is the package and data stays null.
  const std::size_t space = text.find(' ');
  std::string_view data_text;
  if (space == std::string::npos) {
    message.package = text;
  } else {
    message.package = text.substr(0, space);
    data_text = trim_ascii(std::string_view(text).substr(space + 1));
  }
  // The depth check runs before either parse, so overly nested input never reaches the parser.
  // Empty, too deep or still unparsable data all leave data null.
  if (data_text.empty() || nesting_depth(data_text) > kMaxGmcpDepth) return message;
  if (auto parsed = parse_json(data_text)) {
    message.data = std::move(*parsed);
  } else if (auto repaired = parse_json(repair_json(data_text))) {
    message.data = std::move(*repaired);
  }
  return message;
}

std::string gmcp_text(std::string_view package, const nlohmann::json& data) {
  std::string text(package);
  text.push_back(' ');
  // A width of -1 keeps the JSON on one line. The replace handler writes invalid UTF-8 in strings
  // as a replacement character instead of throwing.
  text.append(data.dump(-1, ' ', false, Json::error_handler_t::replace));
  return text;
}

std::vector<std::string> gmcp_hello_texts() {
  // Core.Hello keeps its members in this order (client, then version), which is also sorted.
  Json hello = {{"client", kClientName}, {"version", kClientVersion}};
  Json supports = Json::array();
  for (auto s : kSupports) supports.push_back(s);
  return {gmcp_text("Core.Hello", hello), gmcp_text("Core.Supports.Set", supports)};
}

std::string strip_colour_codes(std::string_view name) {
  std::string stripped;
  stripped.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    // Any character other than "&", and a final lone "&", is copied as it is.
    if (name[pos] != '&' || pos + 1 == name.size()) {
      stripped.push_back(name[pos++]);
      continue;
    }
    ++pos;  // the "&"
    if (name[pos] == '&') {
      stripped.push_back('&');
      ++pos;
    } else {
      // Example: "&Rguard &&co" becomes "guard &co". A multi-byte character after "&" is dropped
      // whole, leaving no stray continuation bytes.
      utf8::next(name, pos);  // the code's character, whole
    }
  }
  // Trim Unicode white space at both ends.
  std::size_t begin = 0, end = stripped.size();
  // begin moves past each leading white-space character. A name made only of white space ends with
  // begin at its end and gives an empty result.
  for (std::size_t pos = 0; pos < stripped.size();) {
    if (!is_white_space(utf8::next(stripped, pos))) break;
    begin = pos;
  }
  while (end > begin) {
    std::size_t at = end - 1;
    while (at > begin && utf8::is_continuation(static_cast<unsigned char>(stripped[at]))) --at;
    std::size_t pos = at;
    if (!is_white_space(utf8::next(stripped, pos))) break;
    end = at;
  }
  return stripped.substr(begin, end - begin);
}

bool GmcpState::is_npc(std::string_view talker) const {
  // The order sets priority. A room mob is an NPC even if it matches the own name or a room
  // player. The own name, room players and names ending in "alguém" are not NPCs. A lower-case
  // first letter is an NPC. Only then does the who list decide: a name missing from it is an NPC.
  // Before any who list has arrived, the answer is false.
  const std::string name = strip_colour_codes(talker);
  if (contains(mobs_, name)) return true;
  if (name == own_name_) return false;
  if (contains(players_, name)) return false;
  if (name.ends_with("alguém")) return false;
  if (starts_lower_case(name)) return true;
  if (who_) return !contains(*who_, name);
  return false;
}

std::optional<nlohmann::json> GmcpState::handle(std::string_view package, nlohmann::json& data) {
  if (equals_ascii_ci(package, "Room.Chars")) {
    // Each Room.Chars replaces both lists. They are cleared before the type check, so data that is
    // not an array leaves both empty.
    mobs_.clear();
    players_.clear();
    if (!data.is_array()) return std::nullopt;
    for (const Json& entry : data) {
      const std::string* type = string_member(entry, "type");
      const std::string* name = string_member(entry, "name");
      // Entries lacking a string type or name are skipped, and types other than mob and player are
      // ignored.
      if (!type || !name) continue;
      if (*type == "mob") mobs_.push_back(*name);
      if (*type == "player") players_.push_back(*name);
    }
  } else if (equals_ascii_ci(package, "Char.Status")) {
    if (const std::string* name = string_member(data, "name")) own_name_ = *name;
  } else if (equals_ascii_ci(package, "Veldrane.Who.List")) {
    // emplace resets the list to empty even when players is missing or not an array. From then on,
    // every name not known otherwise counts as an NPC.
    who_.emplace();
    const Json* players = member(data, "players");
    if (players && players->is_array()) {
      for (const Json& entry : *players) {
        if (const std::string* name = string_member(entry, "name")) who_->push_back(*name);
      }
    }
  } else if (equals_ascii_ci(package, "Comm.Channel")) {
    auto pick = [&](std::string_view key) {
      const Json* v = member(data, key);
      // Maps chan, player and msg to the channel, talker and text keys a channel line is read
      // from. A missing key becomes null.
      return v ? *v : Json();
    };
    return Json{{"channel", pick("chan")}, {"talker", pick("player")}, {"text", pick("msg")}};
  } else if (equals_ascii_ci(package, "Comm.Channel.Text")) {
    const std::string* channel = string_member(data, "channel");
    if (channel && *channel == "say") {
      const std::string* talker = string_member(data, "talker");
      // A missing talker is checked as an empty name. A say by an NPC gets npc set in the caller's
      // data and makes no channel line. Every other Comm.Channel.Text returns a copy of its data
      // as the line.
      if (is_npc(talker ? *talker : std::string_view())) {
        data["npc"] = true;
        return std::nullopt;
      }
    }
    return data;
  }
  return std::nullopt;
}

}  // namespace veldrane
