/*
 * A three-state machine in feed_piece (normal, after ESC, inside CSI) sorts decoded text into
 * plain runs, line ends, controls and escape sequences. Plain bytes gather in run_ and leave as
 * one Text event styled at flush time, so every style change flushes first. CR and LF give Break
 * events, and a CR LF or LF CR pair counts once through pending_. Colours and flags persist across
 * calls.
 */
#include "core/ansi_parser.h"

#include "core/utf8.h"

namespace veldrane {
namespace {

constexpr char kBel = 7, kTab = 9, kLf = 10, kCr = 13, kEsc = 27;
constexpr std::int32_t kMaxParam = 2147483647;

// Bytes copied straight into a run: printable ASCII and every byte of a multi-byte character,
// except 0xC2, whose next byte may make it one of the C1 controls U+0080 to U+009F.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x100; ++c) t[c] = c != 0x7F && c != 0xC2;
  return t;
}();

// The parameter values of one CSI sequence: an empty field is -1, a number saturates, and a
// ";" right after a number ends it without opening an empty field.
template <typename F>
void for_each_param(std::string_view text, F&& apply) {
  if (text.empty()) {
    apply(-1);
    return;
  }
  std::int64_t value = 0;
  bool in_number = false;
  // For example "1;;32" gives 1 and -1 at the two semicolons and 32 after the loop, while "1;"
  // gives only 1.
  for (char c : text) {
    if (c == ';') {
      apply(in_number ? static_cast<std::int32_t>(value) : -1);
      value = 0;
      in_number = false;
    } else {
      // value never exceeds kMaxParam, the largest int32_t, so value * 10 + 9 fits in int64 and
      // the final narrowing keeps the value.
      value = std::min<std::int64_t>(value * 10 + (c - '0'), kMaxParam);
      in_number = true;
    }
  }
  if (in_number) apply(static_cast<std::int32_t>(value));
}

}  // namespace

TextStyle AnsiParser::style() const {
  TextStyle s;
  // kDefaultColour leaves that colour unset; inverse swaps whatever the two hold, set or not.
  if (fg_ != kDefaultColour) s.fg = kPalette[fg_];
  if (bg_ != kDefaultColour) s.bg = kPalette[bg_];
  if (inverse_) std::swap(s.fg, s.bg);
  s.italic = italic_;
  s.underline = underline_;
  s.strike = strike_;
  return s;
}

void AnsiParser::flush(std::vector<OutputEvent>& out) {
  if (run_.empty()) return;
  OutputEvent& e = out.emplace_back();
  e.kind = EventKind::Text;
  e.text = std::move(run_);
  e.style = style();
  run_.clear();
}

void AnsiParser::append_run(std::string_view chunk, std::vector<OutputEvent>& out) {
  while (run_.size() + chunk.size() > kMaxRunBytes) {
    // The cut backs up over continuation bytes to a character start: with 65530 bytes held and a
    // 10-byte chunk it is 6, or 5 if chunk[6] continues a character. At 0 with text held, nothing
    // is appended and only the flush happens.
    std::size_t cut = kMaxRunBytes - run_.size();
    while (cut > 0 && utf8::is_continuation(static_cast<unsigned char>(chunk[cut]))) --cut;
    if (cut == 0 && run_.empty()) cut = kMaxRunBytes;  // not UTF-8 after all: cut anywhere
    run_.append(chunk.substr(0, cut));
    chunk.remove_prefix(cut);
    flush(out);
  }
  run_.append(chunk);
}

void AnsiParser::line_end(LineEnd which, std::vector<OutputEvent>& out) {
  const LineEnd partner = which == LineEnd::Cr ? LineEnd::Lf : LineEnd::Cr;
  // The second half of a pair is swallowed because the first already broke the line: CR LF CR LF
  // gives two breaks, as does CR CR.
  if (pending_ == partner) {
    pending_ = LineEnd::None;
    return;
  }
  flush(out);
  out.emplace_back().kind = EventKind::Break;
  pending_ = which;
}

std::size_t AnsiParser::normal(std::string_view text, std::size_t i,
                               std::vector<OutputEvent>& out) {
  std::size_t end = i;
  while (end < text.size() && kPlain[static_cast<unsigned char>(text[end])]) ++end;
  if (end > i) {
    // Text between line ends splits a pair, so CR x LF gives two breaks.
    pending_ = LineEnd::None;
    append_run(text.substr(i, end - i), out);
    return end - i;
  }
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == kCr || c == kLf) {
    line_end(c == kCr ? LineEnd::Cr : LineEnd::Lf, out);
    return 1;
  }
  pending_ = LineEnd::None;
  switch (c) {
    case kBel:
      flush(out);
      out.push_back(OutputEvent::make(EventKind::Alert));
      return 1;
    case kTab:
      append_run("\t", out);
      return 1;
    case kEsc:
      escape_ = Escape::Escape;
      return 1;
    case 0xC2: {
      // Input is whole characters, so a next byte below 0xA0 makes a C1 control and both bytes
      // drop; otherwise they form U+00A0 to U+00BF and join the run. A lone trailing 0xC2 is
      // dropped.
      const bool c1 = i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
      if (!c1 && i + 1 < text.size()) append_run(text.substr(i, 2), out);
      return std::min<std::size_t>(2, text.size() - i);
    }
    default:
      return 1;  // other C0 controls and DEL are dropped
  }
}

