#pragma once

#include <boost/asio/thread_pool.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/commands.h"

namespace veldrane {

// One message from a page: a command call {"id", "cmd", "args"} or a window call
// {"id", "win", "args"}.
struct PageMessage {
  enum class Kind { Command, WindowCall };
  Json id;
  Kind kind = Kind::Command;
  std::string name;
  Json args;
  // Set when the message is answerable but must be refused with this error (a key given twice).
  std::optional<std::string> refusal;
};
Result<PageMessage> parse_page_message(Json message);
// The message as the page sent it, as text. With `table`, an argument of a command that takes
// it as text may stay text (see CommandTable::add).
Result<PageMessage> parse_page_text(std::string_view text, const CommandTable* table = nullptr);

// Core-to-page messages, as JSON text ready to deliver.
std::string reply_text(const Json& id, const Result<Reply>& result);
std::string ok_text(const Json& id, const Json& value);
std::string error_text(const Json& id, std::string_view message);
// `message` is already JSON; it is inserted as it stands so its wire form is kept.
std::string channel_text(std::uint64_t channel, std::string_view message);
std::string event_text(std::string_view event, const Json& payload);

// The page's channel number in {"__channel": n}, or none.
std::optional<std::uint64_t> channel_number(const Json& value);

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Runs commands the way the table says: Sync ones at once on the calling (window) thread,
// Async ones on a pool of worker threads. `done` runs on whichever thread ran the command;
// transports marshal it back to their own thread.
class CommandRunner {
 public:
  CommandRunner(const CommandTable& table, unsigned workers);
  ~CommandRunner();

  const CommandTable& table() const { return table_; }

  void run(std::string_view name, Caller caller, Json args,
           std::function<void(const Result<Reply>&)> done);
  // Frees a value; a large one on a worker thread, so that the calling thread goes on at once.
  void release(Json value);
  // Waits for running async commands to finish; later runs are refused.
  void stop();

 private:
  const CommandTable& table_;
  boost::asio::thread_pool pool_;
  bool trace_;
};

}  // namespace veldrane
