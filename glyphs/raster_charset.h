#pragma once

#include <cstdint>
#include <optional>

namespace veldrane {

// Windows FNT charsets the catalogue accepts.
inline constexpr std::uint8_t kAnsiCharset = 0;
inline constexpr std::uint8_t kOemCharset = 255;

// The byte that draws `ch` in a raster font of `charset`: windows-1252 for ANSI, code page 437
// for OEM. Nothing when the charset has no such character.
std::optional<std::uint8_t> raster_byte_for(char32_t ch, std::uint8_t charset);

}  // namespace veldrane
