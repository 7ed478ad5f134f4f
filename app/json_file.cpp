#include "app/json_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/json_reader.h"

namespace veldrane {

namespace {

std::string errno_text(int err) {
  return std::strerror(err);
}

// Closes a descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

std::string to_pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_json_text(std::string_view text) {
  if (auto quick = read_plain_json(text)) return std::move(*quick);
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The library puts the position first ("... parse error at line 1, column 8: <reason>");
    // the reply reads better with the reason first and the position after it.
    static const std::regex shape(R"(parse error at line (\d+), column (\d+): (.*))");
    std::string what = e.what();
    std::smatch m;
    if (std::regex_search(what, m, shape)) {
      return make_error(m[3].str() + " at line " + m[1].str() + " column " + m[2].str());
    }
    return make_error(what);
  } catch (const Json::exception& e) {
    // A number too large for a double ("1e400") is not a parse error to the library.
    return make_error(e.what());
  }
}

Result<std::optional<std::string>> read_text_file(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return make_error(errno_text(errno));
  }
  std::string bytes;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
    bytes.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_text(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return std::optional<std::string>{std::move(bytes)};
}

Result<std::optional<Json>> load_json_file(const std::filesystem::path& file) {
  VELDRANE_TRY(bytes, read_text_file(file));
  if (!bytes) return std::optional<Json>{};
  VELDRANE_TRY(value, parse_json_text(*bytes));
  return std::optional<Json>{std::move(value)};
}

Result<std::optional<Reply>> load_json_file_as_reply(const std::filesystem::path& file) {
  VELDRANE_TRY(bytes, read_text_file(file));
  if (!bytes) return std::optional<Reply>{};
  if (is_written_json(*bytes)) return std::optional<Reply>{JsonText{std::move(*bytes)}};
  // Anything else is read by the library, whose value (or message) the reply then is.
  VELDRANE_TRY(value, parse_json_text(*bytes));
  return std::optional<Reply>{std::move(value)};
}

int rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

// "<target>.<16 hex digits>.tmp": each write has its own temporary file, so two writers (two
// processes, or two threads) never write into or rename each other's half-written file.
std::filesystem::path temporary_name(const std::filesystem::path& target) {
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != sizeof random) {
    random =
        static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::time(nullptr));
  }
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random));
  auto temp = target;
  temp += suffix;
  return temp;
}

// Creates a temporary file that did not exist before (another writer's is never reused).
Result<std::filesystem::path> create_temporary(const std::filesystem::path& target, Fd& fd) {
  for (int attempt = 0;; ++attempt) {
    auto temp = temporary_name(target);
    int opened = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (opened >= 0) {
      fd = Fd(opened);
      return temp;
    }
    if (errno != EEXIST || attempt == 8) return make_error(errno_text(errno));
  }
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const RenameFile& rename) {
  // Writers of one folder, in this process or another (the desktop and the browser mode share
  // the data folder), take turns: the last save to finish is the file's content. The lock is
  // advisory and goes with the descriptor, so a crashed writer holds nothing.
  // A folder that cannot be opened for reading (the player's own, chosen for an export) is
  // written without the lock, as it always was.
  Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  while (dir.get() >= 0 && ::flock(dir.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return make_error(errno_text(errno));
  }
  Fd fd(-1);
  VELDRANE_TRY(temp, create_temporary(target, fd));
  auto fail = [&temp](std::string message) -> Status {
    ::unlink(temp.c_str());
    return make_error(std::move(message));
  };
  if (auto written = write_all(fd.get(), bytes); !written) return fail(written.error().message);
  // Without this the rename can reach the disk before the data, and a crash would leave an
  // empty file where the old one was.
  if (::fsync(fd.get()) != 0) return fail(errno_text(errno));
  if (::close(fd.release()) != 0) return fail(errno_text(errno));
  if (int err = rename(temp, target); err != 0) return fail(errno_text(err));
  // Make the rename itself durable; failing here changes nothing the caller can act on.
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace veldrane
