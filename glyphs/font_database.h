#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "glyphs/freetype_handles.h"

namespace veldrane {

enum class FontStyle { Normal, Italic, Oblique };

// CSS font-stretch as a number: 1 ultra-condensed ... 5 normal ... 9 ultra-expanded.
inline constexpr std::uint16_t kStretchNormal = 5;

// One scalable face known to the database.
struct DatabaseFace {
  std::vector<std::string> families;  // first name first
  bool monospaced = false;            // as the font declares itself
  std::uint16_t weight = 400;         // CSS weight, 1 to 1000
  std::uint16_t stretch = kStretchNormal;
  FontStyle style = FontStyle::Normal;
  std::uint32_t index = 0;                                 // face index inside its file or data
  std::string path;                                        // empty for a face loaded from memory
  std::shared_ptr<const std::vector<unsigned char>> data;  // set for a face from memory
  bool from_memory() const { return data != nullptr; }
};

using FaceId = std::size_t;

// Names a family for a query: a family name, or the database's generic monospace family.
struct FamilyQuery {
  std::string name;
  bool generic_monospace = false;
};

// The scalable (TrueType and OpenType) faces the player can pick: the system's installed fonts
// as fontconfig knows them, fonts from folders and fonts from memory. Queries match one family
// name exactly and pick the face by the CSS font matching rules.
class FontDatabase {
 public:
  explicit FontDatabase(std::string generic_monospace);

  // Every scalable face of fontconfig's configured font folders.
  void load_system_fonts();
  // Every font file below `folder`, recursively; unreadable files are skipped.
  void load_fonts_dir(const std::filesystem::path& folder);
  // Every face of one font file held in memory (the database keeps its own copy).
  void load_font_data(std::vector<unsigned char> bytes, const FtLibrary& library);

  const std::vector<DatabaseFace>& faces() const { return faces_; }
  const DatabaseFace* face(FaceId id) const;

  std::optional<FaceId> query(const FamilyQuery& family, std::uint16_t weight,
                              std::uint16_t stretch, FontStyle style) const;

  const std::string& generic_monospace() const { return generic_monospace_; }

 private:
  void load_file(const std::filesystem::path& file);

  std::string generic_monospace_;
  std::vector<DatabaseFace> faces_;
};

// The font folders fontconfig is configured with (system and per-user), in its order.
std::vector<std::filesystem::path> configured_font_dirs();

// Picks among `candidates` (indices into `faces`) by CSS rules: stretch, then style, then weight.
std::optional<FaceId> css_best_match(const std::vector<DatabaseFace>& faces,
                                     const std::vector<FaceId>& candidates, std::uint16_t weight,
                                     std::uint16_t stretch, FontStyle style);

}  // namespace veldrane
