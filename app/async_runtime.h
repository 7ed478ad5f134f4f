#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <thread>
#include <vector>

namespace veldrane {

// The process's asynchronous runtime: one io_context served by a few worker threads, where the
// connection tasks live, plus a separate pool for work that blocks (host-name lookups), so a
// slow resolver never stalls a socket.
class AsyncRuntime {
 public:
  // Created on first use; stopped and joined at process exit.
  static AsyncRuntime& instance();

  AsyncRuntime(unsigned workers, unsigned blocking_workers);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::thread_pool& blocking() { return blocking_; }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
};

}  // namespace veldrane
