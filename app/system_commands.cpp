/*
 * Registers the small platform commands and supplies the helpers that read_sound relies on.
 * read_sound first checks the path's extension against the same filter that pick_sound shows in
 * its file dialog, then reads the whole file with POSIX calls into one reply, refusing anything
 * over kMaxSoundBytes. system_beep and pick_sound go through the caller's window host, so they
 * answer false or an error when the caller has none.
 */
#include "app/system_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/window_host.h"

namespace veldrane {

namespace {

// One list serves both the open-file dialog and has_sound_extension, so an extension added here
// becomes both pickable and readable.
const FileFilter kSoundFilter{"Sounds", {"wav", "mp3", "ogg", "flac", "m4a"}};

// Folds only A to Z to lower case before comparing; every other byte, including non-ASCII ones,
// must match exactly, so "MP3" equals "mp3".
bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Result<Bytes> read_whole_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(std::strerror(errno));
  Bytes bytes;
  struct stat st {};
  // The size from fstat is only a hint: it rejects an oversized regular file before any read and
  // reserves room. Pipes and other non-regular files skip this step and are limited only by the
  // check inside the loop.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxSoundBytes) {
      ::close(fd);
      return make_error("sound file too large (over 64 MiB): " + path);
    }
    bytes.reserve(static_cast<size_t>(st.st_size));
  }
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      // errno is saved first because close may change it.
      int err = errno;
      ::close(fd);
      return make_error(std::strerror(err));
    }
    if (n == 0) break;
    // The running total is checked again because the file may have grown since fstat, or was not a
    // regular file at all.
    if (bytes.size() + static_cast<size_t>(n) > kMaxSoundBytes) {
      ::close(fd);
      return make_error("sound file too large (over 64 MiB): " + path);
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

bool has_sound_extension(std::string_view path) {
  // Only the part after the last '/' is examined, so a dot in a folder name does not count: in
  // "a.wav/song", "song" has no dot and the path is refused.
  auto slash = path.find_last_of('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  auto ext = name.substr(dot + 1);
  for (const auto& known : kSoundFilter.extensions) {
    if (iequals_ascii(ext, known)) return true;
  }
  return false;
}

void register_system_commands(CommandTable& table, AppServices& services) {
  table.add("platform", Runs::Sync,
            [](const Caller&, const Json&) -> Result<Reply> { return Reply{Json("linux")}; });
  table.add("is_dev_build", Runs::Sync, [&services](const Caller&, const Json&) -> Result<Reply> {
    return Reply{Json(services.dev_build)};
  });
  table.add("system_beep", Runs::Sync, [](const Caller& caller, const Json&) -> Result<Reply> {
    return Reply{Json(caller.windows != nullptr && caller.windows->beep())};
  });
  table.add("read_sound", Runs::Sync, [](const Caller&, const Json& args) -> Result<Reply> {
    VELDRANE_TRY(path, ArgReader("read_sound", args).string("path"));
    if (!has_sound_extension(path)) return make_error("not a sound file: " + path);
    VELDRANE_TRY(bytes, read_whole_file(path));
    return Reply{std::move(bytes)};
  });
  table.add("pick_sound", Runs::Async, [](const Caller& caller, const Json&) -> Result<Reply> {
    if (!caller.windows) return make_error(std::string(kNeedsDisplay));
    VELDRANE_TRY(chosen, caller.windows->open_file(caller.window_label, kSoundFilter));
    // A cancelled dialog gives a null reply, not an error.
    if (!chosen) return Reply{Json(nullptr)};
    return Reply{Json(chosen->string())};
  });
}

}  // namespace veldrane
