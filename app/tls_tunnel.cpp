/*
 * Runs the client side of TLS for a game connection and bridges it to a local socket pair, so the
 * connection task reads and writes plain bytes. start configures the context and the certificate
 * checks, then posts the handshake to a strand. On success it connects the pair, hands one end to
 * the task through Ready, and starts two pumps, game to plain and plain to game; each pump reads
 * once, then writes everything it read before reading again. Every handler runs on the strand and
 * returns at once if closed is set, so close, handshake_failed and game_ended stop all pending
 * work.
 */
#include "app/tls_tunnel.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

namespace veldrane {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using local_socket = asio::local::stream_protocol::socket;
using boost::system::error_code;

namespace {

// One TLS record carries at most 16 KiB of text; a little more lets a read take a whole one.
constexpr std::size_t kPumpBuffer = 64 * 1024;

// The SHA-256 digest is taken over the whole certificate; the result is null when there is no
// certificate or the digest fails.
std::optional<std::string> leaf_fingerprint(X509* cert) {
  if (!cert) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(cert, EVP_sha256(), digest, &size) != 1) return std::nullopt;
  return format_fingerprint(digest, size);
}

// A host that parses as an IPv4 or IPv6 address gets no SNI, because SNI carries only DNS names.
bool is_ip_address(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

}  // namespace

// Each byte becomes two upper-case hex digits, high nibble first; the bytes 0xAB, 0x01 give
// "AB:01".
std::string format_fingerprint(const unsigned char* digest, std::size_t size) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    if (i) out += ':';
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// Spaces and colons are dropped wherever they appear, lower-case hex is raised to upper case, and
// any other character rejects the text. The output has the same form as format_fingerprint, so a
// pin can be compared with a seen fingerprint by plain string equality.
std::optional<std::string> normalise_fingerprint(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == ' ') continue;
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    digits += c;
  }
  // Sixty-four hex digits are exactly the 32 bytes of a SHA-256 digest; any other length is
  // refused.
  if (digits.size() != 64) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    if (i) out += ':';
    out += digits.substr(i, 2);
  }
  return out;
}

struct TlsTunnel::Impl {
  // The strand wraps the task executor's underlying io_context executor, so the tunnel's handlers
  // share that io_context but are serialised separately from the task's own strand. Both plain
  // sockets are bound to this strand.
  Impl(tcp::socket game, Executor task, TlsSettings s, Ready r)
      : strand(asio::make_strand(task.get_inner_executor())),
        task_executor(task),
        context(ssl::context::tls_client),
        settings(std::move(s)),
        ready(std::move(r)),
        stream(std::move(game), context),
        plain(strand),
        task_end(strand) {}

  Executor strand;
  Executor task_executor;
  ssl::context context;
  TlsSettings settings;
  Ready ready;
  ssl::stream<tcp::socket> stream;
  local_socket plain;     // the tunnel's end of the pair
  local_socket task_end;  // handed to the task after the handshake
  std::array<std::uint8_t, kPumpBuffer> from_game{};
  std::array<std::uint8_t, kPumpBuffer> to_game{};

  // Verification outcome, recorded by the callback for the reason text.
  std::optional<std::string> fingerprint;
  // The literal "pinned" marks a pin mismatch; handshake_failed tests for it to choose its
  // message.
  std::optional<std::string> verify_problem;

  // Only failure needs the lock, because failure() may be called from any thread.
  mutable std::mutex failure_mutex;
  std::optional<std::string> failure;
  bool closed = false;

  // The first reason wins, so later errors raised during teardown cannot replace it.
  void fail(std::string reason) {
    std::lock_guard lock(failure_mutex);
    if (!failure) failure = std::move(reason);
  }
};

TlsTunnel::TlsTunnel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TlsTunnel::~TlsTunnel() = default;

