#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_event.h"

namespace veldrane {

// A run longer than this many bytes is emitted as it stands and the text goes on in a new run
// of the same style, so nothing is lost and no single event grows with the input.
inline constexpr std::size_t kMaxRunBytes = 64 * 1024;

// Characters of one CSI sequence's parameters beyond this many are dropped; no real SGR comes
// close, and numbers saturate long before.
inline constexpr std::size_t kMaxCsiParamChars = 64;

// The 16-colour palette, index to 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0xC00000, 0x00C000, 0xC0C000, 0x0000C0, 0xC000C0, 0x00C0C0, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Turns decoded server text into styled runs, line breaks and screen signals. Understands the
// control characters a line-oriented client needs and the SGR subset (16 colours, bold as
// brightness, italic, underline, inverse, strike); every other escape sequence is swallowed.
// Escape state, the pending line end and the attributes carry over between calls; a run never
// spans two calls.
class AnsiParser {
 public:
  // `text` is UTF-8 made of whole characters. Appends text, break, clearScreen, alert and
  // remapBlack events (sink main) to `out`.
  void feed(std::string_view text, std::vector<OutputEvent>& out);
  // Like feed, for one piece of a longer input: the run stays open for the next piece. The
  // input's last piece goes through feed().
  void feed_piece(std::string_view text, std::vector<OutputEvent>& out);

 private:
  enum class Escape : std::uint8_t { Normal, Escape, Csi };
  enum class LineEnd : std::uint8_t { None, Cr, Lf };
  static constexpr std::uint8_t kDefaultColour = 255;

  void flush(std::vector<OutputEvent>& out);
  void append_run(std::string_view chunk, std::vector<OutputEvent>& out);
  // Returns the number of bytes used.
  std::size_t normal(std::string_view text, std::size_t i, std::vector<OutputEvent>& out);
  void line_end(LineEnd which, std::vector<OutputEvent>& out);
  void finish_csi(char final_byte, std::vector<OutputEvent>& out);
  void apply_sgr(std::int32_t param, std::vector<OutputEvent>& out);
  TextStyle style() const;

  std::string run_;
  Escape escape_ = Escape::Normal;
  std::array<char, kMaxCsiParamChars> params_{};
  std::size_t params_len_ = 0;
  bool private_ = false;
  LineEnd pending_ = LineEnd::None;
  bool bold_ = false;
  bool italic_ = false;
  bool underline_ = false;
  bool inverse_ = false;
  bool strike_ = false;
  std::uint8_t fg_ = kDefaultColour;
  std::uint8_t bg_ = kDefaultColour;
  bool remap_sent_ = false;
};

}  // namespace veldrane
