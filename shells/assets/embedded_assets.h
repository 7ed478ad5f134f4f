#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veldrane {

// One file of the built UI, compiled into the executable.
struct EmbeddedFile {
  std::string_view path;  // relative to the UI root: "index.html", "icons/a.png"
  struct Range {
    const std::uint8_t* begin;
    const std::uint8_t* end;
  } range;
  std::span<const std::uint8_t> bytes() const {
    return {range.begin, static_cast<size_t>(range.end - range.begin)};
  }
};

// Every embedded file; empty when the UI was not built before the executable.
std::span<const EmbeddedFile> embedded_files();
// The file at `path` (no leading slash), or null.
const EmbeddedFile* find_embedded(std::string_view path);
// "text/html; charset=utf-8" and the like, by extension.
std::string_view mime_type_for(std::string_view path);

// The page policy: scripts, styles and images only from the program itself (inline styles
// and data: images allowed), no plugins, no <base>, no form posts. `connect_src` lists what
// the page may open connections to besides its own origin.
// `img_src` names further image sources (the desktop's own scheme, which WebKit does not count
// as 'self' for pictures and CSS masks).
std::string content_security_policy(std::string_view connect_src, std::string_view img_src = {});

// Shown instead of the client when the executable was built without its UI.
std::string_view missing_ui_page();

}  // namespace veldrane
