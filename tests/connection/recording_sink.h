#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/commands.h"

namespace veldrane::testing {

// An event channel that keeps every message, for tests to wait on and inspect.
class RecordingSink final : public EventSink {
 public:
  void post(std::string message) override {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
    }
    changed_.notify_all();
  }

  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

  // Waits until `count` messages have arrived.
  bool wait_for_count(std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
  }

  // Waits until a message of this kind has arrived.
  bool wait_for_kind(const std::string& kind,
                     std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const std::string prefix = "{\"kind\":\"" + kind + "\"";
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& m : messages_) {
        if (m.rfind(prefix, 0) == 0) return true;
      }
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

}  // namespace veldrane::testing
