#pragma once

#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/commands.h"

namespace veldrane {

// Writes whole lines to one stream. Replies come from the reading thread and events from the
// runtime's workers, so every line is written and flushed under one lock.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}
  // Writes the parts and a line end as one line.
  void write(std::initializer_list<std::string_view> parts);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

// The probe's transport of the command table: one JSON request per input line, one JSON reply
// per output line, and every message of a connection's event channel as a line of its own
// tagged with the id of the `connect` request that opened it.
class ProbeTransport {
 public:
  static constexpr std::string_view kWindowLabel = "probe";

  ProbeTransport(const CommandTable& table, std::FILE* out);
  ~ProbeTransport();

  void handle_line(std::string_view line);
  // End of input: disconnects every connection, waits up to `limit` for their `disconnected`,
  // and waits for the replies of asynchronous commands still running.
  void finish(std::chrono::milliseconds limit);

 private:
  class ProbeEventSink;
  // Shared with the event sinks, which may outlive the transport when a connection does not
  // end in time.
  struct Shared {
    explicit Shared(std::FILE* out) : out(out) {}
    void connection_opened();
    void connection_ended();

    LineWriter out;
    std::mutex mutex;
    std::condition_variable changed;
    int live_connections = 0;
  };

  void run(const Json& id, const Command& command, const Json& args);
  void reply(const Json& id, const Result<Reply>& result);
  Caller caller_for(const Json& id);

  const CommandTable& table_;
  std::shared_ptr<Shared> shared_;
  // Asynchronous commands may block (dialogs, font requests), so they get threads of their own
  // instead of the stdin thread or the connection runtime.
  boost::asio::thread_pool async_pool_{2};
};

std::string base64_encode(const Bytes& bytes);

}  // namespace veldrane