void AnsiParser::feed(std::string_view text, std::vector<OutputEvent>& out) {
  feed_piece(text, out);
  flush(out);
}

void AnsiParser::feed_piece(std::string_view text, std::vector<OutputEvent>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (escape_ == Escape::Normal) {
      i += normal(text, i, out);
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != kCr && c != kLf) pending_ = LineEnd::None;
    if (escape_ == Escape::Escape) {
      if (c == '[') {
        escape_ = Escape::Csi;
        params_len_ = 0;
        private_ = false;
        ++i;
      } else {
        escape_ = Escape::Normal;  // the ESC is dropped and this character read normally
      }
      continue;
    }
    // Csi
    if ((c >= '0' && c <= '9') || c == ';') {
      // Characters past the buffer are dropped, but the sequence still runs to its final byte.
      if (params_len_ < params_.size()) params_[params_len_++] = static_cast<char>(c);
      ++i;
    } else if (c == kLf || c == kCr || c == kEsc) {
      escape_ = Escape::Normal;
    } else if ((c >= 0x20 && c <= 0x2F) || (c >= '<' && c <= '?')) {
      // Intermediates and the markers < = > ? make finish_csi ignore the sequence; a ':' abandons
      // it in the last branch.
      private_ = true;
      ++i;
    } else if (c >= 0x40 && c <= 0x7E) {
      escape_ = Escape::Normal;
      finish_csi(static_cast<char>(c), out);
      ++i;
    } else {
      // Abandoned; the character (all of it, when it is not ASCII) is dropped.
      escape_ = Escape::Normal;
      utf8::next(text, i);
    }
  }
}

void AnsiParser::finish_csi(char final_byte, std::vector<OutputEvent>& out) {
  if (private_) return;
  const std::string_view params(params_.data(), params_len_);
  if (final_byte == 'm') {
    flush(out);
    for_each_param(params, [&](std::int32_t p) { apply_sgr(p, out); });
  } else if (final_byte == 'J') {
    flush(out);
    bool clear = false;
    // Only a parameter of 2 clears: ESC[2J emits ClearScreen, while ESC[J and ESC[0J emit nothing.
    // Other final bytes are ignored.
    for_each_param(params, [&](std::int32_t p) { clear = clear || p == 2; });
    if (clear) out.push_back(OutputEvent::make(EventKind::ClearScreen));
  }
}

void AnsiParser::apply_sgr(std::int32_t p, std::vector<OutputEvent>& out) {
  // Taken per parameter, so in "1;31" the 31 sees bold and sets fg_ to 9.
  const std::uint8_t bright = bold_ ? 8 : 0;
  switch (p) {
    case -1:
    case 0:
      // RemapBlack goes out on the first reset only. A reset sets palette indexes 7 and 0, not
      // kDefaultColour, so later styles carry both colours.
      if (!remap_sent_) {
        out.push_back(OutputEvent::make(EventKind::RemapBlack));
        remap_sent_ = true;
      }
      bold_ = italic_ = underline_ = inverse_ = strike_ = false;
      fg_ = 7;
      bg_ = 0;
      return;
    case 1:
      if (!bold_) {
        bold_ = true;
        if (fg_ < 8) fg_ += 8;
      }
      return;
    case 2:
    case 22:
      if (bold_) {
        bold_ = false;
        if (fg_ >= 8 && fg_ <= 15) fg_ -= 8;
      }
      return;
    case 3:
    case 23:
      italic_ = p == 3;
      return;
    case 4:
    case 24:
      underline_ = p == 4;
      return;
    case 7:
    case 27:
      inverse_ = p == 7;
      return;
    case 9:
    case 29:
      strike_ = p == 9;
      return;
    case 39:
      fg_ = 7 + bright;
      return;
    case 40:
    case 49:
      bg_ = 0;
      return;
    default:
      break;
  }
  if (p >= 30 && p <= 37) {
    fg_ = static_cast<std::uint8_t>(p - 30 + bright);
  } else if (p >= 41 && p <= 47) {
    // 41 to 47 land on palette 9 to 15 (41 gives 9), while 40 and 49 give 0; codes such as 38 or
    // 90 change nothing.
    bg_ = static_cast<std::uint8_t>(p - 32);
  }
}

}  // namespace veldrane
