// A property of the session engine: plain text (printable ASCII and line feeds, no ESC and no
// IAC) comes out as the same text, however the reads split it, in any character set.

#include <string>

#include "core/output_event.h"
#include "core/session.h"
#include "fuzz/fuzz_input.h"

using namespace veldrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in(data, size);
  SessionConfig config;
  config.charset = static_cast<Charset>(in.byte() % 3);
  // Each byte is one character: 95 printable ones and the line feed.
  std::string sent;
  for (std::uint8_t b : in.rest()) sent += (b % 96 == 95) ? '\n' : static_cast<char>(32 + b % 96);

  Session session(config);
  std::string seen;
  auto collect = [&seen](std::vector<OutputEvent>&& batch) {
    for (const auto& e : batch) {
      if (e.kind == EventKind::Text) seen += e.text;
      if (e.kind == EventKind::Break) seen += '\n';
    }
  };
  // Reads of varying size, taken from the text itself so the splits move with it.
  std::size_t pos = 0;
  while (pos < sent.size()) {
    const std::size_t n = std::min<std::size_t>(sent.size() - pos, 1 + (sent[pos] * 37) % 700);
    session.receive({reinterpret_cast<const std::uint8_t*>(sent.data() + pos), n}, collect);
    pos += n;
  }
  fuzz::check(seen == sent, "plain printable text comes out unchanged");
  return 0;
}