std::shared_ptr<TlsTunnel> TlsTunnel::start(tcp::socket game, Executor executor, TlsSettings settings,
                                            Ready ready) {
  auto tunnel = std::shared_ptr<TlsTunnel>(
      new TlsTunnel(std::make_unique<Impl>(std::move(game), executor, std::move(settings), std::move(ready))));
  Impl& t = *tunnel->impl_;
  // TLS 1.0 and 1.1 are refused.
  SSL_CTX_set_min_proto_version(t.context.native_handle(), TLS1_2_VERSION);
  error_code ec;
  // An error while loading the system trust store is ignored; with no roots loaded, unpinned
  // verification then fails during the handshake.
  t.context.set_default_verify_paths(ec);
  t.stream.set_verify_mode(ssl::verify_peer);
  if (!is_ip_address(t.settings.host))
    SSL_set_tlsext_host_name(t.stream.native_handle(), t.settings.host.c_str());
  ssl::host_name_verification host_check(t.settings.host);
  // The callback holds only a weak pointer, so the stream, which the tunnel owns, does not keep
  // its own owner alive.
  std::weak_ptr<TlsTunnel> weak = tunnel;
  t.stream.set_verify_callback([weak, host_check](bool preverified, ssl::verify_context& ctx) mutable {
    auto self = weak.lock();
    if (!self) return false;
    Impl& t = *self->impl_;
    X509_STORE_CTX* store = ctx.native_handle();
    // get0_cert returns the end certificate being verified, not the chain member currently
    // checked, so every call records the leaf's fingerprint.
    t.fingerprint = leaf_fingerprint(X509_STORE_CTX_get0_cert(store));
    if (t.settings.pin) {
      // A pinned world trusts exactly one certificate, whoever signed it.
      if (t.fingerprint && *t.fingerprint == *t.settings.pin) return true;
      t.verify_problem = "pinned";
      return false;
    }
    if (!preverified) {
      // Only the first error OpenSSL reports is kept, and that is the one the failure message
      // shows.
      if (!t.verify_problem)
        t.verify_problem = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
      return false;
    }
    // The host name is checked only at depth 0, the leaf, once the chain has already passed; a
    // pinned world skips this check.
    if (X509_STORE_CTX_get_error_depth(store) == 0 && !host_check(preverified, ctx)) {
      t.verify_problem = "it was issued for another name than " + t.settings.host;
      return false;
    }
    return true;
  });

  auto self = tunnel;
  // The handshake starts only after start has returned the tunnel, so close() can be called before
  // any handler runs.
  asio::post(t.strand, [self] {
    Impl& t = *self->impl_;
    t.stream.async_handshake(ssl::stream_base::client, asio::bind_executor(t.strand, [self](const error_code& ec) {
      Impl& t = *self->impl_;
      // After a close() during the handshake this returns early, and Ready is not called.
      if (t.closed) return;
      if (ec) return self->handshake_failed(ec);
      error_code pair_ec;
      // The pair is created only after a successful handshake, so the task receives nothing until
      // the certificate has been accepted.
      asio::local::connect_pair(t.plain, t.task_end, pair_ec);
      if (pair_ec) return self->handshake_failed(pair_ec);
      // Ready is moved out of the tunnel so it is called at most once.
      auto ready = std::move(t.ready);
      asio::post(t.task_executor, [ready = std::move(ready), end = std::move(t.task_end)]() mutable {
        ready(std::move(end), std::nullopt);
      });
      self->pump_from_game();
      self->pump_to_game();
    }));
  });
  return tunnel;
}

void TlsTunnel::close() {
  // shared_from_this keeps the tunnel alive until the posted work runs, and running it on the
  // strand serialises it with the pump handlers.
  asio::post(impl_->strand, [self = shared_from_this()] {
    Impl& t = *self->impl_;
    if (t.closed) return;
    t.closed = true;
    error_code ignored;
    // Closing the sockets cancels pending reads and writes; their handlers then find closed set
    // and return.
    t.stream.lowest_layer().close(ignored);
    t.plain.close(ignored);
  });
}

std::optional<std::string> TlsTunnel::failure() const {
  std::lock_guard lock(impl_->failure_mutex);
  return impl_->failure;
}

