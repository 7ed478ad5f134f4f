#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"
#include "core/session.h"
#include "core/session_config.h"

namespace veldrane {

using ConnectionId = std::uint32_t;

// The messages a connection task carries out, in the order they were queued.
struct SendLine {
  std::string text;  // UTF-8, without a line terminator
};
struct SetCommInMain {
  bool enabled;
};
struct SetAllowGmcp {
  bool allowed;
};
struct Reconfigure {
  SessionConfig config;
  std::optional<LoginCredentials> credentials;
};
struct Disconnect {};

using ConnectionCommand =
    std::variant<SendLine, SetCommInMain, SetAllowGmcp, Reconfigure, Disconnect>;

// A connection task's command queue: unbounded, many senders, one receiver. The receiver learns
// when every sender is gone; senders learn when the receiver has closed it (the task ended).
class CommandQueue {
 public:
  // False when the receiver has closed the queue; the command is dropped.
  bool push(ConnectionCommand command);

  // Receiver side: a command waits, or every sender is gone.
  bool ready() const;
  enum class Poll { Ready, Empty };
  // Receiver side. Ready when a command waits or every sender is gone. On Empty, `wake` is
  // stored and called once (from the pushing thread) when that changes.
  Poll poll_or_arm(std::function<void()> wake);
  // Receiver side, while the task cannot yet serve commands: true when a Disconnect waits or
  // every sender is gone. Otherwise `wake` is stored and called once at the next push (of any
  // command) or when every sender goes.
  bool stop_requested_or_arm(std::function<void()> wake);
  // Receiver side: the next command, or none when the queue is empty (check senders_gone()).
  std::optional<ConnectionCommand> try_pop();
  bool senders_gone() const;
  // Receiver side: later pushes fail and whatever is queued is dropped.
  void close();

  void mark_senders_gone();

 private:
  void wake_receiver(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::deque<ConnectionCommand> items_;
  std::function<void()> wake_;
  bool closed_ = false;
  bool senders_gone_ = false;
};

// The sending end of a command queue. Copies share one life: when the last copy is dropped the
// receiver sees that every sender is gone.
class CommandSender {
 public:
  explicit CommandSender(std::shared_ptr<CommandQueue> queue);

  // False when the task has ended and its queue is closed.
  bool send(ConnectionCommand command) const;
  const CommandQueue* queue() const { return queue_.get(); }

 private:
  struct Life {
    explicit Life(std::shared_ptr<CommandQueue> q) : queue(std::move(q)) {}
    Life(const Life&) = delete;
    Life& operator=(const Life&) = delete;
    ~Life() { queue->mark_senders_gone(); }
    std::shared_ptr<CommandQueue> queue;
  };
  std::shared_ptr<CommandQueue> queue_;
  std::shared_ptr<Life> life_;
};

struct ConnectionHandle {
  std::string owner;  // label of the window whose page called `connect`
  CommandSender commands;
};

inline constexpr std::string_view kNotConnected = "not connected";

// The process-wide map from connection id to the task's command queue. Its one mutex is held
// only for lookups, inserts, removals and the window-close scan, never across a wait.
class ConnectionRegistry {
 public:
  static ConnectionRegistry& global();

  // Ids start at 1 and are never reused within a run (the counter wraps modulo 2^32).
  ConnectionId next_id();
  // Replaces any entry that already has this id; its sender is dropped.
  void insert(ConnectionId id, ConnectionHandle handle);
  // A clone of the connection's sender, or "not connected".
  Result<CommandSender> find(ConnectionId id) const;
  // Removes the entry only while it still belongs to the given queue, so a task that ends late
  // never removes a newer connection that took over its id.
  void remove(ConnectionId id, const CommandQueue* queue);
  // Queues Disconnect for every connection the window opened; ended tasks are skipped.
  void close_window(std::string_view owner);
  std::size_t size() const;

 private:
  std::atomic<ConnectionId> counter_{0};
  mutable std::mutex mutex_;
  std::map<ConnectionId, ConnectionHandle> entries_;
};

Result<CommandSender> find_connection(ConnectionId id);
// Called when a window is destroyed: its connections receive Disconnect.
void close_window_connections(std::string_view window_label);

}  // namespace veldrane
