#include "app/settings_aside.h"

#include <ctime>
#include <system_error>

namespace veldrane {

namespace {

// "20261214-051200": sorts by time and is safe in every file system's names.
std::string utc_stamp(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Bounds the search for a free name; thousands of set-aside files in one second means
// something else is wrong.
constexpr int kMaxNameAttempts = 1000;

}  // namespace

Result<std::optional<std::string>> set_aside_data_file(const std::filesystem::path& data_dir,
                                                       std::string_view stem,
                                                       std::chrono::system_clock::time_point now) {
  namespace fs = std::filesystem;
  const fs::path source = data_dir / (std::string(stem) + ".json");
  std::error_code ec;
  if (!fs::exists(source, ec)) {
    if (ec) return make_error(ec.message());
    return std::optional<std::string>{};
  }
  const std::string base = std::string(stem) + ".set-aside-" + utc_stamp(now);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    std::string name = base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".json";
    fs::path target = data_dir / name;
    if (fs::exists(target, ec) || ec) continue;
    // A hard link never replaces an existing file, unlike rename; the original is removed only
    // once its new name exists.
    fs::create_hard_link(source, target, ec);
    if (ec == std::errc::file_exists) continue;
    if (ec) {
      // File systems without hard links: rename is safe here because the target was absent a
      // moment ago and only this thread writes the data folder.
      ec.clear();
      fs::rename(source, target, ec);
      if (ec) return make_error(ec.message());
      return std::optional<std::string>{name};
    }
    fs::remove(source, ec);
    if (ec) return make_error(ec.message());
    return std::optional<std::string>{name};
  }
  return make_error("no free name to set the " + std::string(stem) + " file aside");
}

Result<std::optional<std::string>> set_aside_settings(const std::filesystem::path& data_dir,
                                                      std::chrono::system_clock::time_point now) {
  return set_aside_data_file(data_dir, "settings", now);
}

Result<std::optional<std::string>> set_aside_triggers(const std::filesystem::path& data_dir,
                                                      std::chrono::system_clock::time_point now) {
  return set_aside_data_file(data_dir, "triggers", now);
}

namespace {

Handler set_aside_handler(AppServices& services, std::string_view stem) {
  return [&services, stem](const Caller&, const Json&) -> Result<Reply> {
    auto moved = set_aside_data_file(services.data_dir, stem, std::chrono::system_clock::now());
    if (!moved) return moved.error();
    if (!moved.value()) return Reply{Json(nullptr)};
    return Reply{Json(*moved.value())};
  };
}

}  // namespace

void register_settings_aside_command(CommandTable& table, AppServices& services) {
  table.add("set_aside_settings", Runs::Sync, set_aside_handler(services, "settings"));
}

void register_triggers_aside_command(CommandTable& table, AppServices& services) {
  table.add("set_aside_triggers", Runs::Sync, set_aside_handler(services, "triggers"));
}

}  // namespace veldrane