// Runs on the strand. The message depends on what the verify callback recorded: a pin mismatch,
// some other certificate problem, or, when neither was recorded, the handshake's own error.
void TlsTunnel::handshake_failed(const error_code& ec) {
  Impl& t = *impl_;
  std::string reason;
  const std::string print = t.fingerprint ? *t.fingerprint : std::string("unknown");
  if (t.verify_problem && *t.verify_problem == "pinned") {
    reason = "the game's certificate is not the one trusted for this world (its SHA-256 fingerprint is " + print +
             "); refused. If the game has really changed its certificate, forget the trusted one and check the new "
             "fingerprint before trusting it";
  } else if (t.verify_problem) {
    reason = "the game's certificate is not trusted (" + *t.verify_problem + "). Its SHA-256 fingerprint is " +
             print + "; trust it for this world only if the game publishes the same fingerprint";
  } else {
    reason = "TLS handshake failed: " + ec.message();
  }
  // Only the game socket is closed here, because the pair is not connected on either path that
  // reaches this function.
  t.closed = true;
  error_code ignored;
  t.stream.lowest_layer().close(ignored);
  auto ready = std::move(t.ready);
  asio::post(t.task_executor, [ready = std::move(ready), reason = std::move(reason)]() mutable {
    ready(std::nullopt, std::move(reason));
  });
}

// Reads decrypted bytes and writes all of them to the plain end before reading again, so from_game
// is not refilled while a write still uses it.
void TlsTunnel::pump_from_game() {
  Impl& t = *impl_;
  t.stream.async_read_some(asio::buffer(t.from_game),
                           asio::bind_executor(t.strand, [self = shared_from_this()](const error_code& ec, std::size_t n) {
                             Impl& t = *self->impl_;
                             if (t.closed) return;
                             if (ec) return self->game_ended(ec);
                             // The pair's buffer fills when the task stops reading; then this
                             // write waits and the game's socket is no longer read.
                             asio::async_write(t.plain, asio::buffer(t.from_game.data(), n),
                                               asio::bind_executor(t.strand, [self](const error_code& ec, std::size_t) {
                                                 if (self->impl_->closed) return;
                                                 // A failed write to the plain end means the task's
                                                 // end has gone; it is passed on without an error, so
                                                 // no failure is recorded.
                                                 if (ec) return self->game_ended({});
                                                 self->pump_from_game();
                                               }));
                           }));
}

// Bytes the task writes to its end are encrypted and sent to the game, one buffer at a time, with
// the same read-then-write order.
void TlsTunnel::pump_to_game() {
  Impl& t = *impl_;
  t.plain.async_read_some(asio::buffer(t.to_game),
                          asio::bind_executor(t.strand, [self = shared_from_this()](const error_code& ec, std::size_t n) {
                            Impl& t = *self->impl_;
                            if (t.closed) return;
                            if (ec) {
                              // The task shut its side: say goodbye to the game properly.
                              t.stream.async_shutdown(asio::bind_executor(t.strand, [self](const error_code&) {
                                // The shutdown's result is ignored; close() runs whenever it
                                // completes.
                                self->close();
                              }));
                              return;
                            }
                            asio::async_write(t.stream, asio::buffer(t.to_game.data(), n),
                                              asio::bind_executor(t.strand, [self](const error_code& ec, std::size_t) {
                                                if (self->impl_->closed) return;
                                                if (ec) return self->game_ended(ec);
                                                self->pump_to_game();
                                              }));
                          }));
}

// Ends both directions at once. The plain end's sending side is shut first, so the task reads end
// of file on its end.
void TlsTunnel::game_ended(const error_code& ec) {
  Impl& t = *impl_;
  // A server that closes without the TLS goodbye ends like a plain close, as games often do.
  if (ec && ec != asio::error::eof && ec != ssl::error::stream_truncated)
    t.fail(ec.category() == boost::system::system_category()
               ? ec.message() + " (os error " + std::to_string(ec.value()) + ")"
               : ec.message());
  t.closed = true;
  error_code ignored;
  t.plain.shutdown(local_socket::shutdown_send, ignored);
  t.plain.close(ignored);
  t.stream.lowest_layer().close(ignored);
}

}  // namespace veldrane
