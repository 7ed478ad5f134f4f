/*
 * Case folding for family names touches only A to Z, so other bytes compare exactly; the same
 * folding forces Fixedsys to render without antialiasing.
 */
#include "glyphs/font_types.h"

namespace veldrane {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

Antialias effective_antialias(const FontSpec& spec) {
  return equals_ignoring_ascii_case(spec.family, kFixedsysFamily) ? Antialias::Off : spec.antialias;
}

}  // namespace veldrane
