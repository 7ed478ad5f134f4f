#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/strand.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace veldrane {

// What an encrypted connection checks the game's certificate against.
struct TlsSettings {
  std::string host;                // the name connected to: SNI and host-name checking
  std::optional<std::string> pin;  // SHA-256 fingerprint the player trusted for this world
};

// The SHA-256 fingerprint as upper-case hex pairs joined by ":" (what browsers show).
std::string format_fingerprint(const unsigned char* digest, std::size_t size);
// Accepts a fingerprint with or without ":" separators, in either case; null when it is not
// one.
std::optional<std::string> normalise_fingerprint(std::string_view text);

// Carries a connection's bytes through TLS. The connection task keeps serving a plain stream
// socket exactly as it serves a game socket (same reads, same writes, same backpressure); the
// tunnel pumps between that socket's other end and the encrypted one. The certificate is
// checked during the handshake: against the system's trust store with the host name, or, when
// the world has a pinned fingerprint, against exactly that certificate.
class TlsTunnel : public std::enable_shared_from_this<TlsTunnel> {
 public:
  using Executor = boost::asio::strand<boost::asio::io_context::executor_type>;
  // Called once on `executor`: the plain end for the connection task, or the reason the
  // handshake failed.
  using Ready = std::function<void(std::optional<boost::asio::local::stream_protocol::socket> plain,
                                   std::optional<std::string> failure)>;

  static std::shared_ptr<TlsTunnel> start(boost::asio::ip::tcp::socket game, Executor executor,
                                          TlsSettings settings, Ready ready);

  // Stops the handshake or the pumping at once; safe from any thread, any number of times.
  void close();
  // Why the encrypted side ended, when it ended with an error (the task reports it instead of a
  // clean close).
  std::optional<std::string> failure() const;

  ~TlsTunnel();

 private:
  struct Impl;
  explicit TlsTunnel(std::unique_ptr<Impl> impl);
  void handshake_failed(const boost::system::error_code& ec);
  void pump_from_game();
  void pump_to_game();
  void game_ended(const boost::system::error_code& ec);
  std::unique_ptr<Impl> impl_;
};

}  // namespace veldrane
