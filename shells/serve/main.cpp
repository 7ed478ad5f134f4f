// veldrane-serve: the client in a web browser. Serves the built-in UI and the command table
// on 127.0.0.1 and prints the one address (with its access token) to open.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "shells/bridge/app_context.h"
#include "shells/serve/browser_server.h"

namespace {

constexpr const char* kUsage = "usage: veldrane-serve [port]\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace veldrane;
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;

  // Parsing into a 16-bit value makes from_chars reject anything above 65535 as out of range. For
  // example, "70000" exits with 2.
  std::uint16_t port = 0;  // 0: the system picks a free one
  if (argc > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (argc == 2) {
    std::string_view arg = argv[1];
    auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), port);
    // The end check refuses trailing text such as "80x". from_chars itself refuses a leading "+"
    // or a leading space.
    if (ec != std::errc() || end != arg.data() + arg.size()) {
      std::fprintf(stderr, "veldrane-serve: not a port number: %s\n%s", argv[1], kUsage);
      return 2;
    }
  }

  auto app = make_app_context(VELDRANE_DEV_BUILD);
  if (auto setup = run_setup(*app); !setup) {
    std::fprintf(stderr, "veldrane-serve: %s\n", setup.error().message.c_str());
    return 1;
  }

  // The concurrency hint of 1 tells asio that a single thread, the one calling run below, drives
  // every handler.
  asio::io_context io(1);
  tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if the previous one succeeded, so ec and the message describe the first
  // failure.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "veldrane-serve: cannot listen on 127.0.0.1:%u: %s\n", unsigned(port),
                 ec.message().c_str());
    return 1;
  }
  // Reads back the real port, since 0 lets the system choose. The guard's Host check, the cookie
  // name and the printed address all need it.
  port = acceptor.local_endpoint().port();

  std::string token;
  try {
    token = RequestGuard::make_token();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrane-serve: %s\n", e.what());
    return 1;
  }
  BrowserServer server(io, std::move(acceptor), RequestGuard(port, token), *app);
  server.start();

  asio::signal_set signals(io, SIGINT, SIGTERM);
  // Stopping io makes run return, so main exits with 0 on Ctrl-C or SIGTERM.
  signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });

  std::printf("veldrane-serve: http://127.0.0.1:%u/?token=%s\n", unsigned(port), token.c_str());
  // The flush lets a process reading through a pipe see the address before the server blocks in
  // run.
  std::fflush(stdout);
  io.run();
  return 0;
}
