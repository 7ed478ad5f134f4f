#include "app/connection.h"

#include <netdb.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cerrno>
#include <cstring>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "app/async_runtime.h"
#include "app/connection_event.h"
#include "core/session.h"

namespace veldrane {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::string_view kNoAddress = "could not resolve to any address";
constexpr std::string_view kWriteZero = "write zero";
constexpr std::string_view kTimedOut = "connection timed out";
// Reads and commands served in one go before the task yields its worker thread.
constexpr int kServedPerTurn = 16;

// An operating-system error reads as the system's message followed by its number.
std::string error_text(const error_code& ec) {
  if (ec.category() == boost::system::system_category()) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
  }
  return ec.message();
}

std::string errno_text(int code) {
  return error_text(error_code(code, boost::system::system_category()));
}

struct Resolved {
  std::vector<tcp::endpoint> endpoints;
  std::optional<std::string> error;
};

// The system resolver, in the order it returns addresses. Blocks; runs on the blocking pool.
Resolved lookup(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  Resolved out;
  if (rc != 0) {
    out.error = rc == EAI_SYSTEM
                    ? errno_text(errno)
                    : std::string("failed to lookup address information: ") + ::gai_strerror(rc);
    return out;
  }
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    tcp::endpoint endpoint;
    std::memcpy(endpoint.data(), ai->ai_addr, ai->ai_addrlen);
    out.endpoints.push_back(endpoint);
  }
  ::freeaddrinfo(list);
  return out;
}

// One connection: resolves, connects, then serves socket reads and queued commands until the
// connection ends. Only this task touches its socket and session; every handler runs on its
// strand, so neither needs a lock.
class ConnectionTask : public std::enable_shared_from_this<ConnectionTask> {
 public:
  ConnectionTask(AsyncRuntime& runtime, ConnectionId id, ConnectionRequest request,
                 std::shared_ptr<CommandQueue> queue)
      : blocking_(runtime.blocking()),
        strand_(asio::make_strand(runtime.io())),
        socket_(strand_),
        connect_timer_(strand_),
        id_(id),
        request_(std::move(request)),
        queue_(std::move(queue)),
        random_(std::random_device{}()) {}

  void start() {
    asio::post(strand_, [self = shared_from_this()] {
      self->post(connecting_message());
      self->connect_timer_.expires_after(self->request_.connect_timeout);
      self->connect_timer_.async_wait([self](const error_code& ec) {
        if (!ec && !self->connected_) self->end(std::string(kTimedOut));
      });
      self->watch_for_stop();
      self->resolve();
    });
  }

 private:
  void post(std::string message) {
    // Delivery failures are the sink's business; the task goes on either way.
    if (request_.events) request_.events->post(std::move(message));
  }

  // While connecting, commands wait for the connection, but a Disconnect (or the last sender
  // going) ends the attempt at once instead of after the system gives up on the address.
  void watch_for_stop() {
    if (ended_) return;
    if (connected_) return pump();  // a wake-up armed while connecting: serve the queue now
    auto wake = [weak = weak_from_this(), strand = strand_] {
      asio::post(strand, [weak] {
        if (auto self = weak.lock()) self->watch_for_stop();
      });
    };
    if (queue_->stop_requested_or_arm(std::move(wake))) end(std::nullopt);
  }

  void resolve() {
    error_code ec;
    const auto address = asio::ip::make_address(request_.host, ec);
    if (!ec) {
      endpoints_.emplace_back(address, request_.port);
      connect_next();
      return;
    }
    asio::post(blocking_, [self = shared_from_this()] {
      Resolved resolved = lookup(self->request_.host, self->request_.port);
      asio::post(self->strand_, [self, resolved = std::move(resolved)]() mutable {
        if (self->ended_) return;
        if (resolved.error) return self->end(std::move(resolved.error));
        self->endpoints_ = std::move(resolved.endpoints);
        self->connect_next();
      });
    });
  }

