#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <map>
#include <memory>
#include <string>

#include "app/window_host.h"
#include "shells/bridge/app_context.h"
#include "shells/bridge/bridge.h"
#include "shells/serve/request_guard.h"

namespace veldrane {

class TabSession;

// The browser mode: the embedded UI over HTTP and the bridge over one WebSocket per tab, on
// loopback only. Every socket is served on the io_context's one thread, which is also the
// thread the Sync commands run on; Async commands run on the runner's workers.
class BrowserServer {
 public:
  BrowserServer(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor acceptor,
                RequestGuard guard, AppContext& app);
  ~BrowserServer();

  void start();

  // The server's side of the tabs (io thread only).
  std::string open_tab(const std::shared_ptr<TabSession>& tab, const std::string& wanted);
  void close_tab(const std::string& label);
  std::shared_ptr<TabSession> find_tab(const std::string& label) const;

  const RequestGuard& guard() const { return guard_; }
  AppContext& app() { return app_; }
  CommandRunner& runner() { return runner_; }
  WindowHost& windows() { return *windows_; }

 private:
  void accept_next();

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  RequestGuard guard_;
  AppContext& app_;
  CommandRunner runner_;
  std::unique_ptr<WindowHost> windows_;
  std::map<std::string, std::weak_ptr<TabSession>> tabs_;
  unsigned next_window_ = 1;
};

}  // namespace veldrane
