#include "shells/probe/probe_transport.h"

#include <atomic>
#include <boost/asio/post.hpp>

#include "app/connection_registry.h"
#include "app/duplicate_keys.h"
#include "app/json_reader.h"

namespace veldrane {

namespace {

constexpr std::string_view kDisconnectedPrefix = R"({"kind":"disconnected")";

// Strings in replies (file paths, server text) are not guaranteed to be valid UTF-8.
std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

void LineWriter::write(std::initializer_list<std::string_view> parts) {
  std::lock_guard lock(mutex_);
  for (auto part : parts) std::fwrite(part.data(), 1, part.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

// Prints each message of one connection's channel as {"id": <connect request id>, "event": ...},
// with the message's wire-form text inserted verbatim.
class ProbeTransport::ProbeEventSink final : public EventSink {
 public:
  ProbeEventSink(std::shared_ptr<Shared> shared, std::string id_text)
      : shared_(std::move(shared)), prefix_("{\"id\":" + std::move(id_text) + ",\"event\":") {
    shared_->connection_opened();
  }
  // A sink dropped without a `disconnected` belongs to a connection that never started.
  ~ProbeEventSink() override {
    if (!ended_.exchange(true)) shared_->connection_ended();
  }

  void post(std::string message) override {
    // An events message can be hundreds of kilobytes; it is written in place, not copied.
    shared_->out.write({prefix_, message, "}"});
    if (std::string_view(message).starts_with(kDisconnectedPrefix) && !ended_.exchange(true)) {
      shared_->connection_ended();
    }
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::string prefix_;
  std::atomic<bool> ended_{false};
};

ProbeTransport::ProbeTransport(const CommandTable& table, std::FILE* out)
    : table_(table), shared_(std::make_shared<Shared>(out)) {}

ProbeTransport::~ProbeTransport() {
  async_pool_.join();
}

void ProbeTransport::handle_line(std::string_view line) {
  if (is_blank(line)) return;
  auto checked = parse_checking_duplicates(line);
  if (!checked || !checked->value.is_object()) {
    reply(nullptr, make_error("each line must be one JSON object {\"id\", \"cmd\", \"args\"}"));
    return;
  }
  const Json& request = checked->value;
  Json id = request.contains("id") ? request["id"] : Json(nullptr);
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) {
    reply(id, make_error("the request has no \"cmd\" string"));
    return;
  }
  Json args = request.contains("args") ? request["args"] : Json::object();
  if (!args.is_object()) {
    reply(id, make_error("\"args\" must be a JSON object"));
    return;
  }
  const auto name = cmd->get<std::string>();
  if (checked->duplicate) {
    reply(id, make_error(duplicate_key_error(*checked->duplicate, name)));
    return;
  }
  const Command* command = table_.find(name);
  if (!command) {
    reply(id, unknown_command(name));
    return;
  }
  run(id, *command, args);
}

void ProbeTransport::run(const Json& id, const Command& command, const Json& args) {
  if (command.runs == Runs::Sync) {
    reply(id, table_.invoke(command.name, caller_for(id), args));
    return;
  }
  boost::asio::post(async_pool_, [this, id, name = command.name, args] {
    reply(id, table_.invoke(name, caller_for(id), args));
  });
}

Caller ProbeTransport::caller_for(const Json& id) {
  Caller caller;
  caller.window_label = std::string(kWindowLabel);
  // The probe needs no channel argument: a command that asks for a sink gets one that prints
  // under this request's id.
  caller.make_sink = [shared = shared_, id_text = dump(id)](const Json&) {
    return std::shared_ptr<EventSink>(std::make_shared<ProbeEventSink>(shared, id_text));
  };
  caller.windows = nullptr;
  return caller;
}

void ProbeTransport::reply(const Json& id, const Result<Reply>& result) {
  std::string line = "{\"id\":" + dump(id);
  if (!result) {
    line += ",\"err\":" + dump(result.error().message);
  } else if (const auto* bytes = std::get_if<Bytes>(&result.value())) {
    line += ",\"bytes\":\"" + base64_encode(*bytes) + "\"";
  } else if (const auto* json = std::get_if<JsonText>(&result.value())) {
    // One line per reply: the text is written out again in the compact form.
    auto value = read_plain_json(json->text);
    line += ",\"ok\":" + dump(value ? *value : Json(nullptr));
  } else {
    line += ",\"ok\":" + dump(std::get<Json>(result.value()));
  }
  line += "}";
  shared_->out.write({line});
}

void ProbeTransport::Shared::connection_opened() {
  std::lock_guard lock(mutex);
  ++live_connections;
}

void ProbeTransport::Shared::connection_ended() {
  {
    std::lock_guard lock(mutex);
    --live_connections;
  }
  changed.notify_all();
}

void ProbeTransport::finish(std::chrono::milliseconds limit) {
  // Asynchronous commands may still open connections; let them reply first.
  async_pool_.join();
  close_window_connections(kWindowLabel);
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, limit, [this] { return shared_->live_connections <= 0; });
}

std::string base64_encode(const Bytes& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t n = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace veldrane
