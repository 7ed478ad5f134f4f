#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace veldrane {

// Inflated output comes in pieces of at most this many bytes, the size of one plain read, and
// each piece is handled before the next is inflated. A stream that expands a thousandfold (a
// repeated status line, or a decompression bomb) therefore costs time, never more memory
// than a read of plain text does.
inline constexpr std::size_t kInflatePieceBytes = 64 * 1024;

// The free space the output buffer has before every inflate step.
inline constexpr std::size_t kInflateMinFree = 16 * 1024;

// A streaming zlib-format (RFC 1950 around RFC 1951) inflater for MCCP version 2, created
// fresh at each start of compression.
class Inflater {
 public:
  enum class Outcome {
    InputUsed,   // all input consumed and all its output given; the stream goes on later
    OutputFull,  // a piece is ready and more output waits: call again with the unused input
    StreamEnd,   // the compressed stream ended; `used` tells where the plain bytes start
    Error,       // the inflater reported an error
    NoProgress   // nothing consumed, nothing produced, though input and space remained
  };
  struct Result {
    Outcome outcome;
    std::size_t used = 0;  // input bytes consumed
    const char* cause = "";
  };

  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates from `input` into `out` (replacing its content) until the input is used up, the
  // stream ends or `out` holds a piece. `out` keeps its capacity between calls, so a steady
  // stream reuses one buffer.
  Result inflate(std::span<const std::uint8_t> input, std::string& out);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace veldrane
