/*
 * Fills the database from fontconfig's listing, from font folders and from font bytes in memory.
 * Each fontconfig pattern becomes a DatabaseFace through face_from_pattern, which keeps only
 * TrueType and CFF faces that are neither variable nor named instances. Faces are only ever
 * appended, so a FaceId stays valid as later loads add faces. A query collects every face listing
 * the requested family name exactly and hands them to css_best_match, which ranks by stretch, then
 * style, then weight.
 */
#include "glyphs/font_database.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <system_error>

// Needs the types of fontconfig.h above.
#include <fontconfig/fcfreetype.h>

namespace veldrane {

namespace {

// Deleters that let unique_ptr release each fontconfig object with its matching destroy call on
// every return path.
struct FcPatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FcFontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct FcObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FcConfigFree {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FcStrListFree {
  void operator()(FcStrList* l) const { FcStrListDone(l); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternFree>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FcFontSetFree>;
using FcConfigPtr = std::unique_ptr<FcConfig, FcConfigFree>;

// A private fontconfig configuration, so the process-wide one is never touched off its thread.
FcConfigPtr load_config() {
  return FcConfigPtr(FcInitLoadConfigAndFonts());
}

// Picks the nearest listed width and returns its 1-based position, giving 1 to 9; for example 90
// is 3 from 87 and 10 from 100, so stretch 4. On a tie the strict < keeps the narrower width: 69
// is 6 from both 63 and 75 and gives 2.
std::uint16_t css_stretch(int fc_width) {
  // fontconfig widths of the nine CSS stretch keywords.
  static constexpr int kWidths[] = {50, 63, 75, 87, 100, 113, 125, 150, 200};
  int best = 0;
  for (int i = 1; i < 9; ++i) {
    if (std::abs(kWidths[i] - fc_width) < std::abs(kWidths[best] - fc_width)) best = i;
  }
  return static_cast<std::uint16_t>(best + 1);
}

// A face of a scalable format, the default instance of a variable font included.
std::optional<DatabaseFace> face_from_pattern(FcPattern* pattern) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch) return {};
  const std::string fmt = reinterpret_cast<const char*>(format);
  // Only these outline formats count as scalable; every other format is dropped.
  if (fmt != "TrueType" && fmt != "CFF") return {};
  FcBool variable = FcFalse;
  // A pattern flagged variable is skipped, so only fixed instances reach the database.
  if (FcPatternGetBool(pattern, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) {
    return {};
  }
  int index = 0;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  // fontconfig keeps the named-instance number in the high 16 bits of FC_INDEX and the face number
  // in the low 16.
  if ((index >> 16) != 0) return {};  // a named instance of a variable font

  DatabaseFace face;
  face.index = static_cast<std::uint32_t>(index);
  FcChar8* name = nullptr;
  // Collects every family name in fontconfig's order, so families[0] is the first spelling.
  for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
    face.families.emplace_back(reinterpret_cast<const char*>(name));
  }
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing);
  // Both mono and charcell spacing count as monospaced.
  face.monospaced = spacing == FC_MONO || spacing == FC_CHARCELL;
  double weight = FC_WEIGHT_REGULAR;
  FcPatternGetDouble(pattern, FC_WEIGHT, 0, &weight);
  // Converts fontconfig's weight scale to the OpenType scale and clamps it to 1..1000;
  // FC_WEIGHT_REGULAR becomes 400.
  face.weight = static_cast<std::uint16_t>(
      std::clamp(std::lround(FcWeightToOpenTypeDouble(weight)), 1L, 1000L));
  int width = FC_WIDTH_NORMAL;
  FcPatternGetInteger(pattern, FC_WIDTH, 0, &width);
  face.stretch = css_stretch(width);
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
  face.style = slant == FC_SLANT_ITALIC    ? FontStyle::Italic
               : slant == FC_SLANT_OBLIQUE ? FontStyle::Oblique
                                           : FontStyle::Normal;
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch) {
    face.path = reinterpret_cast<const char*>(file);
  }
  return face;
}

// CSS style fallback order.
int style_rank(FontStyle wanted, FontStyle have) {
  // Rows follow the enum order Normal, Italic, Oblique and list the styles to try in turn, so the
  // rank is the position: wanting Italic ranks Italic 0, Oblique 1, Normal 2.
  static constexpr FontStyle kOrder[3][3] = {
      {FontStyle::Normal, FontStyle::Oblique, FontStyle::Italic},
      {FontStyle::Italic, FontStyle::Oblique, FontStyle::Normal},
      {FontStyle::Oblique, FontStyle::Italic, FontStyle::Normal},
  };
  const auto& order = kOrder[static_cast<int>(wanted)];
  for (int i = 0; i < 3; ++i) {
    if (order[i] == have) return i;
  }
  return 3;
}

// CSS weight fallback: a smaller rank is preferred.
long weight_rank(int wanted, int have) {
  // Ranks fall in tiers: the preferred direction gives the plain distance, the other adds 1000,
  // and above 500 for a wanted 400..500 adds 2000. Distances stay below 1000, so a tier never
  // overlaps the next. Wanting 400: 500 ranks 100, 300 ranks 1100, 700 ranks 2200.
  if (have == wanted) return 0;
  const auto far = [](long d) { return 2000 + d; };
  if (wanted >= 400 && wanted <= 500) {
    if (have > wanted && have <= 500) return have - wanted;
    if (have < wanted) return 1000 + (wanted - have);
    return far(have - 500);
  }
  if (wanted < 400) {
    if (have < wanted) return wanted - have;
    return 1000 + (have - wanted);
  }
  if (have > wanted) return have - wanted;
  return 1000 + (wanted - have);
}

}  // namespace

FontDatabase::FontDatabase(std::string generic_monospace)
    : generic_monospace_(std::move(generic_monospace)) {}

