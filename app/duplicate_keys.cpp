/*
 * Parses a command message while noting the first object key given twice. A quick reader is tried
 * first; when it declines, the library parser runs with a callback that keeps one Level per open
 * object or array, records each key in its level's set, and builds the key's path from the
 * enclosing levels.
 */
#include "app/duplicate_keys.h"

#include <set>

#include "app/json_reader.h"

namespace veldrane {

namespace {

// One open object or array of the text being parsed.
struct Level {
  bool object = false;
  std::set<std::string, std::less<>> keys;
  std::string key;  // the key whose value is being read
};

std::vector<std::string> path_of(const std::vector<Level>& levels) {
  std::vector<std::string> path;
  // The last level is skipped because it holds `key` itself, and arrays add nothing. For
  // {"args":{"a":1,"a":2}} the path is ["args"] and the key "a".
  for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
    if (levels[i].object) path.push_back(levels[i].key);
  }
  return path;
}

}  // namespace

std::optional<CheckedJson> parse_checking_duplicates(std::string_view text,
                                                     const CommandTable* table) {
  std::optional<DuplicateKey> found;
  TextArgument text_argument;
  if (table) text_argument = [table](std::string_view name) { return table->text_argument(name); };
  // A result from the quick reader is taken as is, with any duplicate it found; otherwise the
  // slower evented parse below runs.
  if (auto quick = read_plain_json(text, &found, table ? &text_argument : nullptr)) {
    return CheckedJson{std::move(*quick), std::move(found)};
  }
  std::vector<Level> levels;
  std::optional<DuplicateKey> duplicate;
  // The library keeps the last of two equal keys without a word; the parse events show them.
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        levels.push_back(Level{true, {}, {}});
        break;
      case Json::parse_event_t::array_start:
        levels.push_back(Level{false, {}, {}});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!levels.empty()) levels.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (levels.empty() || !parsed.is_string()) break;
        Level& level = levels.back();
        level.key = parsed.get<std::string>();
        // Only the first duplicate is kept; later ones leave it unchanged.
        if (!level.keys.insert(level.key).second && !duplicate) {
          duplicate = DuplicateKey{path_of(levels), level.key};
        }
        break;
      }
      case Json::parse_event_t::value:
        break;
    }
    // Returning true keeps every value, so the parsed result is unchanged by the watch.
    return true;
  };
  // With exceptions off, malformed text yields a discarded value instead of throwing.
  Json value = Json::parse(text.begin(), text.end(), watch, false);
  if (value.is_discarded()) return std::nullopt;
  return CheckedJson{std::move(value), std::move(duplicate)};
}

std::string duplicate_key_error(const DuplicateKey& duplicate, std::string_view command) {
  const std::string twice = "duplicate field `" + duplicate.key + "`";
  if (!duplicate.path.empty() && duplicate.path.front() == "args") {
    // For the path ["args","opts"] the error names argument `opts`; a duplicate directly in `args`
    // names the key itself.
    const std::string& argument = duplicate.path.size() > 1 ? duplicate.path[1] : duplicate.key;
    return ArgReader(command, Json::object()).invalid(argument, twice).message;
  }
  return "the message gives a key twice: " + twice;
}

}  // namespace veldrane
