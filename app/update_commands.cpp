/*
 * Registers the two update commands, which share one PendingUpdate slot and one configuration
 * taken from the build. check_update asks the server and stores its answer in the slot, replacing
 * any earlier answer. install_update takes the answer out, so each install needs a check first and
 * a found update is tried at most once. A successful install replaces the running process with the
 * new release's executable, keeping the same arguments.
 */
#include "app/update_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/updater.h"

namespace veldrane {

namespace {

// cmdline holds each argument followed by a NUL byte, so "a\0b\0" splits into {"a", "b"}. The loop
// stops at the end, so the final NUL adds no empty argument.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// Replaces this process with the executable of the same name in the new release. Only
// returns on failure.
Error restart_from(const std::filesystem::path& root, const std::filesystem::path& name) {
  auto program = root / "bin" / name;
  auto args = own_arguments();
  // If cmdline could not be read, argv[0] falls back to the program path.
  if (args.empty()) args.push_back(program.string());
  std::vector<char*> argv;
  // argv points into args, which stays alive through the execv call.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  // execv returns only on failure, with errno set.
  return make_error("the new release is installed but could not be started: " +
                    std::string(std::strerror(errno)));
}

}  // namespace

void register_update_commands(CommandTable& table, AppServices&) {
  auto pending = std::make_shared<PendingUpdate>();
  auto config = std::make_shared<const UpdaterConfig>(update_config_from_build());

  table.add("check_update", Runs::Async,
            [pending, config](const Caller&, const Json&) -> Result<Reply> {
              VELDRANE_TRY(found, fetch_update(*config));
              Json reply = nullptr;
              if (found)
                reply = Json{{"version", found->version},
                             {"notes", found->notes ? Json(*found->notes) : Json(nullptr)}};
              // A check that finds nothing clears the slot, because put also stores the empty
              // optional.
              pending->put(std::move(found));
              return Reply{std::move(reply)};
            });

  table.add("install_update", Runs::Async,
            [pending, config](const Caller&, const Json&) -> Result<Reply> {
              // take empties the slot before any step can fail, so after a failed install a new
              // check_update is needed.
              auto update = pending->take();
              if (!update) return make_error("no update to install");
              // Read before the swap: afterwards the kernel names the old file "(deleted)".
              std::error_code ec;
              auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
              if (ec) return make_error("could not find the running executable: " + ec.message());
              // The release root is two levels above the executable: root/bin/veldrane gives root.
              VELDRANE_TRY(root, installed_release_root(self));
              VELDRANE_TRY(package, download_verified(*update, *config));
              VELDRANE_TRY(installed, install_release(package, root));
              // On success execv does not return; this Error reaches the page only if the new
              // executable could not be started.
              return restart_from(installed, self.filename());
            });
}

}  // namespace veldrane
