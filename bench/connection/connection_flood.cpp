// Throughput of the connection service: a loopback server floods typical MUD output
// (Windows-1252 text, a colour change about every 20 characters, CR LF line ends) and the
// clock runs until the consumer has received every `events` message and the `disconnected`
// that follows them.
//
//   connection_flood inprocess          the service in this process, a counting sink
//   connection_flood probe <probe path> veldrane-probe as a child, its stdout counted
//
// Prints the figures; peak memory of the in-process run is measured from outside
// (/usr/bin/time -v), that of the probe from its rusage when it exits.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "app/connection.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFloodBytes = 50'000'000;
constexpr std::size_t kPatternBytes = 1 << 20;

// One mebibyte of whole lines of coloured Portuguese MUD text in Windows-1252.
std::string mud_pattern() {
  static const char* const kPieces[] = {
      "Voc\xea v\xea uma pra\xe7"
      "a ampla, ",
      "cercada de casas de ",
      "pedra e madeira. ",
      "Um guarda da cidade ",
      "observa os passantes",
      " com ar entediado. ",
      "A fonte no centro ",
      "jorra \xe1gua cristalina",
      ", e crian\xe7"
      "as correm ",
      "em volta dela. ",
      "[HP: 1234/1500] ",
      "[Mana: 800/950] ",
      "Sa\xed"
      "das: norte leste ",
      "sul oeste cima. ",
  };
  static const char* const kColours[] = {"\x1b[0m",  "\x1b[1;31m", "\x1b[32m",   "\x1b[1;33m",
                                         "\x1b[34m", "\x1b[35m",   "\x1b[1;36m", "\x1b[37m"};
  std::string out;
  std::size_t piece = 0, colour = 0, on_line = 0;
  while (out.size() < kPatternBytes) {
    out += kColours[colour++ % std::size(kColours)];
    const char* text = kPieces[piece++ % std::size(kPieces)];
    out += text;
    on_line += std::strlen(text);
    if (on_line >= 75) {
      out += "\x1b[0m\r\n";
      on_line = 0;
    }
  }
  // End on a line end so that the repeats join into whole lines.
  out.resize(out.rfind("\r\n") + 2);
  return out;
}

struct Server {
  int listener = -1;
  std::uint16_t port = 0;
};

Server listen_loopback() {
  Server s;
  s.listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(s.listener, 1);
  socklen_t len = sizeof addr;
  ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&addr), &len);
  s.port = ntohs(addr.sin_port);
  return s;
}

// Accepts one client, sends kFloodBytes of the pattern and closes.
std::thread flood(Server server, const std::string& pattern) {
  return std::thread([server, &pattern] {
    const int client = ::accept(server.listener, nullptr, nullptr);
    std::size_t sent = 0;
    while (sent < kFloodBytes) {
      const std::size_t n = std::min(pattern.size(), kFloodBytes - sent);
      std::size_t off = 0;
      while (off < n) {
        const ssize_t w = ::send(client, pattern.data() + off, n - off, MSG_NOSIGNAL);
        if (w <= 0) break;
        off += static_cast<std::size_t>(w);
      }
      sent += n;
    }
    ::close(client);
    ::close(server.listener);
  });
}

class CountingSink final : public veldrane::EventSink {
 public:
  void post(std::string message) override {
    std::lock_guard lock(mutex_);
    bytes_ += message.size();
    if (message.starts_with(R"({"kind":"events")")) ++events_;
    if (message.starts_with(R"({"kind":"disconnected")")) {
      done_ = true;
      reason_ = message;
      changed_.notify_all();
    }
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
  }
  std::size_t bytes_ = 0, events_ = 0;
  std::string reason_;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
};

// On a shared machine the wall clock includes waiting for a core; CPU time does not.
double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

void report(const char* mode, double seconds, std::size_t out_bytes, std::size_t messages) {
  std::printf("%s: %.1f MB of server output in %.3f s = %.1f MB/s end to end\n", mode,
              kFloodBytes / 1e6, seconds, kFloodBytes / 1e6 / seconds);
  std::printf("%s: %zu events messages, %.1f MB of event JSON\n", mode, messages, out_bytes / 1e6);
}

int in_process() {
  const std::string pattern = mud_pattern();
  Server server = listen_loopback();
  std::thread server_thread = flood(server, pattern);
  auto sink = std::make_shared<CountingSink>();
  const auto start = Clock::now();
  veldrane::ConnectionRequest request;
  request.owner = "bench";
  request.host = "127.0.0.1";
  request.port = server.port;
  request.events = sink;
  veldrane::start_connection(std::move(request));
  sink->wait();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  server_thread.join();
  report("in-process", seconds, sink->bytes_, sink->events_);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("in-process: CPU time %.3f s user + %.3f s system (server thread included)\n",
              seconds_of(usage.ru_utime), seconds_of(usage.ru_stime));
  if (sink->reason_ != R"({"kind":"disconnected","reason":null})") {
    std::fprintf(stderr, "unexpected end: %s\n", sink->reason_.c_str());
    return 1;
  }
  return 0;
}

int through_probe(const char* probe_path) {
  const std::string pattern = mud_pattern();
  Server server = listen_loopback();
  std::thread server_thread = flood(server, pattern);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return 1;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execl(probe_path, probe_path, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  const std::string connect =
      R"({"id":1,"cmd":"connect","args":{"worldId":"bench","host":"127.0.0.1","port":)" +
      std::to_string(server.port) +
      R"(,"username":null,"config":{}}})"
      "\n";
  if (::write(in[1], connect.data(), connect.size()) < 0) return 1;

  // Lines are classified by their start as they stream past; the rest is only counted.
  constexpr std::size_t kHead = 64;
  std::string head;
  std::size_t bytes = 0, events = 0;
  bool done = false;
  static char buf[1 << 16];
  while (!done) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    bytes += static_cast<std::size_t>(n);
    const char* p = buf;
    const char* end = buf + n;
    while (p < end) {
      const char* nl =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* stop = nl ? nl : end;
      if (head.size() < kHead) head.append(p, std::min<std::size_t>(kHead - head.size(), stop - p));
      if (!nl) break;
      if (head.find(R"("event":{"kind":"events")") != std::string::npos) ++events;
      if (head.find(R"("event":{"kind":"disconnected")") != std::string::npos) done = true;
      head.clear();
      p = nl + 1;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(in[1]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  server_thread.join();
  report("probe", seconds, bytes, events);
  std::printf("probe: peak RSS %.1f MiB (ru_maxrss of the probe process)\n",
              usage.ru_maxrss / 1024.0);
  std::printf("probe: CPU time of the probe %.3f s user + %.3f s system\n",
              seconds_of(usage.ru_utime), seconds_of(usage.ru_stime));
  return done && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "inprocess";
  if (mode == "inprocess") return in_process();
  if (mode == "probe" && argc > 2) return through_probe(argv[2]);
  std::fprintf(stderr, "usage: connection_flood inprocess | probe <veldrane-probe path>\n");
  return 2;
}
