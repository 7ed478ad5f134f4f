/*
 * Holds the named-command table every transport dispatches through, and the typed reader handlers
 * use on a page's argument object. invoke finds a command by name and runs its handler on the
 * calling thread, turning an escaping std::exception into an error reply. ArgReader answers each
 * typed read with a Result, so a handler chains reads with VELDRANE_TRY and returns the first
 * failure, whose text names the command and the key.
 */
#include "app/commands.h"

#include <cmath>
#include <limits>

#include "app/connection_event.h"

namespace veldrane {

// Encodes the whole batch through events_message, so it reaches the page in a single post.
void EventSink::post_events(const std::vector<OutputEvent>& events) {
  post(events_message(events));
}

// Ignores `resume`, which is therefore never called; a sink that overrides this and returns true
// must call it exactly once.
bool EventSink::congested(std::function<void()>) {
  return false;
}

void CommandTable::add(std::string name, Runs runs, Handler handler, std::string text_argument) {
  // The name is needed both as map key and inside the Command, so one copy is made before both are
  // moved. try_emplace leaves an existing entry untouched.
  auto key = name;
  commands_.try_emplace(
      std::move(key), Command{std::move(name), runs, std::move(handler), std::move(text_argument)});
}

std::string CommandTable::text_argument(std::string_view name) const {
  const Command* command = find(name);
  return command ? command->text_argument : std::string();
}

// The transparent std::less<> comparator lets a string_view be looked up without building a
// std::string.
const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

Result<Reply> CommandTable::invoke(std::string_view name, const Caller& caller,
                                   const Json& args) const {
  const Command* command = find(name);
  if (!command) return unknown_command(name);
  try {
    return command->handler(caller, args);
  } catch (const std::exception& e) {
    // A handler must never take the program down; whatever escaped becomes the reply's error.
    return make_error(std::string(name) + ": " + e.what());
  }
}

Error unknown_command(std::string_view name) {
  return make_error("command " + std::string(name) + " not found");
}

namespace {

// args_ is a reference, so a non-object argument is replaced by this static empty object, which
// lives for the whole program; every key then reads as missing. An object argument is not copied
// and must outlive the reader.
const Json kEmptyObject = Json::object();

}  // namespace

ArgReader::ArgReader(std::string_view command, const Json& args)
    : command_(command), args_(args.is_object() ? args : kEmptyObject) {}

const Json* ArgReader::find(std::string_view key) const {
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Error ArgReader::missing(std::string_view key) const {
  // For command connect and key port this reads: invalid args `port` for command `connect`:
  // command connect missing required key port.
  return make_error("invalid args `" + std::string(key) + "` for command `" + command_ +
                    "`: command " + command_ + " missing required key " + std::string(key));
}

Error ArgReader::invalid(std::string_view key, std::string_view reason) const {
  return make_error("invalid args `" + std::string(key) + "` for command `" + command_ +
                    "`: " + std::string(reason));
}

Result<Json> ArgReader::value(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  return *v;
}

Result<std::reference_wrapper<const Json>> ArgReader::value_ref(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  return std::cref(*v);
}

Result<std::string> ArgReader::string(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_string()) return invalid(key, describe_unexpected(*v, "a string"));
  return v->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::nullable_string(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return invalid(key, describe_unexpected(*v, "a string or null"));
  return std::optional<std::string>{v->get<std::string>()};
}

Result<bool> ArgReader::boolean(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_boolean()) return invalid(key, describe_unexpected(*v, "a boolean"));
  return v->get<bool>();
}

Result<double> ArgReader::number(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_number()) return invalid(key, describe_unexpected(*v, "a number"));
  return v->get<double>();
}

// Accepts any JSON number that is a whole value in [min, max]. For port, 8080 and 8080.0 give
// 8080, while 80.5, 70000, -1 and the string "80" all fail with a reason naming u16.
Result<std::int64_t> ArgReader::integer(std::string_view key, std::int64_t min, std::int64_t max,
                                        std::string_view type_name) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  std::int64_t n = 0;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    // Compared before the cast, since a value above the int64 range would otherwise wrap negative.
    if (u > static_cast<std::uint64_t>(max))
      return invalid(key, describe_unexpected(*v, type_name));
    n = static_cast<std::int64_t>(u);
  } else if (v->is_number_integer()) {
    n = v->get<std::int64_t>();
  } else if (v->is_number_float()) {
    // Pages send every number as a double; a whole one is accepted as an integer.
    double d = v->get<double>();
    // Bounds are checked on the double before converting, because converting a double outside the
    // int64 range is undefined.
    if (!std::isfinite(d) || std::floor(d) != d || d < static_cast<double>(min) ||
        d > static_cast<double>(max)) {
      return invalid(key, describe_unexpected(*v, type_name));
    }
    n = static_cast<std::int64_t>(d);
  } else {
    return invalid(key, describe_unexpected(*v, type_name));
  }
  if (n < min || n > max) return invalid(key, describe_unexpected(*v, type_name));
  return n;
}

Result<std::uint32_t> ArgReader::u32(std::string_view key) const {
  VELDRANE_TRY(n, integer(key, 0, std::numeric_limits<std::uint32_t>::max(), "u32"));
  return static_cast<std::uint32_t>(n);
}

Result<std::uint16_t> ArgReader::port(std::string_view key) const {
  VELDRANE_TRY(n, integer(key, 0, 65535, "u16"));
  return static_cast<std::uint16_t>(n);
}

Result<std::vector<std::string>> ArgReader::strings(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_array()) return invalid(key, describe_unexpected(*v, "a sequence of strings"));
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    // One non-string element fails the whole read, and the reason describes that element rather
    // than the array.
    if (!item.is_string()) return invalid(key, describe_unexpected(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<Json> ArgReader::object(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_object()) return invalid(key, describe_unexpected(*v, "a map"));
  return *v;
}

}  // namespace veldrane
