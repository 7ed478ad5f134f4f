/*
 * Tests the updater. It covers reading a manifest into an offered update, expanding and checking
 * the endpoint URL, fetching and verifying a package from a local HTTPS server, and installing a
 * release tarball. UpdateOverHttps builds a fresh scratch folder, a self-signed server and a
 * minisign key pair for each test. offer() signs a package and publishes a manifest pointing at
 * it; fetch_update then finds the update, and download_verified checks the package bytes against
 * the signature. The install tests build release folders and tarballs by shell and require that
 * both success and failure leave one entry beside the installation.
 */
#include "app/updater.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/updates/test_support.h"

namespace veldrane {
namespace {

using test::bytes_of;
using test::read_text;
using test::run;
using test::ScratchDir;
using test::write_text;

// Only the running version is set; every other field keeps its default.
UpdaterConfig config_at(std::string version) {
  UpdaterConfig config;
  config.current_version = std::move(version);
  return config;
}

TEST(UpdateManifest, OffersOnlyANewerVersion) {
  const Json entry = {{"url", "https://example.invalid/p.tar.gz"}, {"signature", "sig"}};
  struct Case {
    const char* name;
    Json manifest;
    const char* running;
    std::optional<std::string> offered;
  };
  // Manifests come in two shapes: a map of platforms under "platforms", or url and signature at
  // the top level. An update is offered only when the manifest version ranks above the running
  // one. So 0.2.0 beats 0.2.0-rc.2, while 0.1.12+1 equals 0.1.12 and is not offered.
  const Case cases[] = {
      {"same version", Json{{"version", "0.1.12"}, {"platforms", {{"linux-x86_64", entry}}}},
       "0.1.12", std::nullopt},
      {"older version", Json{{"version", "0.1.11"}, {"platforms", {{"linux-x86_64", entry}}}},
       "0.1.12", std::nullopt},
      {"newer patch", Json{{"version", "0.1.13"}, {"platforms", {{"linux-x86_64", entry}}}},
       "0.1.12", "0.1.13"},
      {"release after its pre-release",
       Json{{"version", "0.2.0"}, {"url", "https://x/p"}, {"signature", "s"}}, "0.2.0-rc.2",
       "0.2.0"},
      {"pre-release of a newer version",
       Json{{"version", "0.2.0-beta.1"}, {"url", "https://x/p"}, {"signature", "s"}}, "0.1.12",
       "0.2.0-beta.1"},
      {"build part alone is not newer",
       Json{{"version", "0.1.12+1"}, {"url", "https://x/p"}, {"signature", "s"}}, "0.1.12",
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = read_manifest(c.manifest, config_at(c.running));
    ASSERT_TRUE(found.ok()) << c.name << ": " << found.error().message;
    // Success with no value means no update, so a value must be present exactly when a version is
    // expected.
    ASSERT_EQ(found->has_value(), c.offered.has_value()) << c.name;
    if (c.offered) EXPECT_EQ((*found)->version, *c.offered) << c.name;
  }
}

TEST(UpdateManifest, TakesThisPlatformsEntryAndNotes) {
  Json manifest = {{"version", "1.0.0"},
                   {"notes", "Mapa novo"},
                   {"platforms",
                    {{"windows-x86_64", {{"url", "https://x/win.exe"}, {"signature", "w"}}},
                     {"linux-x86_64", {{"url", "https://x/linux.tar.gz"}, {"signature", "l"}}}}}};
  // The linux-x86_64 entry is picked from among the platforms, while notes come from the top level
  // of the manifest.
  auto found = read_manifest(manifest, config_at("0.1.12"));
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_EQ((*found)->url, "https://x/linux.tar.gz");
  EXPECT_EQ((*found)->signature, "l");
  EXPECT_EQ((*found)->notes, "Mapa novo");
}

TEST(UpdateManifest, MalformedManifestsFailWithTheirReason) {
  struct Case {
    const char* name;
    Json manifest;
    const char* error;
  };
  // Messages are compared whole, so any change to the error wording breaks these cases.
  const Case cases[] = {
      {"no url", Json{{"version", "9.0.0"}, {"signature", "s"}},
       "the `url` field was not set on the updater response"},
      {"no signature", Json{{"version", "9.0.0"}, {"url", "https://x/p"}},
       "the `signature` field was not set on the updater response"},
      {"platform entry without signature",
       Json{{"version", "9.0.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://x/p"}}}}}},
       "the `signature` field was not set on the updater response"},
      {"no entry for this platform",
       Json{{"version", "9.0.0"},
            {"platforms", {{"windows-x86_64", {{"url", "u"}, {"signature", "s"}}}}}},
       "the update manifest has no package for linux-x86_64"},
      {"no version", Json{{"url", "https://x/p"}, {"signature", "s"}},
       "the `version` field was not set on the updater response"},
      {"version not semantic", Json{{"version", "v2"}, {"url", "https://x/p"}, {"signature", "s"}},
       "the update manifest's version is not a semantic version: v2"},
      {"not an object", Json::array(), "the update manifest is not a JSON object"},
  };
  for (const auto& c : cases) {
    auto found = read_manifest(c.manifest, config_at("0.1.12"));
    ASSERT_FALSE(found.ok()) << c.name;
    EXPECT_EQ(found.error().message, c.error) << c.name;
  }
}

