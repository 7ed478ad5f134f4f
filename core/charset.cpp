#include "core/charset.h"

#include <algorithm>
#include <array>

#include "core/utf8.h"

namespace veldrane {
namespace {

// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves unassigned map to the
// C1 control characters of the same number, as the WHATWG index has them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The UTF-8 form of every byte 0x80 to 0xFF, precomputed so decoding is a table copy.
struct HighTable {
  std::array<std::array<char, 3>, 128> bytes{};
  std::array<std::uint8_t, 128> length{};
};

constexpr HighTable make_high_table() {
  HighTable t;
  for (int b = 0x80; b <= 0xFF; ++b) {
    char32_t c = b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char32_t>(b);
    auto& out = t.bytes[b - 0x80];
    if (c < 0x800) {
      out[0] = static_cast<char>(0xC0 | (c >> 6));
      out[1] = static_cast<char>(0x80 | (c & 0x3F));
      t.length[b - 0x80] = 2;
    } else {
      out[0] = static_cast<char>(0xE0 | (c >> 12));
      out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (c & 0x3F));
      t.length[b - 0x80] = 3;
    }
  }
  return t;
}

constexpr HighTable kHigh = make_high_table();

// Windows-1252 byte for a character, or 0 when the code page lacks it.
std::uint8_t cp1252_byte(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  if (c >= 0xA0 && c <= 0xFF) return static_cast<std::uint8_t>(c);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  }
  return 0;
}

// The number of bytes a UTF-8 sequence with this lead byte has, or 0 for a byte that cannot
// lead one.
int sequence_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The allowed range of the second byte, which rules out overlong and surrogate forms.
std::pair<std::uint8_t, std::uint8_t> second_byte_range(std::uint8_t lead) {
  switch (lead) {
    case 0xE0:
      return {0xA0, 0xBF};
    case 0xED:
      return {0x80, 0x9F};
    case 0xF0:
      return {0x90, 0xBF};
    case 0xF4:
      return {0x80, 0x8F};
    default:
      return {0x80, 0xBF};
  }
}

void append_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

void Utf8Decoder::reset() {
  pending_len_ = 0;
  needed_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
}

void Utf8Decoder::decode(std::span<const std::uint8_t> bytes, std::string& out) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    if (needed_ == 0) {
      // Copy ASCII stretches whole; a valid multi-byte sequence is copied as it is.
      std::size_t run = i;
      while (run < n && bytes[run] < 0x80) ++run;
      append_bytes(out, bytes.subspan(i, run - i));
      i = run;
      if (i == n) break;
      const std::uint8_t lead = bytes[i++];
      const int len = sequence_length(lead);
      if (len == 0) {
        out.append("\xEF\xBF\xBD");
        continue;
      }
      std::tie(lower_, upper_) = second_byte_range(lead);
      pending_[0] = lead;
      pending_len_ = 1;
      needed_ = static_cast<std::uint8_t>(len - 1);
      continue;
    }
    const std::uint8_t b = bytes[i];
    if (b < lower_ || b > upper_) {
      // The malformed sequence ends before this byte, which starts afresh.
      reset();
      out.append("\xEF\xBF\xBD");
      continue;
    }
    ++i;
    lower_ = 0x80;
    upper_ = 0xBF;
    pending_[pending_len_++] = b;
    if (--needed_ == 0) {
      out.append(reinterpret_cast<const char*>(pending_), pending_len_);
      reset();
    }
  }
}

void Utf8Decoder::finish(std::string& out) {
  if (needed_ != 0) out.append("\xEF\xBF\xBD");
  reset();
}

void decode_cp1252(std::span<const std::uint8_t> bytes, std::string& out) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    std::size_t run = i;
    while (run < n && bytes[run] < 0x80) ++run;
    append_bytes(out, bytes.subspan(i, run - i));
    for (i = run; i < n && bytes[i] >= 0x80; ++i) {
      const std::size_t k = bytes[i] - 0x80u;
      out.append(kHigh.bytes[k].data(), kHigh.length[k]);
    }
  }
}

std::vector<std::uint8_t> encode_cp1252(std::string_view utf8_text) {
  std::vector<std::uint8_t> out;
  out.reserve(utf8_text.size());
  for (std::size_t pos = 0; pos < utf8_text.size();) {
    const char32_t c = utf8::next(utf8_text, pos);
    const std::uint8_t b = cp1252_byte(c);
    out.push_back(b == 0 && c != 0 ? static_cast<std::uint8_t>('?') : b);
  }
  return out;
}

std::vector<std::uint8_t> encode_line(std::string_view utf8_text, TextCharset charset) {
  if (charset == TextCharset::Utf8) return {utf8_text.begin(), utf8_text.end()};
  return encode_cp1252(utf8_text);
}

void TextDecoder::set_charset(Charset charset) {
  configured_ = charset;
  utf8_ = Utf8Decoder{};
  held_.clear();
  switch (charset) {
    case Charset::Cp1252:
      text_charset_ = TextCharset::Cp1252;
      break;
    case Charset::Utf8:
      text_charset_ = TextCharset::Utf8;
      break;
    case Charset::Auto:
      text_charset_ = TextCharset::Undecided;
      break;
  }
}

void TextDecoder::decode(std::span<const std::uint8_t> bytes, std::string& out) {
  if (text_charset_ == TextCharset::Undecided) {
    decode_undecided(bytes, out);
  } else {
    decode_decided(bytes, out);
  }
}

void TextDecoder::decode_decided(std::span<const std::uint8_t> bytes, std::string& out) {
  if (text_charset_ == TextCharset::Utf8) {
    utf8_.decode(bytes, out);
  } else {
    decode_cp1252(bytes, out);
  }
}

void TextDecoder::decode_undecided(std::span<const std::uint8_t> bytes, std::string& out) {
  std::vector<std::uint8_t> joined;
  std::span<const std::uint8_t> input = bytes;
  if (!held_.empty()) {
    joined = std::move(held_);
    held_.clear();
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    input = joined;
  }
  const auto lead_it = std::find_if(input.begin(), input.end(), [](auto b) { return b >= 0x80; });
  const std::size_t k = static_cast<std::size_t>(lead_it - input.begin());
  append_bytes(out, input.first(k));
  if (k == input.size()) return;

  const auto rest = input.subspan(k);
  const std::uint8_t lead = rest[0];
  const int len = sequence_length(lead);
  bool utf8 = len != 0;
  if (utf8) {
    const auto [lower, upper] = second_byte_range(lead);
    const std::size_t have = std::min<std::size_t>(rest.size(), static_cast<std::size_t>(len));
    for (std::size_t j = 1; j < have && utf8; ++j) {
      // Every byte that follows must continue the sequence; the second one also must not make
      // an overlong or surrogate form.
      utf8 = rest[j] >= 0x80 && rest[j] <= 0xBF;
      if (j == 1 && utf8 && have == static_cast<std::size_t>(len)) {
        utf8 = rest[1] >= lower && rest[1] <= upper;
      }
    }
    if (utf8 && have < static_cast<std::size_t>(len)) {
      held_.assign(rest.begin(), rest.end());
      return;
    }
  }
  text_charset_ = utf8 ? TextCharset::Utf8 : TextCharset::Cp1252;
  decode_decided(rest, out);
}

}  // namespace veldrane
