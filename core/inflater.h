#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace veldrane {

// One read's compressed input may inflate to at most this many bytes. Everything the session
// does with a read (events, the page's JSON) grows with its text, so a decompression bomb in a
// single 64 KiB read must not expand without limit; at 32 times a full read this leaves real
// game output, which compresses far less, untouched. Going past it is a compression error.
inline constexpr std::size_t kMaxInflatedPerRead = 2 * 1024 * 1024;

// The free space the output buffer has before every inflate step.
inline constexpr std::size_t kInflateMinFree = 16 * 1024;

// A streaming zlib-format (RFC 1950 around RFC 1951) inflater for MCCP version 2, created
// fresh at each start of compression.
class Inflater {
 public:
  enum class Outcome {
    InputUsed,  // all input consumed; the stream goes on in the next read
    StreamEnd,  // the compressed stream ended; `used` tells where the plain bytes start
    Error,      // the inflater reported an error (or the output limit was passed)
    NoProgress  // nothing consumed, nothing produced, though input and space remained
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

  // Inflates `input` into `out` (replacing its content). `out` keeps its capacity between
  // calls, so a steady stream reuses one buffer.
  Result inflate(std::span<const std::uint8_t> input, std::string& out);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace veldrane