TEST(UpdateEndpoint, FillsPlaceholdersAndRefusesPlainHttp) {
  UpdaterConfig config = config_at("0.1.12");
  // Each {{...}} placeholder is filled from the target, architecture and bundle type, plus the
  // configured running version.
  config.endpoint = "https://h/{{target}}/{{arch}}/{{current_version}}.{{bundle_type}}";
  EXPECT_EQ(expand_endpoint(config), "https://h/linux/x86_64/0.1.12.tar.gz");
  config.endpoint = "http://127.0.0.1:1/latest.json";
  // The expected error is the scheme message rather than a connection failure on port 1, so the
  // https check must come first.
  auto found = fetch_update(config);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().message,
            "the update endpoint URL must use https: http://127.0.0.1:1/latest.json");
}

// A local HTTPS server with a certificate made for the test and trusted only through the
// configuration's extra trust anchor.
class HttpsServer {
 public:
  explicit HttpsServer(const std::filesystem::path& dir) : root(dir / "www") {
    std::filesystem::create_directories(root);
    cert = dir / "cert.pem";
    auto key = dir / "key.pem";
    EXPECT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
                  "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                  key.string() + " -out " + cert.string()),
              0);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    // The child sends its stdout into the pipe and runs the server script; if exec fails it exits
    // with 127.
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execlp("python3", "python3", UPDATE_TEST_SERVER, "--dir", root.c_str(), "--cert",
               cert.c_str(), "--key", key.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent closed its write end, so the loop stops at the first newline or at EOF if the
    // child died. An empty port then fails the fixture's SetUp.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port = line;
  }
  // Stops and reaps the server process so it does not outlive the test.
  ~HttpsServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url(const std::string& path, const char* host = "127.0.0.1") const {
    return "https://" + std::string(host) + ":" + port + "/" + path;
  }

  std::filesystem::path root;
  std::filesystem::path cert;
  std::string port;

 private:
  pid_t pid_ = -1;
};

class UpdateOverHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked first, because a server that failed to start shows only as an empty port.
    ASSERT_FALSE(server.port.empty()) << "the test HTTPS server did not start";
    ASSERT_EQ(run("minisign -G -W -p " + (dir.path / "k.pub").string() + " -s " +
                  (dir.path / "k.key").string()),
              0);
    config = config_at("0.1.12");
    // The test certificate is given as the extra trust anchor, and the public key is the .pub file
    // text as minisign wrote it.
    config.ca_file = server.cert.string();
    config.public_key = read_text(dir.path / "k.pub");
  }

  void offer(const std::string& version, const std::string& package) {
    write_text(server.root / "package.tar.gz", package);
    // Without -x, minisign writes the signature beside the file as package.tar.gz.minisig, which
    // is read next.
    ASSERT_EQ(run("minisign -S -s " + (dir.path / "k.key").string() + " -m " +
                  (server.root / "package.tar.gz").string()),
              0);
    signature = read_text(server.root / "package.tar.gz.minisig");
    // The manifest carries the .minisig file text itself, one of the forms verify_minisign
    // accepts.
    Json manifest = {
        {"version", version},
        {"notes", "notes"},
        {"platforms",
         {{"linux-x86_64", {{"url", server.url("package.tar.gz")}, {"signature", signature}}}}}};
    write_text(server.root / "latest.json", manifest.dump());
    config.endpoint = server.url("latest.json");
  }

  ScratchDir dir;
  // Declared after dir, so the server starts inside an existing scratch folder. By reverse
  // destruction order, it is also stopped before that folder is removed.
  HttpsServer server{dir.path};
  UpdaterConfig config;
  std::string signature;
};

TEST_F(UpdateOverHttps, ChecksDownloadsAndVerifies) {
  offer("0.2.0", "the package");
  auto found = fetch_update(config);
  ASSERT_TRUE(found.ok()) << found.error().message;
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "0.2.0");
  auto package = download_verified(**found, config);
  ASSERT_TRUE(package.ok()) << package.error().message;
  EXPECT_EQ(*package, bytes_of("the package"));
}

