/*
 * Keeps the saved size, position and maximized state of each window label in one JSON object that
 * load() reads from file_, find() and remember() read and change in memory, and save() writes
 * back. Entries are objects keyed by label; remember() keeps fields it does not manage, and
 * nothing reaches disk until save().
 */
#include "platform/linux/window_state.h"

#include <cstdio>

#include "app/json_file.h"

namespace veldrane {

namespace {

// A missing key or a non-integer value (800.5, "800") gives none, so find() treats a malformed
// field as absent.
std::optional<int> int_field(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

}  // namespace

// A read that fails, finds nothing or holds no object leaves entries_ as it was (an empty object
// at construction).
void WindowStateFile::load() {
  auto loaded = load_json_file(file_);
  if (loaded && loaded.value() && loaded.value()->is_object()) entries_ = std::move(**loaded);
}

std::optional<WindowGeometry> WindowStateFile::find(const std::string& label) const {
  auto it = entries_.find(label);
  if (it == entries_.end() || !it->is_object()) return std::nullopt;
  WindowGeometry g;
  auto width = int_field(*it, "width");
  auto height = int_field(*it, "height");
  // Size is required and must be positive; a zero or missing width discards the whole entry, while
  // x and y may stay unset.
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  g.width = *width;
  g.height = *height;
  g.x = int_field(*it, "x");
  g.y = int_field(*it, "y");
  auto maximized = it->find("maximized");
  g.maximized = maximized != it->end() && maximized->is_boolean() && maximized->get<bool>();
  return g;
}

void WindowStateFile::remember(const std::string& label, const WindowGeometry& g) {
  // operator[] creates the entry on first sight; a non-object value there is replaced by a fresh
  // object with the default fields.
  Json& entry = entries_[label];
  if (!entry.is_object()) {
    entry = Json{{"visible", true}, {"decorated", true}, {"fullscreen", false}};
  }
  entry["width"] = g.width;
  entry["height"] = g.height;
  // The stored position becomes prev_*, and an unset x or y keeps it: with x 100 and g.x unset,
  // prev_x and x both become 100.
  const int old_x = entry.value("x", 0);
  const int old_y = entry.value("y", 0);
  entry["prev_x"] = old_x;
  entry["prev_y"] = old_y;
  entry["x"] = g.x.value_or(old_x);
  entry["y"] = g.y.value_or(old_y);
  entry["maximized"] = g.maximized;
}

void WindowStateFile::save() const {
  if (file_.empty()) return;
  std::error_code ec;
  // A failure here is ignored; the write that follows reports it.
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (auto written = write_file_atomically(file_, to_pretty_json(entries_)); !written) {
    std::fprintf(stderr, "veldrane: window state not saved: %s\n", written.error().message.c_str());
  }
}

}  // namespace veldrane
