/*
 * Keeps the process-wide map from connection id to command sender, and the queue that each
 * connection task reads. Senders push under the queue's mutex, then run the receiver's one-shot
 * wake callback outside it; the receiver arms that callback whenever it finds nothing to do.
 * Dropping the last copy of a sender marks the queue's senders gone through the shared Life. The
 * registry drops handles only after releasing its own mutex.
 */
#include "app/connection_registry.h"

#include <vector>

namespace veldrane {

bool CommandQueue::push(ConnectionCommand command) {
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  items_.push_back(std::move(command));
  wake_receiver(lock);
  return true;
}

bool CommandQueue::ready() const {
  std::lock_guard lock(mutex_);
  return !items_.empty() || senders_gone_;
}

CommandQueue::Poll CommandQueue::poll_or_arm(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (!items_.empty() || senders_gone_) return Poll::Ready;
  wake_ = std::move(wake);
  return Poll::Empty;
}

bool CommandQueue::stop_requested_or_arm(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (senders_gone_) return true;
  // The whole queue is scanned, so a Disconnect queued behind lines still stops a task that cannot
  // serve commands yet.
  for (const auto& item : items_) {
    if (std::holds_alternative<Disconnect>(item)) return true;
  }
  wake_ = std::move(wake);
  return false;
}

std::optional<ConnectionCommand> CommandQueue::try_pop() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  auto command = std::move(items_.front());
  items_.pop_front();
  return command;
}

bool CommandQueue::senders_gone() const {
  std::lock_guard lock(mutex_);
  return senders_gone_;
}

void CommandQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // Clearing `wake_` as well means a later mark_senders_gone runs no callback for a task that has
  // ended.
  items_.clear();
  wake_ = nullptr;
}

void CommandQueue::mark_senders_gone() {
  std::unique_lock lock(mutex_);
  senders_gone_ = true;
  wake_receiver(lock);
}

void CommandQueue::wake_receiver(std::unique_lock<std::mutex>& lock) {
  // Moved out and cleared, so each armed callback runs at most once; a second push before the
  // receiver re-arms wakes nothing.
  auto wake = std::move(wake_);
  wake_ = nullptr;
  lock.unlock();
  // Called outside the lock: the receiver may poll again from inside `wake`.
  if (wake) wake();
}

// `queue` is copied into `queue_` before being moved into Life; copies of the sender share
// `life_`, so Life's destructor runs only with the last copy.
CommandSender::CommandSender(std::shared_ptr<CommandQueue> queue)
    : queue_(queue), life_(std::make_shared<Life>(std::move(queue))) {}

bool CommandSender::send(ConnectionCommand command) const {
  return queue_->push(std::move(command));
}

ConnectionRegistry& ConnectionRegistry::global() {
  // Never destroyed: tasks may still end while the process exits.
  static auto* registry = new ConnectionRegistry;
  return *registry;
}

ConnectionId ConnectionRegistry::next_id() {
  // fetch_add returns the old value, so the first id is 0 + 1 = 1.
  return counter_.fetch_add(1) + 1;
}

void ConnectionRegistry::insert(ConnectionId id, ConnectionHandle handle) {
  std::optional<ConnectionHandle> replaced;
  {
    std::lock_guard lock(mutex_);
    // try_emplace leaves `handle` untouched when the id exists, so it can still be moved in below.
    auto [it, inserted] = entries_.try_emplace(id, handle);
    if (!inserted) {
      replaced.emplace(std::move(it->second));
      it->second = std::move(handle);
    }
  }
  // The replaced sender is dropped here, outside the lock, since dropping it may wake its task.
}

Result<CommandSender> ConnectionRegistry::find(ConnectionId id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return make_error(std::string(kNotConnected));
  return it->second.commands;
}

void ConnectionRegistry::remove(ConnectionId id, const CommandQueue* queue) {
  std::optional<ConnectionHandle> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // Checking the queue pointer keeps a late task from erasing a newer connection under the same
    // id.
    if (it == entries_.end() || it->second.commands.queue() != queue) return;
    removed.emplace(std::move(it->second));
    entries_.erase(it);
  }
}

void ConnectionRegistry::close_window(std::string_view owner) {
  std::vector<CommandSender> senders;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, handle] : entries_) {
      if (handle.owner == owner) senders.push_back(handle.commands);
    }
  }
  // A queue that is already closed refuses the push; that task has ended anyway.
  for (const auto& sender : senders) (void)sender.send(Disconnect{});
}

std::size_t ConnectionRegistry::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

Result<CommandSender> find_connection(ConnectionId id) {
  return ConnectionRegistry::global().find(id);
}

void close_window_connections(std::string_view window_label) {
  ConnectionRegistry::global().close_window(window_label);
}

}  // namespace veldrane
