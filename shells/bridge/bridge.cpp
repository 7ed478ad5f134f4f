#include "shells/bridge/bridge.h"

#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstdlib>

#include "app/duplicate_keys.h"

namespace veldrane {

Result<PageMessage> parse_page_message(const Json& message) {
  if (!message.is_object()) return make_error("a bridge message must be an object");
  PageMessage out;
  auto id = message.find("id");
  if (id == message.end()) return make_error("a bridge message needs an id");
  out.id = *id;
  auto cmd = message.find("cmd");
  auto win = message.find("win");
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
  out.args = args == message.end() ? Json::object() : *args;
  return out;
}

Result<PageMessage> parse_page_text(std::string_view text) {
  auto checked = parse_checking_duplicates(text);
  if (!checked) return make_error("a bridge message must be JSON");
  VELDRANE_TRY(message, parse_page_message(checked->value));
  if (checked->duplicate) message.refusal = duplicate_key_error(*checked->duplicate, message.name);
  return message;
}

std::string ok_text(const Json& id, const Json& value) {
  return "{\"id\":" + id.dump() +
         ",\"ok\":" + value.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

std::string error_text(const Json& id, std::string_view message) {
  return "{\"id\":" + id.dump() + ",\"err\":" +
         Json(std::string(message)).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

std::string reply_text(const Json& id, const Result<Reply>& result) {
  if (!result) return error_text(id, result.error().message);
  if (const auto* bytes = std::get_if<Bytes>(&result.value())) {
    return "{\"id\":" + id.dump() + ",\"bytes\":\"" + base64_encode(*bytes) + "\"}";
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

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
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

CommandRunner::~CommandRunner() {
  stop();
}

void CommandRunner::stop() {
  pool_.join();
}

void CommandRunner::run(std::string_view name, Caller caller, Json args,
                        std::function<void(Result<Reply>)> done) {
  if (trace_) {
    std::fprintf(stderr, "veldrane: command %.*s from %s\n", int(name.size()), name.data(),
                 caller.window_label.c_str());
  }
  const Command* command = table_.find(name);
  if (!command) {
    done(unknown_command(name));
    return;
  }
  if (command->runs == Runs::Sync) {
    done(table_.invoke(name, caller, args));
    return;
  }
  boost::asio::post(
      pool_, [this, name = std::string(name), caller = std::move(caller), args = std::move(args),
              done = std::move(done)] { done(table_.invoke(name, caller, args)); });
}

}  // namespace veldrane
