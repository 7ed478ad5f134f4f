/*
 * Converts between UTF-8 text and Unicode scalar values. One decoder serves both decoding, which
 * keeps going and puts U+FFFD for each malformed sequence, and validation, which stops at the
 * first one; the encoder writes one scalar as one to four bytes.
 */
#include "glyphs/utf8.h"

#include <cstdint>

namespace veldrane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar at `i`, advancing it; nullopt-like kReplacement for malformed input.
char32_t decode_one(std::string_view text, std::size_t& i, bool& ok) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  ok = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A stray continuation byte or a lead byte above 0xF7 consumes just that byte.
    ++i;
    ok = false;
    return kReplacement;
  }
  std::size_t j = i + 1;
  for (int n = 0; n < extra; ++n, ++j) {
    if (j >= text.size() || (static_cast<std::uint8_t>(text[j]) & 0xC0) != 0x80) {
      // The byte that broke the sequence is not consumed, so it is decoded next on its own:
      // "\xE2A" gives U+FFFD then 'A'.
      i = j;
      ok = false;
      return kReplacement;
    }
    cp = (cp << 6) | (static_cast<std::uint8_t>(text[j]) & 0x3F);
  }
  i = j;
  // Overlong forms, values past U+10FFFF and surrogates are rejected after all their bytes are
  // consumed: C0 80 decodes to 0, below the minimum 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ok = false;
    return kReplacement;
  }
  return cp;
}

}  // namespace

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  // Every scalar takes at least one byte, so the text length bounds the count.
  out.reserve(text.size());
  bool ok = true;
  for (std::size_t i = 0; i < text.size();) out.push_back(decode_one(text, i, ok));
  return out;
}

bool is_valid_utf8(std::string_view text) {
  bool ok = true;
  for (std::size_t i = 0; i < text.size() && ok;) decode_one(text, i, ok);
  return ok;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace veldrane
