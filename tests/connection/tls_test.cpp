// Encrypted connections against TLS servers started here: certificates trusted through the
// system's trust store (pointed at the test's own authority), pinned, refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/connection.h"
#include "app/connection_registry.h"
#include "tests/connection/recording_sink.h"

namespace veldrane {
namespace {

namespace fs = std::filesystem;
using testing::RecordingSink;
using namespace std::chrono_literals;

// Runs a shell command with its output and errors discarded and returns std::system's status, so
// the EXPECT_EQ checks compare with 0 for success. The parentheses make the redirection cover
// every step of an && chain.
int run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()); }

// Elliptic-curve keys: made in milliseconds, where RSA keys take seconds on a busy machine.
const std::string kNewKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 ";

// Reads a whole file into a string through stream iterators; the extra parentheses stop the first
// argument from being parsed as a function declaration.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The test's own certificate authority and the certificates it signs, plus a self-signed one.
struct Certificates {
  // Temporary directory holding every key, request, certificate and fingerprint file; the
  // constructor creates it and the destructor removes it with all its contents.
  fs::path dir;
  Certificates() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable buffer,
    // which is why it is a std::string passed through data().
    std::string pattern = (fs::temp_directory_path() / "veldrane-tls-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    auto d = dir.string();
    EXPECT_EQ(run("cd " + d + " && openssl req -x509" + kNewKey + "-nodes -days 2 -subj /CN=TestCA "
                  "-keyout ca.key -out ca.pem"), 0);
    sign("good", "DNS:localhost,IP:127.0.0.1");
    sign("wronghost", "DNS:jogo.example");
    // Two separately generated self-signed certificates with the same subject: their fingerprints
    // differ, which lets a pin for one be tried against the other.
    EXPECT_EQ(run("cd " + d + " && openssl req -x509" + kNewKey + "-nodes -days 2 -subj /CN=localhost "
                  "-addext subjectAltName=IP:127.0.0.1 -keyout self.key -out self.pem"), 0);
    EXPECT_EQ(run("cd " + d + " && openssl req -x509" + kNewKey + "-nodes -days 2 -subj /CN=localhost "
                  "-addext subjectAltName=IP:127.0.0.1 -keyout other.key -out other.pem"), 0);
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  ~Certificates() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Writes a one-line extension file with the subject alternative names, makes a key and request,
  // and has the authority sign it; -CAcreateserial creates the serial file on the first call.
  void sign(const std::string& name, const std::string& san) const {
    auto d = dir.string();
    std::ofstream(dir / (name + ".ext")) << "subjectAltName=" << san << "\n";
    EXPECT_EQ(run("cd " + d + " && openssl req" + kNewKey + "-nodes -subj /CN=" + name + " -keyout " + name +
                  ".key -out " + name + ".csr && openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key "
                  "-CAcreateserial -days 2 -extfile " + name + ".ext -out " + name + ".pem"), 0);
  }
  // Has openssl print the SHA-256 fingerprint into a side file, keeps what follows the first '='
  // and strips trailing line ends. The result is the colon-separated form matched against refusal
  // reasons and used as a pin.
  std::string fingerprint(const std::string& name) const {
    auto out = dir / (name + ".fp");
    EXPECT_EQ(run("openssl x509 -in " + (dir / (name + ".pem")).string() + " -noout -fingerprint -sha256 > " +
                  out.string()), 0);
    auto text = read(out);  // "sha256 Fingerprint=AA:BB:..."
    auto eq = text.find('=');
    text = text.substr(eq + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
};

// Runs the Python TLS test server as a child process for the life of the object; the child must
// print its listening port as the first line of its standard output.
class TlsServer {
 public:
  // An empty name starts the server without --cert and --key; extra arguments are passed on
  // unchanged.
  TlsServer(const Certificates& certs, const std::string& name, std::vector<std::string> extra = {}) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    std::vector<std::string> args = {"python3", TLS_TEST_SERVER};
    if (!name.empty()) {
      args.insert(args.end(), {"--cert", (certs.dir / (name + ".pem")).string(), "--key",
                               (certs.dir / (name + ".key")).string()});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    // In the child, standard output goes to the pipe before exec; _exit on a failed exec skips the
    // parent's destructors and exit handlers.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      // argv points into args, which stays alive until exec replaces the process image.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("python3", argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // Reading byte by byte up to the first newline blocks until the server has printed its port.
    // If the pipe closes first, atoi of the empty line gives port 0.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port = static_cast<std::uint16_t>(std::atoi(line.c_str()));
  }
  // SIGTERM followed by waitpid reaps the child, so no server outlives its test.
  ~TlsServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::uint16_t port = 0;

 private:
  pid_t pid_ = -1;
};

// Rebuilds visible text from every recorded message of kind events: text events are appended and
// break events become newlines; messages of other kinds are skipped.
std::string all_text(const RecordingSink& sink) {
  std::string text;
  for (const auto& m : sink.messages()) {
    auto json = Json::parse(m);
    if (json["kind"] != "events") continue;
    for (const auto& e : json["events"]) {
      if (e["t"] == "text") text += e["text"].get<std::string>();
      if (e["t"] == "break") text += "\n";
    }
  }
  return text;
}

// Returns the first message of kind disconnected, or nothing; tests dereference it only after
// wait_for_kind has succeeded.
std::optional<Json> disconnected(const RecordingSink& sink) {
  for (const auto& m : sink.messages()) {
    auto json = Json::parse(m);
    if (json["kind"] == "disconnected") return json;
  }
  return std::nullopt;
}

// Polls every 10 ms because text can be spread over several event messages, which a single message
// prefix, as wait_for_kind checks, cannot find. Returns false once the limit passes.
bool wait_for_text(const RecordingSink& sink, const std::string& text, std::chrono::milliseconds limit = 10s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (all_text(sink).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class TlsConnections : public ::testing::Test {
 protected:
  // setenv with overwrite set replaces any existing value, so certificates trusted on the machine
  // play no part; both the file and the directory lead to the test's authority.
  void SetUp() override {
    // The system's trust store, as OpenSSL reads it, is the test's authority alone.
    ::setenv("SSL_CERT_FILE", (certs.dir / "ca.pem").c_str(), 1);
    ::setenv("SSL_CERT_DIR", certs.dir.c_str(), 1);
  }

  // The function-local static makes the certificates once, on first use, and removes them at
  // program exit, so key generation is not repeated for each test.
  static const Certificates& shared_certs() {
    static const Certificates made;  // one set for the whole run
    return made;
  }

  ConnectionId connect(const std::shared_ptr<RecordingSink>& sink, std::uint16_t port,
                       std::optional<std::string> pin = std::nullopt, SessionConfig config = {}) {
    ConnectionRequest request;
    request.owner = "main";
    request.host = "127.0.0.1";
    request.port = port;
    request.config = config;
    request.events = sink;
    request.tls = TlsSettings{"127.0.0.1", std::move(pin)};
    return start_connection(std::move(request));
  }

  const Certificates& certs = shared_certs();
};

TEST_F(TlsConnections, TrustedCertificateCarriesTheGameBothWays) {
  TlsServer server(certs, "good");
  auto sink = std::make_shared<RecordingSink>();
  auto id = connect(sink, server.port);
  ASSERT_TRUE(wait_for_text(*sink, "Bem-vindo ao jogo seguro")) << all_text(*sink);
  auto sender = find_connection(id);
  ASSERT_TRUE(sender.ok());
  sender->send(SendLine{"olhar"});
  ASSERT_TRUE(wait_for_text(*sink, "ouvi: olhar")) << all_text(*sink);
  sender->send(Disconnect{});
  ASSERT_TRUE(sink->wait_for_kind("disconnected"));
  // A disconnect that was asked for carries a null reason, unlike the refusals below, whose reason
  // is a string.
  EXPECT_EQ((*disconnected(*sink))["reason"], nullptr);
}

TEST_F(TlsConnections, MccpWorksInsideTls) {
  TlsServer server(certs, "good", {"--mccp"});
  auto sink = std::make_shared<RecordingSink>();
  auto id = connect(sink, server.port);
  ASSERT_TRUE(wait_for_text(*sink, "Texto comprimido dentro do TLS")) << all_text(*sink);
  std::string all;
  for (const auto& m : sink->messages()) all += m;
  // Searching the concatenated raw messages finds the compressed flag in whichever message carries
  // it.
  EXPECT_NE(all.find("\"compressed\":true"), std::string::npos);
  find_connection(id)->send(Disconnect{});
  ASSERT_TRUE(sink->wait_for_kind("disconnected"));
}

TEST_F(TlsConnections, RefusedCertificatesSayWhyAndShowTheFingerprint) {
  struct Case {
    const char* name;
    const char* served;
    std::optional<std::string> pin;
    std::string expected;
  };
  // Each case serves a certificate that must be refused for its own reason; the third pins the
  // fingerprint of self while other is served.
  const Case cases[] = {
      {"self-signed, not trusted", "self", std::nullopt, "the game's certificate is not trusted (self-signed certificate)"},
      {"issued for another name", "wronghost", std::nullopt, "issued for another name than 127.0.0.1"},
      {"another certificate than the pinned one", "other", certs.fingerprint("self"),
       "is not the one trusted for this world"},
  };
  for (const auto& c : cases) {
    TlsServer server(certs, c.served);
    auto sink = std::make_shared<RecordingSink>();
    connect(sink, server.port, c.pin);
    ASSERT_TRUE(sink->wait_for_kind("disconnected", 10s)) << c.name;
    auto reason = (*disconnected(*sink))["reason"];
    ASSERT_TRUE(reason.is_string()) << c.name;
    EXPECT_NE(reason.get<std::string>().find(c.expected), std::string::npos) << c.name << ": " << reason;
    // The reason must name the fingerprint of the certificate actually served, not of the pinned
    // one.
    EXPECT_NE(reason.get<std::string>().find(certs.fingerprint(c.served)), std::string::npos)
        << c.name << ": the reason shows the served certificate's fingerprint: " << reason;
    // No connected message may appear, so the refusal comes before the connection is reported as
    // up.
    for (const auto& m : sink->messages()) EXPECT_EQ(m.find("\"kind\":\"connected\""), std::string::npos) << c.name;
  }
}

TEST_F(TlsConnections, PinnedCertificateIsAcceptedInAnyWrittenForm) {
  TlsServer server(certs, "self");
  auto fp = certs.fingerprint("self");
  std::string lower_bare;
  // Builds the bare lower-case form, AA:BB:... becoming aabb...; normalise_fingerprint must turn
  // that into a pin the connection accepts.
  for (char c : fp)
    if (c != ':') lower_bare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Each written form needs a fresh connection; the self-signed certificate is accepted only
  // through the pin.
  for (const auto& pin : {fp, *normalise_fingerprint(lower_bare)}) {
    auto sink = std::make_shared<RecordingSink>();
    auto id = connect(sink, server.port, pin);
    ASSERT_TRUE(wait_for_text(*sink, "Bem-vindo ao jogo seguro")) << pin << " " << sink->messages().back();
    find_connection(id)->send(Disconnect{});
    ASSERT_TRUE(sink->wait_for_kind("disconnected"));
  }
  // Too short is rejected, and so are 64 characters, the length of a SHA-256 digest in hex, that
  // are not hex digits.
  EXPECT_FALSE(normalise_fingerprint("AB:CD"));
  EXPECT_FALSE(normalise_fingerprint(std::string(64, 'G')));
}

TEST_F(TlsConnections, DisconnectDuringTheHandshakeEndsAtOnce) {
  // No certificate arguments are given; --stall keeps the server from completing the handshake.
  TlsServer server(certs, "", {"--stall"});
  auto sink = std::make_shared<RecordingSink>();
  auto id = connect(sink, server.port);
  std::this_thread::sleep_for(200ms);  // the TCP connection is up, the handshake waits
  auto sender = find_connection(id);
  ASSERT_TRUE(sender.ok());
  auto asked = std::chrono::steady_clock::now();
  sender->send(Disconnect{});
  ASSERT_TRUE(sink->wait_for_kind("disconnected", 5s));
  // The disconnect must end well inside the 5 s wait, so the stalled handshake is abandoned rather
  // than waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  EXPECT_EQ((*disconnected(*sink))["reason"], nullptr);
}

}  // namespace
}  // namespace veldrane
