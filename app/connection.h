#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/connection_registry.h"
#include "core/login_credentials.h"
#include "core/session_config.h"

namespace veldrane {

class AsyncRuntime;

// A connect that has not completed by then (name lookup and every address tried) fails with
// "connection timed out", rather than waiting minutes for the system's own time-out.
inline constexpr std::chrono::milliseconds kConnectTimeout{30'000};

// Everything a connection task is started with.
struct ConnectionRequest {
  std::string owner;  // label of the calling window
  std::string host;
  std::uint16_t port = 0;
  SessionConfig config;
  std::optional<LoginCredentials> credentials;
  std::shared_ptr<EventSink> events;
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
};

// Read size: one read is handed whole to the session, and the buffer is allocated once per
// connection and reused.
inline constexpr std::size_t kReadBufferSize = 64 * 1024;

// Takes the next id, registers the connection under it and spawns its task on the runtime.
// Returns at once: progress and failure arrive on the event sink ("connecting", "connected",
// "events", "disconnected").
ConnectionId start_connection(ConnectionRequest request);
ConnectionId start_connection(ConnectionRequest request, AsyncRuntime& runtime);

}  // namespace veldrane