// An empty pattern matches every font; the object set asks only for what face_from_pattern reads.
// A failed config or listing adds nothing.
void FontDatabase::load_system_fonts() {
  FcConfigPtr config = load_config();
  if (!config) return;
  FcPatternPtr pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, FcObjectSetFree> objects(
      FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_WEIGHT, FC_WIDTH, FC_SLANT, FC_INDEX, FC_FILE,
                       FC_FONTFORMAT, FC_VARIABLE, nullptr));
  FcFontSetPtr set(FcFontList(config.get(), pattern.get(), objects.get()));
  if (!set) return;
  std::vector<DatabaseFace> found;
  for (int i = 0; i < set->nfont; ++i) {
    if (auto face = face_from_pattern(set->fonts[i])) found.push_back(std::move(*face));
  }
  // fontconfig lists in hash order; a stable order keeps "first spelling wins" reproducible.
  std::sort(found.begin(), found.end(), [](const DatabaseFace& a, const DatabaseFace& b) {
    return std::tie(a.path, a.index) < std::tie(b.path, b.index);
  });
  for (auto& face : found) faces_.push_back(std::move(face));
}

// Index -1 asks fontconfig for every face and instance of the file; face_from_pattern filters
// them.
void FontDatabase::load_file(const std::filesystem::path& file) {
  int count = 0;
  FcFontSetPtr set(FcFontSetCreate());
  FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(file.c_str()), -1, nullptr, &count,
                     set.get());
  for (int i = 0; i < set->nfont; ++i) {
    if (auto face = face_from_pattern(set->fonts[i])) faces_.push_back(std::move(*face));
  }
}

// A failed open or increment ends the walk with what was gathered, and entries whose type cannot
// be read are skipped. Sorting keeps face ids independent of directory order.
void FontDatabase::load_fonts_dir(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  auto options = std::filesystem::directory_options::skip_permission_denied;
  for (std::filesystem::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) load_file(file);
}

// The bytes move into one shared buffer that each face from them holds, so the data outlives any
// face opened over it. Face 0 is opened first to learn num_faces, read as at least 1; if it fails
// nothing is added, while a later face that fails is skipped alone.
void FontDatabase::load_font_data(std::vector<unsigned char> bytes, const FtLibrary& library) {
  auto data = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
  auto first = open_memory_face(library, data->data(), data->size(), 0);
  if (!first) return;
  const FT_Long count = std::max<FT_Long>(1, (*first)->num_faces);
  for (FT_Long i = 0; i < count; ++i) {
    auto opened =
        i == 0 ? std::move(first) : open_memory_face(library, data->data(), data->size(), i);
    if (!opened) continue;
    FcPatternPtr pattern(FcFreeTypeQueryFace(opened->get(), reinterpret_cast<const FcChar8*>(""),
                                             static_cast<unsigned>(i), nullptr));
    if (!pattern) continue;
    if (auto face = face_from_pattern(pattern.get())) {
      // The path is cleared so a face from memory is told apart only by its data.
      face->path.clear();
      face->data = data;
      faces_.push_back(std::move(*face));
    }
  }
}

const DatabaseFace* FontDatabase::face(FaceId id) const {
  return id < faces_.size() ? &faces_[id] : nullptr;
}

std::optional<FaceId> FontDatabase::query(const FamilyQuery& family, std::uint16_t weight,
                                          std::uint16_t stretch, FontStyle style) const {
  // A generic monospace query searches for the name given at construction instead; matching is
  // exact and case-sensitive against any of a face's names.
  const std::string& name = family.generic_monospace ? generic_monospace_ : family.name;
  std::vector<FaceId> candidates;
  for (FaceId id = 0; id < faces_.size(); ++id) {
    const auto& names = faces_[id].families;
    if (std::find(names.begin(), names.end(), name) != names.end()) candidates.push_back(id);
  }
  return css_best_match(faces_, candidates, weight, stretch, style);
}

std::optional<FaceId> css_best_match(const std::vector<DatabaseFace>& faces,
                                     const std::vector<FaceId>& candidates, std::uint16_t weight,
                                     std::uint16_t stretch, FontStyle style) {
  if (candidates.empty()) return std::nullopt;
  // Stretch: at or below normal, narrower widths are tried first; above it, wider ones.
  auto stretch_rank = [&](int have) -> long {
    const int wanted = stretch;
    if (have == wanted) return 0;
    const bool narrower_first = wanted <= kStretchNormal;
    const bool narrower = have < wanted;
    const long distance = std::abs(have - wanted);
    return narrower == narrower_first ? distance : 100 + distance;
  };
  FaceId best = candidates.front();
  for (FaceId id : candidates) {
    const auto& a = faces[id];
    const auto& b = faces[best];
    auto key = [&](const DatabaseFace& f) {
      return std::tuple(stretch_rank(f.stretch), style_rank(style, f.style),
                        weight_rank(weight, f.weight));
    };
    // Tuples compare stretch first, then style, then weight. The strict < keeps the earliest
    // candidate on a full tie, the lowest id when candidates come from query.
    if (key(a) < key(b)) best = id;
  }
  return best;
}

// Reads a fresh private configuration; if it fails or lists no folders, the result is empty.
std::vector<std::filesystem::path> configured_font_dirs() {
  std::vector<std::filesystem::path> dirs;
  FcConfigPtr config = load_config();
  if (!config) return dirs;
  std::unique_ptr<FcStrList, FcStrListFree> list(FcConfigGetConfigDirs(config.get()));
  if (!list) return dirs;
  while (FcChar8* dir = FcStrListNext(list.get())) {
    dirs.emplace_back(reinterpret_cast<const char*>(dir));
  }
  return dirs;
}

}  // namespace veldrane
