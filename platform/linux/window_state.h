#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/commands.h"

namespace veldrane {

// Saved geometry of one window label. Only size, position and maximized are kept up to date;
// the other fields of the file keep their defaults.
struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<int> x, y;
  bool maximized = false;
};

// ".window-state.json" in the data folder: one entry per window label.
class WindowStateFile {
 public:
  explicit WindowStateFile(std::filesystem::path file) : file_(std::move(file)) {}

  // A missing or unreadable file gives no saved geometry; the windows open at their defaults.
  void load();
  std::optional<WindowGeometry> find(const std::string& label) const;
  void remember(const std::string& label, const WindowGeometry& geometry);
  // Writes atomically; failures are reported on stderr only, geometry is no player data.
  void save() const;

 private:
  std::filesystem::path file_;
  Json entries_ = Json::object();
};

}  // namespace veldrane
