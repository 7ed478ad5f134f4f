#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json_describe.h"
#include "core/output_event.h"
#include "core/result.h"

namespace veldrane {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// One event channel created by a page. The core posts each message as one JSON value in its
// exact wire form; post() may be called from any thread, and messages reach the page in the
// order they were posted.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void post(std::string message) = 0;
  // One "events" message. The default posts its JSON wire form; a sink whose page takes a
  // more compact form (see app/event_frame.h) encodes the events itself.
  virtual void post_events(const std::vector<OutputEvent>& events);
  // Flow control. True while the page is too far behind to be given more output; `resume` is
  // then called once, from any thread, when it has caught up. A sink that cannot tell (or
  // whose page is gone) is never congested.
  virtual bool congested(std::function<void()> resume);
};

// Window operations and native dialogs that a transport may offer (defined by the shell).
class WindowHost;

// Who is calling: the window whose page made the call, and what its transport can do for it.
struct Caller {
  std::string window_label;
  // Turns the page's channel argument into a sink; null when the value names no channel.
  std::function<std::shared_ptr<EventSink>(const Json& channel)> make_sink;
  // Null for transports without windows (the probe): commands that need one fail with
  // kNeedsDisplay.
  WindowHost* windows = nullptr;
};

inline constexpr std::string_view kNeedsDisplay = "this command needs a window display";

// JSON already in its text form, checked to be one value: a stored file goes out as it was read,
// since reading a large one into values and writing it out again costs more than the rest.
struct JsonText {
  std::string text;
};

// A command's reply: a JSON value (or its text), or raw bytes that the page receives as a binary
// buffer.
using Reply = std::variant<Json, Bytes, JsonText>;

// Sync commands run on the window thread; async ones on worker threads, so they may block.
enum class Runs { Sync, Async };

using Handler = std::function<Result<Reply>(const Caller&, const Json& args)>;

struct Command {
  std::string name;
  Runs runs;
  Handler handler;
  // An argument the command can take as the text the page sent (see CommandTable::add), or "".
  std::string text_argument;
};

// The one table of named commands that every transport serves.
class CommandTable {
 public:
  // Registering a name twice is a programming error; the later handler is ignored.
  // `text_argument` names an argument that may reach the handler as a binary value holding the
  // argument's JSON text exactly as the page sent it; the page transports do that when the text
  // is already the compact form the core writes, so a large value is never read into a tree
  // only to be written out again. Otherwise it arrives as an ordinary value.
  void add(std::string name, Runs runs, Handler handler, std::string text_argument = {});
  // The text argument of a command, or "" (also for unknown names).
  std::string text_argument(std::string_view name) const;
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // Runs the command on the calling thread; an unknown name is rejected.
  Result<Reply> invoke(std::string_view name, const Caller& caller, const Json& args) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

Error unknown_command(std::string_view name);

// Typed reads of one command's argument object. Each failure names the command and the key,
// and for a wrong type the reason; extra keys are never looked at.
class ArgReader {
 public:
  ArgReader(std::string_view command, const Json& args);

  Result<Json> value(std::string_view key) const;  // any JSON value, null included
  // The same without a copy, for values that can be large; it lives as long as the arguments.
  Result<std::reference_wrapper<const Json>> value_ref(std::string_view key) const;
  Result<std::string> string(std::string_view key) const;
  // A missing key or null reads as no value.
  Result<std::optional<std::string>> nullable_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max,
                               std::string_view type_name) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::uint16_t> port(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  Result<Json> object(std::string_view key) const;

  Error missing(std::string_view key) const;
  Error invalid(std::string_view key, std::string_view reason) const;

 private:
  const Json* find(std::string_view key) const;

  std::string command_;
  const Json& args_;
};

}  // namespace veldrane
