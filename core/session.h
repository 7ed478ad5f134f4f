#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/login_credentials.h"
#include "core/output_event.h"
#include "core/session_config.h"

namespace veldrane {

// The whole protocol state of one game connection apart from the socket: telnet negotiation
// and MCCP, text decoding, ANSI styling, the current line, password masking, automatic login,
// local echo, GMCP and channel lines. No threads, timers or I/O: every call runs to completion
// on the caller's thread and never fails. Bytes for the server collect until take_outgoing().
// Single owner; not thread-safe.
class Session {
 public:
  explicit Session(SessionConfig config,
                   std::optional<LoginCredentials> credentials = std::nullopt);
  ~Session();
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Stores the credentials for automatic login; each part goes out at most once per set.
  void set_credentials(LoginCredentials credentials);

  // Takes the batches of one read in order; a batch is never empty.
  using BatchHandler = std::function<void(std::vector<OutputEvent>&& batch)>;

  // Handles one read from the socket and hands its events on as one batch, except that
  // compressed text is handed on piece by piece as it inflates, so a read that expands a
  // thousandfold is never held whole. Within a batch main-output events come first, then chat
  // lines (sink "comm"), then the events of an automatic login.
  void receive(std::span<const std::uint8_t> bytes, const BatchHandler& deliver);
  // The same with the read's batches joined into one list, for callers that can hold them all.
  std::vector<OutputEvent> receive(std::span<const std::uint8_t> bytes);

  // Queues one typed line (UTF-8, no terminator) followed by CR LF and returns its local echo.
  std::vector<OutputEvent> send_line(std::string_view line);

  // Turning the channel copy back on releases the text held while matching a channel copy.
  std::vector<OutputEvent> set_comm_in_main(bool enabled);

  // Turns GMCP on (only when the server offered it) or off at once; returns a `status` event
  // when the state changed.
  std::vector<OutputEvent> set_allow_gmcp(bool allowed);

  // Applies charset, localEcho, passwordPrompt and the credentials of a new configuration;
  // allowMccp, allowGmcp and commInMain are not changed here.
  std::vector<OutputEvent> reconfigure(SessionConfig config,
                                       std::optional<LoginCredentials> credentials);

  // The bytes waiting for the server; the buffer is left empty.
  std::vector<std::uint8_t> take_outgoing();

  // The main output's text since the last line end or screen clear (UTF-8).
  const std::string& current_line() const;
  // The input mask last reported with `inputMasked`.
  bool masked() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace veldrane
