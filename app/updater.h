#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "app/commands.h"
#include "core/result.h"

namespace veldrane {

// Where updates come from and what they are checked against. The endpoint and key are build
// configuration; a test build may point them elsewhere (see update_config_from_build).
struct UpdaterConfig {
  std::string endpoint;         // HTTPS URL of the JSON manifest; placeholders allowed
  std::string public_key;       // minisign public key (Base64 of the key file)
  std::string current_version;  // the running version
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string ca_file;  // an extra trust anchor; empty in release builds
};

// The updater's description of a newer release, as found by a check.
struct FoundUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// The one slot that carries a found update from a check to an install. The lock is held only
// while the slot is read or replaced, never across a download.
class PendingUpdate {
 public:
  void put(std::optional<FoundUpdate> update);
  std::optional<FoundUpdate> take();

 private:
  std::mutex mutex_;
  std::optional<FoundUpdate> slot_;
};

// The configuration this executable was built with.
UpdaterConfig update_config_from_build();

// The endpoint with its placeholders ({{current_version}}, {{target}}, {{arch}},
// {{bundle_type}}) filled in.
std::string expand_endpoint(const UpdaterConfig& config);

// Reads a manifest: the offered release when it is newer than the running version, null when
// it is not, an error when the manifest is malformed.
Result<std::optional<FoundUpdate>> read_manifest(const Json& manifest, const UpdaterConfig& config);

// Fetches the manifest and reads it.
Result<std::optional<FoundUpdate>> fetch_update(const UpdaterConfig& config);

// Downloads and verifies a found update's package; the bytes are returned only when the
// signature holds.
Result<Bytes> download_verified(const FoundUpdate& update, const UpdaterConfig& config);

// The installed release the running executable belongs to, or an error when it was not
// installed from a release package (a build tree cannot replace itself).
Result<std::filesystem::path> installed_release_root(const std::filesystem::path& executable);

// Unpacks a verified package beside the installed release and swaps it in with renames. On
// any failure the installed release is left as it was. Returns the new release's root.
Result<std::filesystem::path> install_release(const Bytes& package,
                                              const std::filesystem::path& root);

}  // namespace veldrane