TEST_F(UpdateOverHttps, RefusesWhatCannotBeTrusted) {
  offer("0.2.0", "the package");
  auto found = fetch_update(config);
  ASSERT_TRUE(found.ok() && found->has_value());
  // A copy, so the later cases reuse the URL and signature from the manifest fetched here.
  FoundUpdate update = **found;

  // The package changes on the server after it was signed.
  write_text(server.root / "package.tar.gz", "the package, altered");
  // The signature in update still belongs to the original bytes.
  auto tampered = download_verified(update, config);
  ASSERT_FALSE(tampered.ok());
  EXPECT_EQ(tampered.error().message, "Signature verification failed");

  FoundUpdate missing = update;
  // Keeps the valid signature but points at a file the server does not have.
  missing.url = server.url("gone.tar.gz");
  auto absent = download_verified(missing, config);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().message, "Download request failed with status: 404");

  // Without the test's trust anchor the self-signed server is not trusted.
  UpdaterConfig untrusted = config;
  untrusted.ca_file.clear();
  EXPECT_FALSE(fetch_update(untrusted).ok());

  // The certificate names localhost and 127.0.0.1 only.
  UpdaterConfig wrong_host = config;
  wrong_host.endpoint = server.url("latest.json", "127.0.0.2");
  EXPECT_FALSE(fetch_update(wrong_host).ok());

  // The earlier fetches succeeded, so this failure shows that each fetch_update reads the manifest
  // anew.
  write_text(server.root / "latest.json", "{not json");
  auto bad = fetch_update(config);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "the update manifest is not valid JSON");
}

// A release folder as the packaging script lays it out.
void make_release(const std::filesystem::path& root, const std::string& version) {
  // Lays out VERSION, an install script and bin/veldrane, a script that echoes the version.
  std::filesystem::create_directories(root / "bin");
  write_text(root / "VERSION", version + "\n");
  write_text(root / "install", "#!/bin/sh\n");
  write_text(root / "bin" / "veldrane", "#!/bin/sh\necho " + version + "\n");
}

Bytes tarball_of(const std::filesystem::path& dir, const std::string& folder) {
  auto archive = dir / (folder + ".tar.gz");
  // -C makes the folder name the archive's top entry. The archive is written in dir itself, not in
  // the folder that holds an installation.
  EXPECT_EQ(run("tar -czf " + archive.string() + " -C " + dir.string() + " " + folder), 0);
  auto text = read_text(archive);
  return Bytes(text.begin(), text.end());
}

TEST(InstallRelease, SwapsTheNewReleaseInAndLeavesNothingBehind) {
  ScratchDir dir;
  auto installed = dir.path / "prefix" / "lib" / "veldrane-client";
  make_release(installed, "0.1.12");
  make_release(dir.path / "veldrane-0.2.0-linux-x86_64", "0.2.0");
  auto package = tarball_of(dir.path, "veldrane-0.2.0-linux-x86_64");

  // Expected to resolve to the folder holding bin, since the new VERSION is read from there
  // afterwards.
  auto root = installed_release_root(installed / "bin" / "veldrane");
  ASSERT_TRUE(root.ok()) << root.error().message;
  auto done = install_release(package, *root);
  ASSERT_TRUE(done.ok()) << done.error().message;
  EXPECT_EQ(read_text(installed / "VERSION"), "0.2.0\n");
  // Only veldrane-client may remain in its parent, so any staging folder or kept previous release
  // would raise the count.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(installed.parent_path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "staging or previous release left beside the installation";
}

TEST(InstallRelease, AFailedInstallLeavesTheInstallationUntouched) {
  ScratchDir dir;
  auto installed = dir.path / "lib" / "veldrane-client";
  make_release(installed, "0.1.12");
  std::filesystem::create_directories(dir.path / "not-a-release");
  write_text(dir.path / "not-a-release" / "README", "hello");
  struct Case {
    const char* name;
    Bytes package;
  };
  // A file that is not an archive, and an archive whose only folder has just a README; both must
  // be refused.
  const Case cases[] = {
      {"not a tarball", bytes_of("garbage")},
      {"a tarball without a release", tarball_of(dir.path, "not-a-release")},
  };
  for (const auto& c : cases) {
    // Installs straight to the installed folder, without going through installed_release_root.
    auto done = install_release(c.package, installed);
    EXPECT_FALSE(done.ok()) << c.name;
    EXPECT_EQ(read_text(installed / "VERSION"), "0.1.12\n") << c.name;
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(installed.parent_path())) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, 1) << c.name;
  }
  // A binary under build/shells does not sit in an installed release layout, so no release root is
  // found for it.
  EXPECT_FALSE(installed_release_root(dir.path / "build" / "shells" / "veldrane").ok());
}

}  // namespace
}  // namespace veldrane
