/*
 * Starts the probe as a child process with pipes on its stdin and stdout. A test can then write
 * request lines, read reply lines against a deadline, close stdin and wait for the exit status.
 * Reads collect in buffer_, so a line split across reads, or several lines in one read, come out
 * one at a time. The destructor closes both pipes, then kills and reaps a child that wait_exit has
 * not seen end.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace veldrane::testing {

// The built veldrane-probe as a child process, talked to through its stdin and stdout.
class ProbeProcess {
 public:
  explicit ProbeProcess(const char* path) {
    int in[2], out[2];
    // If either pipe fails, pid_ stays -1, so started() reports false.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    // In the child, dup2 puts the pipe ends on fds 0 and 1 without close-on-exec, so only those
    // two survive execl. Status 127 is the exit when the program cannot be run.
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execl(path, path, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps the write end of the child's stdin and the read end of its stdout.
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~ProbeProcess() {
    // Closing stdin first lets a running child see end of input before any kill.
    close_stdin();
    if (stdout_ >= 0) ::close(stdout_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  bool started() const { return pid_ > 0 && stdin_ >= 0; }

  // write may take only part of the data, so the loop sends the rest; an error just stops sending.
  void send(std::string_view line) {
    std::string data(line);
    data += '\n';
    std::string_view rest = data;
    while (!rest.empty()) {
      const ssize_t n = ::write(stdin_, rest.data(), rest.size());
      if (n <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void close_stdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }

  // The next whole output line, or none when the limit passes or the output ends.
  std::optional<std::string> next_line(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // A line already buffered is returned before the pipe is polled again.
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{stdout_, POLLIN, 0};
      // A passed deadline, a poll timeout or error, or the end of output each give none; any bytes
      // after the last newline stay in buffer_.
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      char buf[4096];
      const ssize_t n = ::read(stdout_, buf, sizeof buf);
      if (n <= 0) return {};
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  // The exit status once the process has ended within the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A child ended by a signal reports 128 plus the signal number, as shells do.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      // Drain output meanwhile, so a full pipe never keeps the child from finishing.
      (void)next_line(std::chrono::milliseconds(20));
    }
    return {};
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  bool exited_ = false;
  std::string buffer_;
};

}  // namespace veldrane::testing
