/*
 * Registers the commands that open and drive game connections. connect validates its arguments,
 * turns the page's onEvent channel into an event sink, adds optional TLS settings and stored login
 * credentials, and replies with the id start_connection returns. The other commands push one
 * ConnectionCommand onto that id's queue and reply null; once the task has ended they fail, except
 * disconnect.
 */
#include "app/connection_commands.h"

#include <optional>
#include <string>

#include "app/connection.h"
#include "app/connection_registry.h"
#include "core/session_config.h"

namespace veldrane {

namespace {

// The config value is read as raw JSON and parsed here; a parse failure is reported as an invalid
// `config` argument carrying the parser's message.
Result<SessionConfig> read_config(const ArgReader& args) {
  VELDRANE_TRY(value, args.value("config"));
  auto config = parse_session_config(value);
  if (!config) return args.invalid("config", config.error().message);
  return std::move(config).value();
}

// Automatic login only with a non-empty user name; the password is the one saved for the world,
// absent when none is stored or the store cannot be read.
std::optional<LoginCredentials> login_credentials(AppServices& services,
                                                  const std::string& world_id,
                                                  const std::optional<std::string>& username) {
  // A null, absent or empty user name gives no credentials at all, so no password is read even if
  // one is stored.
  if (!username || username->empty()) return std::nullopt;
  LoginCredentials credentials;
  credentials.username = *username;
  if (services.credentials) credentials.password = services.credentials->read(world_id);
  return credentials;
}

Result<Reply> queue_command(ConnectionId id, ConnectionCommand command) {
  VELDRANE_TRY(sender, find_connection(id));
  // send returning false becomes the kNotConnected error; a lookup failure from find_connection is
  // returned as it is.
  if (!sender.send(std::move(command))) return make_error(std::string(kNotConnected));
  return Reply{Json(nullptr)};
}

// `tls` (bool, default false) and `tlsPin` (the trusted certificate's SHA-256 fingerprint, or
// null) are optional, so a page that knows nothing of TLS connects exactly as before.
Result<std::optional<TlsSettings>> read_tls(const ArgReader& args, const Json& json, const std::string& host) {
  // Read straight from the JSON because both keys are optional; earlier ArgReader reads have
  // proved `json` an object. Absent, null or false mean a plain connection.
  auto tls = json.find("tls");
  if (tls == json.end() || tls->is_null()) return std::optional<TlsSettings>{};
  if (!tls->is_boolean()) return args.invalid("tls", describe_unexpected(*tls, "a boolean"));
  if (!tls->get<bool>()) return std::optional<TlsSettings>{};
  TlsSettings settings{host, std::nullopt};
  if (auto pin = json.find("tlsPin"); pin != json.end() && !pin->is_null()) {
    // A non-string pin and a string that normalise_fingerprint rejects both fail as an invalid
    // `tlsPin`.
    auto normal = pin->is_string() ? normalise_fingerprint(pin->get<std::string>()) : std::nullopt;
    if (!normal) return args.invalid("tlsPin", describe_unexpected(*pin, "a SHA-256 fingerprint"));
    settings.pin = std::move(normal);
  }
  return std::optional<TlsSettings>{std::move(settings)};
}

Result<Reply> connect(AppServices& services, const Caller& caller, const Json& json) {
  ArgReader args("connect", json);
  VELDRANE_TRY(world_id, args.string("worldId"));
  VELDRANE_TRY(host, args.string("host"));
  VELDRANE_TRY(port, args.port("port"));
  VELDRANE_TRY(username, args.nullable_string("username"));
  VELDRANE_TRY(config, read_config(args));
  const Json* channel = nullptr;
  // A missing onEvent still goes to make_sink, as null, so the transport alone decides what counts
  // as a channel.
  if (auto it = json.find("onEvent"); json.is_object() && it != json.end()) channel = &*it;
  std::shared_ptr<EventSink> sink =
      caller.make_sink ? caller.make_sink(channel ? *channel : Json(nullptr)) : nullptr;
  // No sink, whether the transport has no make_sink or the value names no channel, fails: invalid
  // when onEvent was given, missing otherwise.
  if (!sink) {
    return channel ? args.invalid("onEvent", describe_unexpected(*channel, "a channel"))
                   : args.missing("onEvent");
  }
  // Checked after the sink is made; a TLS argument error drops that sink without starting
  // anything.
  VELDRANE_TRY(tls, read_tls(args, json, host));
  ConnectionRequest request;
  request.tls = std::move(tls);
  request.owner = caller.window_label;
  request.host = std::move(host);
  request.port = port;
  request.config = std::move(config);
  request.credentials = login_credentials(services, world_id, username);
  request.events = std::move(sink);
  return Reply{Json(start_connection(std::move(request)))};
}

Result<Reply> send_lines(const Json& json) {
  ArgReader args("send_lines", json);
  VELDRANE_TRY(id, args.u32("id"));
  VELDRANE_TRY(lines, args.strings("lines"));
  // Looked up per line: lines queued before the task ended stay queued, the rest fail.
  for (auto& line : lines) {
    // The first failing line ends the loop and its error is the reply, so later lines are never
    // tried.
    auto queued = queue_command(id, SendLine{std::move(line)});
    if (!queued) return queued;
  }
  return Reply{Json(nullptr)};
}

Result<Reply> set_comm_in_main(const Json& json) {
  ArgReader args("set_comm_in_main", json);
  VELDRANE_TRY(id, args.u32("id"));
  VELDRANE_TRY(enabled, args.boolean("enabled"));
  return queue_command(id, SetCommInMain{enabled});
}

Result<Reply> set_allow_gmcp(const Json& json) {
  ArgReader args("set_allow_gmcp", json);
  VELDRANE_TRY(id, args.u32("id"));
  VELDRANE_TRY(allowed, args.boolean("allowed"));
  return queue_command(id, SetAllowGmcp{allowed});
}

Result<Reply> reconfigure(AppServices& services, const Json& json) {
  ArgReader args("reconfigure", json);
  VELDRANE_TRY(id, args.u32("id"));
  VELDRANE_TRY(config, read_config(args));
  VELDRANE_TRY(world_id, args.string("worldId"));
  VELDRANE_TRY(username, args.nullable_string("username"));
  // Credentials are rebuilt from the password stored now, not the one read at connect.
  return queue_command(
      id, Reconfigure{std::move(config), login_credentials(services, world_id, username)});
}

Result<Reply> disconnect(const Json& json) {
  ArgReader args("disconnect", json);
  VELDRANE_TRY(id, args.u32("id"));
  // An unknown id or an ended task is not an error: the connection is gone either way.
  (void)queue_command(id, Disconnect{});
  return Reply{Json(nullptr)};
}

}  // namespace

void register_connection_commands(CommandTable& table, AppServices& services) {
  // connect and reconfigure capture services by reference, so the AppServices must outlive the
  // table.
  table.add("connect", Runs::Sync, [&services](const Caller& caller, const Json& args) {
    return connect(services, caller, args);
  });
  table.add("send_lines", Runs::Sync,
            [](const Caller&, const Json& args) { return send_lines(args); });
  table.add("set_comm_in_main", Runs::Sync,
            [](const Caller&, const Json& args) { return set_comm_in_main(args); });
  table.add("set_allow_gmcp", Runs::Sync,
            [](const Caller&, const Json& args) { return set_allow_gmcp(args); });
  table.add("reconfigure", Runs::Sync,
            [&services](const Caller&, const Json& args) { return reconfigure(services, args); });
  table.add("disconnect", Runs::Sync,
            [](const Caller&, const Json& args) { return disconnect(args); });
}

}  // namespace veldrane
