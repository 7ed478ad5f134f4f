#include "app/async_runtime.h"

#include <algorithm>

namespace veldrane {

namespace {

// Host-name lookups are rare and short; a few threads keep one hanging resolver from delaying
// the next connection.
constexpr unsigned kBlockingWorkers = 4;

}  // namespace

AsyncRuntime& AsyncRuntime::instance() {
  static AsyncRuntime runtime(std::max(2u, std::thread::hardware_concurrency()), kBlockingWorkers);
  return runtime;
}

AsyncRuntime::AsyncRuntime(unsigned workers, unsigned blocking_workers)
    : keep_running_(boost::asio::make_work_guard(io_)), blocking_(blocking_workers) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { io_.run(); });
}

AsyncRuntime::~AsyncRuntime() {
  keep_running_.reset();
  io_.stop();
  for (auto& worker : workers_) worker.join();
  blocking_.stop();
  blocking_.join();
}

}  // namespace veldrane
