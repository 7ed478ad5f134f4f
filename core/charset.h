#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/session_config.h"

namespace veldrane {

// What typed lines are encoded with. Undecided (auto mode before its decision) encodes as
// Windows-1252.
enum class TextCharset { Cp1252, Utf8, Undecided };

// The streaming UTF-8 decoder of the WHATWG Encoding Standard in replacement mode: every
// malformed sequence becomes one U+FFFD, an incomplete sequence at the end of an input waits
// for the next one. Output is UTF-8.
class Utf8Decoder {
 public:
  void decode(std::span<const std::uint8_t> bytes, std::string& out);
  // Ends the stream: an incomplete sequence still waiting becomes one U+FFFD.
  void finish(std::string& out);

 private:
  void reset();

  std::uint8_t pending_[4] = {};
  std::uint8_t pending_len_ = 0;
  std::uint8_t needed_ = 0;  // bytes still expected after those pending
  std::uint8_t lower_ = 0x80;
  std::uint8_t upper_ = 0xBF;
};

// The WHATWG "windows-1252" decoder: every byte maps to one character. Output is UTF-8.
void decode_cp1252(std::span<const std::uint8_t> bytes, std::string& out);

// Encodes UTF-8 text as Windows-1252; characters it lacks (and malformed input) become "?".
std::vector<std::uint8_t> encode_cp1252(std::string_view utf8_text);

// Turns one connection's data bytes into UTF-8 text in the configured mode, deciding auto mode
// once at the first non-ASCII byte.
class TextDecoder {
 public:
  explicit TextDecoder(Charset charset = Charset::Cp1252) { set_charset(charset); }

  // Installs a fresh decoder, dropping bytes held by the old one. The session calls it only when
  // the value changes, so an auto decision already taken stays.
  void set_charset(Charset charset);
  Charset charset() const { return configured_; }
  TextCharset text_charset() const { return text_charset_; }

  // Appends the text of `bytes` to `out`; bytes of an incomplete sequence are held.
  void decode(std::span<const std::uint8_t> bytes, std::string& out);

 private:
  void decode_undecided(std::span<const std::uint8_t> bytes, std::string& out);
  void decode_decided(std::span<const std::uint8_t> bytes, std::string& out);

  Charset configured_ = Charset::Cp1252;
  TextCharset text_charset_ = TextCharset::Cp1252;
  Utf8Decoder utf8_;
  // Auto mode only: at most the three leading bytes of one sequence, waiting for the decision.
  std::vector<std::uint8_t> held_;
};

// A typed line's bytes in the text charset (UTF-8 unchanged, otherwise Windows-1252).
std::vector<std::uint8_t> encode_line(std::string_view utf8_text, TextCharset charset);

}  // namespace veldrane
