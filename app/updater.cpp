/*
 * Finds, downloads, verifies and installs client releases. fetch_update fills the endpoint's
 * placeholders, fetches the manifest and builds a FoundUpdate only when the offered version is
 * newer than the running one. download_verified fetches that package and checks its minisign
 * signature against the configured key. install_release unpacks the package with tar beside the
 * installed release and swaps the two folders by renaming. All network access goes through
 * https_get, which caps the body size and accepts only HTTPS.
 */
#include "app/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "app/minisign.h"
#include "app/semver.h"

extern char** environ;

namespace veldrane {

namespace {

// A manifest is a few hundred bytes; a package is a release tarball. Anything larger is not
// what the server should send, and is refused before it fills memory.
constexpr size_t kMaxManifestBytes = 1 << 20;
// 512 MiB; the message in https_get turns it back into 512 with limit >> 20.
constexpr size_t kMaxPackageBytes = size_t{512} << 20;
constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than this for this long is given up.
constexpr long kLowSpeedBytes = 1024;
constexpr long kLowSpeedSeconds = 60;

constexpr std::string_view kNotHttps = "must use https";

struct CurlEasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// curl_global_init runs once per process, on first use, and its result is kept for every later
// call.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The body as write_body collects it; too_large lets the caller tell a size refusal from a network
// error.
struct Download {
  Bytes bytes;
  size_t limit;
  bool too_large = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  size_t n = size * count;
  // The test uses the size the body would reach, so a body of exactly limit bytes is still
  // accepted.
  if (download->bytes.size() + n > download->limit) {
    download->too_large = true;
    return 0;  // aborts the transfer
  }
  download->bytes.insert(download->bytes.end(), data, data + n);
  return n;
}

// Only the all-lower and all-upper forms of the scheme pass, and the length test requires at least
// one character after it.
bool is_https(std::string_view url) {
  return url.size() > 8 && (url.substr(0, 8) == "https://" || url.substr(0, 8) == "HTTPS://");
}

struct HttpResponse {
  long status = 0;
  Bytes body;
};

// An HTTPS GET with the peer's certificate and host name verified; plain HTTP is refused,
// on the first request and on every redirect.
Result<HttpResponse> https_get(const std::string& url, const std::string& ca_file, size_t limit,
                               std::string_view what) {
  // Checked before curl starts; the protocol options below enforce the same rule inside curl, on
  // redirects too.
  if (!is_https(url))
    return make_error(std::string("the update ") + std::string(what) + " URL " +
                      std::string(kNotHttps) + ": " + url);
  if (!curl_ready()) return make_error("the download library could not start");
  std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
  if (!curl) return make_error("the download library could not start");
  Download download{{}, limit};
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // With 2, curl checks that the certificate's name matches the host.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  // An empty ca_file keeps curl's default trust store.
  if (!ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  // Stops curl from using signals for its timeouts, which matters when transfers run off the main
  // thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Veldrane Client updater");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  CURLcode code = curl_easy_perform(c);
  // too_large is tested before the curl code, because the aborted write also makes
  // curl_easy_perform fail.
  if (download.too_large)
    return make_error("the update " + std::string(what) + " is larger than " +
                      std::to_string(limit >> 20) + " MiB");
  if (code != CURLE_OK)
    return make_error("could not fetch the update " + std::string(what) + ": " +
                      (error[0] ? std::string(error) : std::string(curl_easy_strerror(code))));
  // Any HTTP status is returned here; callers check the status themselves.
  HttpResponse response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(download.bytes);
  return response;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// A missing key and a value of another type both give null, so callers treat either as unset.
const Json* string_field(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

std::string process_id_suffix() {
  return std::to_string(::getpid());
}

Status run_tar_extract(const std::filesystem::path& archive, const std::filesystem::path& into) {
  // No shell: the arguments go to tar as they are.
  std::string a = archive.string();
  std::string d = into.string();
  const char* argv[] = {"tar",    "--extract", "--gzip",      "--no-same-owner",
                        "--file", a.c_str(),   "--directory", d.c_str(),
                        nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for tar and passes this process's environment; it returns an error
  // number instead of setting errno.
  int rc = posix_spawnp(&pid, "tar", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) return make_error(std::string("could not run tar: ") + std::strerror(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return make_error("could not wait for tar");
  }
  // A tar killed by a signal, or one exiting with a non-zero status, counts as failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return make_error("the update package could not be unpacked");
  return {};
}

// The same test accepts both the installed tree and an unpacked package: VERSION and bin/veldrane
// must be regular files.
bool looks_like_release(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / "VERSION", ec) &&
         std::filesystem::is_regular_file(dir / "bin" / "veldrane", ec);
}

}  // namespace

void PendingUpdate::put(std::optional<FoundUpdate> update) {
  std::lock_guard lock(mutex_);
  slot_ = std::move(update);
}

// Moving out of an optional leaves it engaged with a moved-from value, so reset is what actually
// empties the slot.
std::optional<FoundUpdate> PendingUpdate::take() {
  std::lock_guard lock(mutex_);
  auto update = std::move(slot_);
  slot_.reset();
  return update;
}

UpdaterConfig update_config_from_build() {
  UpdaterConfig config;
  config.endpoint = VELDRANE_UPDATE_ENDPOINT;
  config.public_key = VELDRANE_UPDATE_PUBLIC_KEY;
  config.current_version = VELDRANE_VERSION;
#if VELDRANE_UPDATE_TEST_SEAM
  // Test builds only: a release build has no way to be pointed at another server or key.
  if (const char* v = std::getenv("VELDRANE_TEST_UPDATE_ENDPOINT")) config.endpoint = v;
  if (const char* v = std::getenv("VELDRANE_TEST_UPDATE_PUBLIC_KEY")) config.public_key = v;
  if (const char* v = std::getenv("VELDRANE_TEST_UPDATE_CA_FILE")) config.ca_file = v;
  if (const char* v = std::getenv("VELDRANE_TEST_UPDATE_VERSION")) config.current_version = v;
#endif
  return config;
}

std::string expand_endpoint(const UpdaterConfig& config) {
  std::string url = config.endpoint;
  replace_all(url, "{{current_version}}", config.current_version);
  replace_all(url, "{{target}}", config.target);
  replace_all(url, "{{arch}}", config.arch);
  replace_all(url, "{{bundle_type}}", "tar.gz");
  return url;
}

// Url and signature sit either at the top level or, when platforms is present and not null, under
// the key target-arch. Every required field is checked before the versions are compared, so a
// malformed manifest is an error even when it offers no newer version.
Result<std::optional<FoundUpdate>> read_manifest(const Json& manifest,
                                                 const UpdaterConfig& config) {
  if (!manifest.is_object()) return make_error("the update manifest is not a JSON object");
  const Json* version_text = string_field(manifest, "version");
  if (!version_text) return make_error("the `version` field was not set on the updater response");
  auto offered = parse_semver(version_text->get<std::string>());
  if (!offered)
    return make_error("the update manifest's version is not a semantic version: " +
                      version_text->get<std::string>());
  auto current = parse_semver(config.current_version);
  if (!current)
    return make_error("the running version is not a semantic version: " + config.current_version);

  const Json* entry = &manifest;
  if (auto platforms = manifest.find("platforms");
      platforms != manifest.end() && !platforms->is_null()) {
    const std::string key = config.target + "-" + config.arch;
    if (!platforms->is_object() || !platforms->contains(key) || !(*platforms)[key].is_object())
      return make_error("the update manifest has no package for " + key);
    entry = &(*platforms)[key];
  }
  const Json* url = string_field(*entry, "url");
  if (!url) return make_error("the `url` field was not set on the updater response");
  const Json* signature = string_field(*entry, "signature");
  if (!signature) return make_error("the `signature` field was not set on the updater response");

  // An equal or older version means there is no update: an empty result, not an error.
  if (compare_semver(*offered, *current) <= 0) return std::optional<FoundUpdate>{};
  FoundUpdate found;
  found.version = version_text->get<std::string>();
  // notes are read from the top level even when url and signature come from a platform entry.
  if (const Json* notes = string_field(manifest, "notes")) found.notes = notes->get<std::string>();
  found.url = url->get<std::string>();
  found.signature = signature->get<std::string>();
  return std::optional<FoundUpdate>{std::move(found)};
}

Result<std::optional<FoundUpdate>> fetch_update(const UpdaterConfig& config) {
  VELDRANE_TRY(response,
               https_get(expand_endpoint(config), config.ca_file, kMaxManifestBytes, "endpoint"));
  if (response.status < 200 || response.status >= 300)
    return make_error("the update server answered with status " + std::to_string(response.status));
  // Parsed without exceptions; an invalid body gives a discarded value instead.
  Json manifest = Json::parse(response.body.begin(), response.body.end(), nullptr, false);
  if (manifest.is_discarded()) return make_error("the update manifest is not valid JSON");
  return read_manifest(manifest, config);
}

Result<Bytes> download_verified(const FoundUpdate& update, const UpdaterConfig& config) {
  // The key is parsed before downloading, so a bad key fails before up to 512 MiB is fetched.
  VELDRANE_TRY(key, parse_minisign_public_key(config.public_key));
  VELDRANE_TRY(response, https_get(update.url, config.ca_file, kMaxPackageBytes, "package"));
  if (response.status < 200 || response.status >= 300)
    return make_error("Download request failed with status: " + std::to_string(response.status));
  // The bytes are returned only after the signature over exactly these bytes has been verified.
  VELDRANE_TRY(verified, verify_minisign(key, response.body, update.signature));
  (void)verified;
  return std::move(response.body);
}

Result<std::filesystem::path> installed_release_root(const std::filesystem::path& executable) {
  auto root = executable.parent_path().parent_path();
  // Requires root/bin/veldrane and VERSION, plus an install entry; any other layout cannot replace
  // itself.
  if (!looks_like_release(root) || !std::filesystem::exists(root / "install"))
    return make_error(
        "this copy of the client was not installed from a release package, so it cannot replace "
        "itself");
  return root;
}

Result<std::filesystem::path> install_release(const Bytes& package,
                                              const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path parent = root.parent_path();
  const std::string stem = root.filename().string();
  // Staging, the archive and the old tree all sit in root's parent folder, so the renames below
  // stay within one file system; the leading dot hides them from plain listings.
  const fs::path staging = parent / ("." + stem + ".incoming-" + process_id_suffix());
  const fs::path archive = parent / ("." + stem + ".incoming-" + process_id_suffix() + ".tar.gz");
  const fs::path previous = parent / ("." + stem + ".previous-" + process_id_suffix());
  // Removes staging and the archive, but not previous.
  auto clean_up = [&] {
    fs::remove_all(staging, ec);
    fs::remove(archive, ec);
  };
  // A leftover folder with this name is removed first, because create_directory returns false when
  // the folder already exists.
  fs::remove_all(staging, ec);
  if (!fs::create_directory(staging, ec))
    return make_error("could not prepare the update beside " + root.string() + ": " + ec.message());
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(package.data()),
              static_cast<std::streamsize>(package.size()));
    // The stream keeps any error from write, so flush reports a failure from either step.
    if (!out.flush()) {
      clean_up();
      return make_error("could not write the update package beside " + root.string());
    }
  }
  if (auto unpacked = run_tar_extract(archive, staging); !unpacked) {
    clean_up();
    return unpacked.error();
  }
  // A package holds one folder, the release.
  fs::path unpacked_root;
  int folders = 0;
  // Plain files at the top of the package are ignored; only folders are counted.
  for (const auto& entry : fs::directory_iterator(staging, ec)) {
    if (entry.is_directory()) {
      unpacked_root = entry.path();
      ++folders;
    }
  }
  // No folder, several folders, or one without VERSION and bin/veldrane is refused before the
  // installed release is touched.
  if (folders != 1 || !looks_like_release(unpacked_root)) {
    clean_up();
    return make_error("the update package does not hold a client release");
  }
  fs::remove_all(previous, ec);
  // From here the installed tree moves; each failure below either leaves it in place or puts it
  // back.
  fs::rename(root, previous, ec);
  if (ec) {
    clean_up();
    return make_error("could not move the installed release aside: " + ec.message());
  }
  fs::rename(unpacked_root, root, ec);
  if (ec) {
    std::error_code undo;
    // Any error from the undo is not reported; the message describes the first failure.
    fs::rename(previous, root, undo);
    clean_up();
    return make_error("could not put the new release in place: " + ec.message());
  }
  clean_up();
  // The running executable keeps its open file; the old tree can go now.
  fs::remove_all(previous, ec);
  // The returned path equals the input root, which now holds the new release.
  return root;
}

}  // namespace veldrane
