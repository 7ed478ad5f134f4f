#include "shells/assets/embedded_assets.h"

#include <array>
#include <utility>

namespace veldrane {

// Linear scan with exact comparison: no slash trimming or case folding, so "/index.html" finds
// nothing.
const EmbeddedFile* find_embedded(std::string_view path) {
  for (const auto& file : embedded_files()) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wav", "audio/wav"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Suffix match, case-sensitive: "a.PNG" falls through to the default. No extension here is a
  // suffix of another, so the order of kTypes does not matter.
  for (const auto& [ext, type] : kTypes) {
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  }
  return "application/octet-stream";
}

// Each list starts with 'self' and gains the caller's sources only when non-empty: both empty
// gives "connect-src 'self'; img-src 'self' data:". data: images are always allowed.
std::string content_security_policy(std::string_view connect_src, std::string_view img_src) {
  std::string connect = "'self'";
  if (!connect_src.empty()) connect += " " + std::string(connect_src);
  std::string img = "'self'";
  if (!img_src.empty()) img += " " + std::string(img_src);
  return "default-src 'self'; connect-src " + connect + "; img-src " + img +
         " data:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
         "object-src 'none'; base-uri 'none'; form-action 'none'";
}

std::string_view missing_ui_page() {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<title>Veldrane Client</title><style>body{background:#0d0e10;color:#d8d8d8;"
         "font:15px sans-serif;margin:3em}code{color:#fff}</style></head><body>"
         "<h1>The user interface is missing</h1>"
         "<p>This copy of Veldrane Client was built without its user interface "
         "(<code>ui/dist</code> was empty or absent when the program was compiled).</p>"
         "<p>Build it again with <code>make build</code>, which builds the interface first.</p>"
         "</body></html>\n";
}

}  // namespace veldrane