  // Addresses are tried one after another; the last failure is the reason when none connects.
  void connect_next() {
    if (next_endpoint_ >= endpoints_.size()) {
      return end(last_connect_error_ ? std::move(last_connect_error_) : std::string(kNoAddress));
    }
    const tcp::endpoint endpoint = endpoints_[next_endpoint_++];
    error_code ec;
    socket_.close(ec);
    socket_.open(endpoint.protocol(), ec);
    if (ec) {
      last_connect_error_ = error_text(ec);
      return connect_next();
    }
    socket_.async_connect(endpoint, [self = shared_from_this()](const error_code& ec) {
      if (self->ended_) return;  // cancelled by Disconnect or the time-out
      if (ec) {
        self->last_connect_error_ = error_text(ec);
        return self->connect_next();
      }
      self->on_connected();
    });
  }

  void on_connected() {
    error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    if (request_.tls) return start_tls();
    on_transport_ready();
  }

  // The encrypted world: the tunnel takes the game socket, and once the handshake has checked
  // the certificate the task serves the tunnel's plain end like any game socket (a stream
  // socket of another family behind the same handle: reads, writes and waits are the same).
  void start_tls() {
    tunnel_ = TlsTunnel::start(std::move(socket_), strand_, *request_.tls,
                               [self = shared_from_this()](auto plain, std::optional<std::string> failure) {
                                 if (self->ended_) return;
                                 if (!plain) return self->end(std::move(failure));
                                 error_code ec;
                                 self->socket_ = tcp::socket(self->strand_);
                                 self->socket_.assign(tcp::v4(), plain->release(), ec);
                                 if (ec) return self->end(error_text(ec));
                                 self->on_transport_ready();
                               });
  }

  // Connected means the game can be talked to: for TLS, once the handshake is through, so a
  // Disconnect or the time-out still ends a handshake that hangs.
  void on_transport_ready() {
    connected_ = true;
    connect_timer_.cancel();
    error_code ignored;
    socket_.non_blocking(true, ignored);
    post(connected_message());
    session_.emplace(request_.config);
    if (request_.credentials) session_->set_credentials(*request_.credentials);
    read_buffer_.assign(kReadBufferSize, 0);
    socket_maybe_ready_ = true;
    pump();
  }

  // Serves whichever source is ready, the socket or the command queue; when both are, a coin
  // decides, so a flooding server cannot starve typed commands nor the reverse. Returns when
  // both are idle (with wake-ups armed), a write is pending, or the connection ended.
  void pump() {
    for (int served = 0; !ended_ && !writing_; ++served) {
      if (served == kServedPerTurn) {
        // A flooding server keeps the socket ready forever; give the worker thread back so
        // the runtime's other connections get their turn.
        asio::post(strand_, [self = shared_from_this()] { self->pump(); });
        return;
      }
      const bool queue_ready = queue_->ready();
      // While the page is behind the socket is left unread: the server then waits, as TCP
      // intends, instead of the core buffering its output without bound. Typed commands are
      // still served.
      const bool socket_ready = socket_maybe_ready_ && !page_behind_;
      if (!queue_ready && !socket_ready) {
        if (queue_->poll_or_arm(waker()) == CommandQueue::Poll::Ready) continue;
        if (!page_behind_) arm_read_wait();
        return;
      }
      const bool take_socket = queue_ready && socket_ready ? (random_() & 1) != 0 : socket_ready;
      if (take_socket) {
        serve_read();
      } else {
        serve_command();
      }
    }
  }

  std::function<void()> waker() {
    return [weak = weak_from_this(), strand = strand_] {
      asio::post(strand, [weak] {
        if (auto self = weak.lock()) self->pump();
      });
    };
  }

