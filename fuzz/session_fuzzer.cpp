// Feeds arbitrary server bytes to a Session in arbitrary chunks, with a configuration, typed
// lines and runtime switches all derived from the input. Any crash, sanitizer report or
// exception escaping the engine is a finding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/output_event.h"
#include "core/session.h"

namespace {

using veldrane::Charset;
using veldrane::LoginCredentials;
using veldrane::Session;
using veldrane::SessionConfig;

// Reads bytes off the front of the input for the fuzzer's own decisions.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
  std::span<const std::uint8_t> take(std::size_t n) {
    n = std::min(n, size_ - pos_);
    auto s = std::span<const std::uint8_t>(data_ + pos_, n);
    pos_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

SessionConfig config_from(std::uint8_t a, std::uint8_t b) {
  SessionConfig c;
  c.charset = static_cast<Charset>(a % 3);
  c.allow_mccp = a & 0x04;
  c.allow_gmcp = a & 0x08;
  c.local_echo = a & 0x10;
  c.comm_in_main = a & 0x20;
  switch (b % 4) {
    case 0:
      break;  // the default pattern
    case 1:
      c.password_prompt.reset();
      break;
    case 2:
      c.password_prompt = "";
      break;
    case 3:
      c.password_prompt = "(a+)+$";  // backtracking-heavy on purpose
      break;
  }
  return c;
}

void consume(std::string& sink, const std::vector<veldrane::OutputEvent>& events) {
  sink = veldrane::to_json(events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const std::uint8_t a = in.byte(), b = in.byte();
  std::optional<LoginCredentials> credentials;
  if (b & 0x04)
    credentials =
        LoginCredentials{"bob", (b & 0x08) ? std::optional<std::string>("pw\xff") : std::nullopt};
  Session session(config_from(a, b), credentials);
  std::string json;
  while (!in.empty()) {
    const std::uint8_t op = in.byte();
    switch (op >> 5) {
      case 0: {
        // A typed line of arbitrary bytes, with a 255 and a euro sign for the encoders.
        const auto text = in.take(op & 7);
        std::string line(reinterpret_cast<const char*>(text.data()), text.size());
        consume(json, session.send_line(line + "\xc3\xbf\xe2\x82\xac"));
        break;
      }
      case 1:
        consume(json, session.set_comm_in_main(op & 1));
        break;
      case 2:
        consume(json, session.set_allow_gmcp(op & 1));
        break;
      case 3:
        consume(json, session.reconfigure(config_from(op, in.byte()), credentials));
        break;
      default: {
        // A read of 1 to 256 bytes (or up to 8 KiB when the high bits say so).
        const std::size_t n =
            (op & 0x10) ? (std::size_t(in.byte()) << 5) + 1 : (op & 0x0F) * 16 + 1;
        session.receive(in.take(n), [&json](std::vector<veldrane::OutputEvent>&& batch) {
          consume(json, batch);
        });
        break;
      }
    }
    (void)session.take_outgoing();
  }
  return 0;
}
