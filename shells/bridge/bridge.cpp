/*
 * Turns page text into PageMessage values, builds the JSON text of replies, channel messages and
 * events sent back, and runs commands through CommandRunner. Sync commands run on the calling
 * thread and their large values are freed on the pool afterwards; async commands run entirely on
 * the pool, whose threads the runner joins on stop() or destruction.
 */
#include "shells/bridge/bridge.h"

#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstdlib>

#include "app/duplicate_keys.h"

namespace veldrane {

Result<PageMessage> parse_page_message(Json message) {
  if (!message.is_object()) return make_error("a bridge message must be an object");
  PageMessage out;
  auto id = message.find("id");
  // The id may be any JSON value, null included; it is echoed back unchanged so the page can match
  // the reply.
  if (id == message.end()) return make_error("a bridge message needs an id");
  out.id = std::move(*id);
  auto cmd = message.find("cmd");
  auto win = message.find("win");
  // When both are strings, cmd wins and the message is a command call.
  if (cmd != message.end() && cmd->is_string()) {
    out.kind = PageMessage::Kind::Command;
    out.name = cmd->get<std::string>();
  } else if (win != message.end() && win->is_string()) {
    out.kind = PageMessage::Kind::WindowCall;
    out.name = win->get<std::string>();
  } else {
    return make_error("a bridge message needs a cmd or a win name");
  }
  auto args = message.find("args");
  // Moved, not copied: a large argument (a whole map file) costs as much to copy as to parse.
  out.args = args == message.end() ? Json::object() : std::move(*args);
  return out;
}

Result<PageMessage> parse_page_text(std::string_view text, const CommandTable* table) {
  auto checked = parse_checking_duplicates(text, table);
  if (!checked) return make_error("a bridge message must be JSON");
  VELDRANE_TRY(message, parse_page_message(std::move(checked->value)));
  // A duplicate key does not fail the parse: the message keeps its id and name, so the page still
  // gets an error reply it can match.
  if (checked->duplicate) message.refusal = duplicate_key_error(*checked->duplicate, message.name);
  return message;
}

std::string ok_text(const Json& id, const Json& value) {
  // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing while the reply is
  // built.
  return "{\"id\":" + id.dump() +
         ",\"ok\":" + value.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

std::string error_text(const Json& id, std::string_view message) {
  return "{\"id\":" + id.dump() + ",\"err\":" +
         Json(std::string(message)).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

std::string reply_text(const Json& id, const Result<Reply>& result) {
  if (!result) return error_text(id, result.error().message);
  // Bytes travel as base64 under "bytes"; JsonText is already serialised and is spliced in
  // verbatim; a Json value is dumped.
  if (const auto* bytes = std::get_if<Bytes>(&result.value())) {
    return "{\"id\":" + id.dump() + ",\"bytes\":\"" + base64_encode(*bytes) + "\"}";
  }
  if (const auto* json = std::get_if<JsonText>(&result.value())) {
    std::string out = "{\"id\":" + id.dump() + ",\"ok\":";
    // The +1 leaves room for the closing brace, so the append needs no second allocation.
    out.reserve(out.size() + json->text.size() + 1);
    out += json->text;
    out += '}';
    return out;
  }
  return ok_text(id, std::get<Json>(result.value()));
}

std::string channel_text(std::uint64_t channel, std::string_view message) {
  std::string out = "{\"channel\":" + std::to_string(channel) + ",\"message\":";
  out.append(message);
  out += '}';
  return out;
}

std::string event_text(std::string_view event, const Json& payload) {
  return "{\"event\":" + Json(std::string(event)).dump() +
         ",\"payload\":" + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

// Accepts an unsigned or non-negative integer, or a whole float below 2^53 where doubles hold
// integers exactly: 3.0 gives 3, 3.5 and -1 give none.
std::optional<std::uint64_t> channel_number(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto n = value.find("__channel");
  if (n == value.end()) return std::nullopt;
  if (n->is_number_unsigned()) return n->get<std::uint64_t>();
  if (n->is_number_integer() && n->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(n->get<std::int64_t>());
  }
  if (n->is_number_float()) {
    double d = n->get<double>();
    if (d >= 0 && d < 9007199254740992.0 &&
        d == static_cast<double>(static_cast<std::uint64_t>(d))) {
      return static_cast<std::uint64_t>(d);
    }
  }
  return std::nullopt;
}

// Standard padded base64, three bytes to four characters: "Ma" becomes "TWE=", "M" becomes "TQ==",
// an empty span gives "".
std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Only whole triples here; the one or two bytes left go to the padded branches below.
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    std::uint32_t v = bytes[i] << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

CommandRunner::CommandRunner(const CommandTable& table, unsigned workers)
    : table_(table),
      pool_(workers),
      // A debugging aid: names of the commands called (never their arguments) on stderr.
      trace_(std::getenv("VELDRANE_TRACE_COMMANDS") != nullptr) {}

// Joining here makes tasks that captured this finish before the table reference and pool go away.
CommandRunner::~CommandRunner() {
  stop();
}

void CommandRunner::stop() {
  pool_.join();
}

namespace {

// Whether `value` holds more than `budget` values; looks at no more than that many.
bool larger_than(const Json& value, std::size_t& budget) {
  // Counts every node, containers included, and stops as soon as the budget is spent: an array of
  // 3000 numbers returns true after 2048 nodes.
  if (budget == 0) return true;
  --budget;
  if (value.is_array() || value.is_object()) {
    for (const auto& item : value) {
      if (larger_than(item, budget)) return true;
    }
  }
  return false;
}

// Below this freeing takes microseconds and is done at once.
constexpr std::size_t kLargeValueNodes = 2048;

}  // namespace

void CommandRunner::release(Json value) {
  std::size_t budget = kLargeValueNodes;
  // A small value is destroyed when this parameter leaves scope on return.
  if (!larger_than(value, budget)) return;
  // Assigning null in the task destroys the tree on a pool thread rather than the caller's.
  boost::asio::post(pool_, [value = std::move(value)]() mutable { value = nullptr; });
}

void CommandRunner::run(std::string_view name, Caller caller, Json args,
                        std::function<void(const Result<Reply>&)> done) {
  if (trace_) {
    std::fprintf(stderr, "veldrane: command %.*s from %s\n", int(name.size()), name.data(),
                 caller.window_label.c_str());
  }
  const Command* command = table_.find(name);
  // done runs at once on the calling thread with the error; nothing is queued.
  if (!command) {
    done(unknown_command(name));
    return;
  }
  if (command->runs == Runs::Sync) {
    auto result = table_.invoke(name, caller, args);
    // done is called before the values are released, so the reply is not held up by freeing them.
    done(result);
    // The caller's thread is the window's: its reply goes out once this returns, so the
    // freeing of a large value (a map file, in or out) is not made to wait for.
    release(std::move(args));
    if (result) {
      if (auto* value = std::get_if<Json>(&result.value())) release(std::move(*value));
    }
    return;
  }
  // name is copied into a std::string because the view may not outlive the queued task; caller,
  // args and done are moved in.
  boost::asio::post(pool_, [this, name = std::string(name), caller = std::move(caller),
                            args = std::move(args), done = std::move(done)] {
    // A worker thread: the values are freed here, when the lambda ends.
    done(table_.invoke(name, caller, args));
  });
}

}  // namespace veldrane
