#include "app/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace veldrane {

namespace {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // A service started without HOME still has a password-database entry.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

}  // namespace

Result<std::filesystem::path> resolve_data_dir() {
  std::filesystem::path base;
  // The base directory rules ignore a relative XDG_DATA_HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    auto home = home_dir();
    if (home.empty()) return make_error("no home directory to keep the data folder in");
    base = home / ".local" / "share";
  }
  return base / std::string(kApplicationId);
}

Status create_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return make_error(ec.message());
  return {};
}

}  // namespace veldrane