  void arm_read_wait() {
    if (read_wait_armed_) return;
    read_wait_armed_ = true;
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const error_code&) {
      self->read_wait_armed_ = false;
      if (self->ended_) return;
      // An error here resurfaces from the read itself, with its own text.
      self->socket_maybe_ready_ = true;
      self->pump();
    });
  }

  void serve_read() {
    error_code ec;
    const std::size_t n = socket_.read_some(asio::buffer(read_buffer_), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      socket_maybe_ready_ = false;
      return;
    }
    if (ec == asio::error::eof) return end(tunnel_ ? tunnel_->failure() : std::nullopt);
    if (ec) return end(error_text(ec));
    // Compressed text may come in several batches; each is posted as it is made.
    session_->receive(std::span<const std::uint8_t>(read_buffer_.data(), n),
                      [this](std::vector<OutputEvent>&& batch) {
                        if (request_.events) request_.events->post_events(batch);
                      });
    deliver({});
    if (!ended_ && request_.events && request_.events->congested(resumer())) page_behind_ = true;
  }

  // Called by the sink once the page has caught up. It holds the task: while paused, no socket
  // wait does.
  std::function<void()> resumer() {
    return [self = shared_from_this()] {
      asio::post(self->strand_, [self] {
        if (self->ended_) return;
        self->page_behind_ = false;
        self->pump();
      });
    };
  }

  void serve_command() {
    auto command = queue_->try_pop();
    if (!command) {
      // Ready without a command: every sender is gone, which ends the connection like Disconnect.
      return disconnect();
    }
    std::visit([this](auto& c) { carry_out(c); }, *command);
  }

  void carry_out(SendLine& c) { deliver(session_->send_line(c.text)); }
  void carry_out(SetCommInMain& c) { deliver(session_->set_comm_in_main(c.enabled)); }
  void carry_out(SetAllowGmcp& c) { deliver(session_->set_allow_gmcp(c.allowed)); }
  void carry_out(Reconfigure& c) {
    deliver(session_->reconfigure(std::move(c.config), std::move(c.credentials)));
  }
  void carry_out(Disconnect&) { disconnect(); }

  void disconnect() {
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    end(std::nullopt);
  }

  // Posts one batch (never an empty one) and writes what the session queued for the server.
  void deliver(std::vector<OutputEvent> events) {
    if (!events.empty() && request_.events) request_.events->post_events(events);
    outgoing_ = session_->take_outgoing();
    written_ = 0;
    write_pending();
  }

  // Writes every outgoing byte before the loop serves anything else; reading pauses meanwhile.
  void write_pending() {
    while (written_ < outgoing_.size()) {
      error_code ec;
      const std::size_t n = socket_.write_some(
          asio::buffer(outgoing_.data() + written_, outgoing_.size() - written_), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) {
        writing_ = true;
        socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const error_code&) {
          self->writing_ = false;
          if (self->ended_) return;
          self->write_pending();
          self->pump();
        });
        return;
      }
      if (ec) return end(error_text(ec));
      if (n == 0) return end(std::string(kWriteZero));
      written_ += n;
    }
    outgoing_.clear();
  }

  void end(std::optional<std::string> reason) {
    if (ended_) return;
    ended_ = true;
    connect_timer_.cancel();
    // Later commands fail with "not connected"; whatever is still queued is dropped.
    queue_->close();
    session_.reset();
    read_buffer_ = {};
    outgoing_ = {};
    error_code ignored;
    socket_.close(ignored);
    if (tunnel_) tunnel_->close();
    // Removed before `disconnected` is posted, so whoever sees that message finds the id gone.
    ConnectionRegistry::global().remove(id_, queue_.get());
    post(disconnected_message(reason));
    request_.events.reset();
  }

  asio::thread_pool& blocking_;
  asio::strand<asio::io_context::executor_type> strand_;
  tcp::socket socket_;
  asio::steady_timer connect_timer_;
  const ConnectionId id_;
  ConnectionRequest request_;
  std::shared_ptr<CommandQueue> queue_;

  std::vector<tcp::endpoint> endpoints_;
  std::size_t next_endpoint_ = 0;
  std::optional<std::string> last_connect_error_;

  std::shared_ptr<TlsTunnel> tunnel_;
  std::optional<Session> session_;
  std::vector<std::uint8_t> read_buffer_;
  std::vector<std::uint8_t> outgoing_;
  std::size_t written_ = 0;

  bool socket_maybe_ready_ = false;
  bool read_wait_armed_ = false;
  bool writing_ = false;
  bool page_behind_ = false;
  bool connected_ = false;
  bool ended_ = false;
  std::minstd_rand random_;
};

}  // namespace

ConnectionId start_connection(ConnectionRequest request) {
  return start_connection(std::move(request), AsyncRuntime::instance());
}

ConnectionId start_connection(ConnectionRequest request, AsyncRuntime& runtime) {
  auto& registry = ConnectionRegistry::global();
  const ConnectionId id = registry.next_id();
  auto queue = std::make_shared<CommandQueue>();
  registry.insert(id, ConnectionHandle{request.owner, CommandSender(queue)});
  auto task = std::make_shared<ConnectionTask>(runtime, id, std::move(request), std::move(queue));
  task->start();
  return id;
}

}  // namespace veldrane
