#pragma once

#include <cstdint>
#include <optional>

namespace veldrane {

// The style of one run of output text. Colours are 0xRRGGBB; an absent colour is the view's
// default. The ANSI parser never sets `bold` (bold shows as the bright colour); the field
// exists for the views and triggers.
struct TextStyle {
  std::optional<std::uint32_t> fg;
  std::optional<std::uint32_t> bg;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;

  bool operator==(const TextStyle&) const = default;
};

}  // namespace veldrane
