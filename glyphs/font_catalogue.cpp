/*
 * Gathers the fonts the program can offer and opens faces on request. build makes two FreeType
 * libraries, loads scalable faces into a font database from system fonts, memory fonts and extra
 * folders, scans folders for .fon and .fnt raster files, and parses the built-in font; failure of
 * either library or of that parse fails the build. families merges database faces, raster
 * families, a Fixedsys entry and the built-in family into one list keyed by lower-cased name.
 * resolve consults a face cache and on a miss opens either the nearest raster strike or a scalable
 * face with fallbacks; raster and antialias-off faces use library_a_, the rest library_b_.
 */
#include "glyphs/font_catalogue.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <system_error>

#include FT_WINFONTS_H

#include "glyphs/raster_charset.h"
#include "glyphs/utf8.h"

namespace veldrane {

namespace {

namespace fs = std::filesystem;

// Raster fonts sit at most this many folder levels below a scanned folder.
constexpr int kRasterScanDepth = 3;
// A strike at this vertical resolution is listed ahead of the family's others and wins ties when a
// strike is picked.
constexpr std::uint32_t kPreferredResolution = 96;

// Only a three-letter extension after the last dot counts, compared in ASCII lower case:
// "SERIFE.FON" passes, while ".fon" and "a.fonx" do not.
bool has_raster_extension(const fs::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  // A name that starts with its only dot is a hidden file, not an extension.
  if (dot == std::string::npos || dot == 0 || name.size() - dot - 1 != 3) return false;
  const std::string ext = ascii_lower(name.substr(dot + 1));
  return ext == "fon" || ext == "fnt";
}

// All entries are read before any is used; the first iteration error stops the read silently, so
// an unreadable folder yields nothing and a partly read one yields only what came before the
// error.
void collect_raster_files(const fs::path& folder, int depth, std::vector<fs::path>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  // Directory order is the file system's whim; sorting makes "first found" reproducible.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path() < b.path(); });
  for (const auto& entry : entries) {
    std::error_code type_ec;
    // A link is never followed into a folder; a link to anything else with the right extension is
    // taken, including one whose target is missing, since is_directory then reports false.
    if (entry.is_symlink(type_ec)) {
      if (!entry.is_directory(type_ec) && has_raster_extension(entry.path())) {
        out.push_back(entry.path());
      }
    } else if (entry.is_directory(type_ec)) {
      // The root is depth 0, so folders at depth 3 are read but not entered: files up to three
      // levels below the root are found.
      if (depth < kRasterScanDepth) collect_raster_files(entry.path(), depth + 1, out);
    } else if (has_raster_extension(entry.path())) {
      out.push_back(entry.path());
    }
  }
}

// Sizes come only from 96-resolution strikes when the family has any, otherwise from all, then are
// sorted and deduplicated; the family counts as fixed only if every strike is fixed, whatever its
// resolution.
FontFamily listing_for_raster(const RasterFamily& family) {
  std::vector<std::uint32_t> sizes;
  const bool any96 = std::any_of(family.strikes.begin(), family.strikes.end(),
                                 [](auto& s) { return s.resolution == kPreferredResolution; });
  bool all_fixed = true;
  for (const auto& strike : family.strikes) {
    if (!any96 || strike.resolution == kPreferredResolution) sizes.push_back(strike.points);
    all_fixed = all_fixed && strike.fixed;
  }
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return FontFamily{family.name, all_fixed, sizes};
}

// Lower-cases a listing key with the C library's Unicode case tables (simple, one code point
// to one code point); ASCII alone when no UTF-8 locale is available.
std::string unicode_lower(std::string_view text) {
  // Built once on first use; when "C.UTF-8" cannot be made, newlocale returns the null locale and
  // only A to Z are lowered.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : decode_utf8(text)) {
    char32_t lower = cp;
    if (cp >= 'A' && cp <= 'Z') {
      lower = cp + ('a' - 'A');
    } else if (cp >= 0x80 && utf8) {
      lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
    }
    append_utf8(out, lower);
  }
  return out;
}

}  // namespace

FontCatalogue::FontCatalogue(FtLibrary classic, FtLibrary modern)
    : library_a_(std::move(classic)), library_b_(std::move(modern)), database_("Courier New") {}

// The libraries are made first, so a FreeType failure ends the build before anything is loaded.
// Extra folders are both loaded into the database and scanned for raster files, and the built-in
// font is parsed last, so its failure discards everything gathered before it.
Result<std::unique_ptr<FontCatalogue>> FontCatalogue::build(const CatalogueOptions& options) {
  VELDRANE_TRY(library_a, make_ft_library(true));
  VELDRANE_TRY(library_b, make_ft_library(false));
  std::unique_ptr<FontCatalogue> catalogue(
      new FontCatalogue(std::move(library_a), std::move(library_b)));

  // Fixedsys Excelsior 3.01 is not among the memory fonts of this build; when the player
  // installs it, the system or user font folder brings it in like any other face.
  if (options.system_fonts) catalogue->database_.load_system_fonts();
  for (const auto& bytes : options.memory_fonts) {
    catalogue->database_.load_font_data(bytes, catalogue->library_b_);
  }
  for (const auto& dir : options.extra_font_dirs) catalogue->database_.load_fonts_dir(dir);

  if (options.system_fonts) {
    for (const auto& dir : configured_font_dirs()) catalogue->scan_raster_folder(dir);
  }
  for (const auto& dir : options.extra_font_dirs) catalogue->scan_raster_folder(dir);

  VELDRANE_TRY(builtin, parse_builtin_font(builtin_font_resource()));
  catalogue->builtin_ = std::move(builtin);
  return catalogue;
}

// Files are added in sorted path order, which decides which of two equal strikes is kept.
void FontCatalogue::scan_raster_folder(const fs::path& folder) {
  std::vector<fs::path> files;
  collect_raster_files(folder, 0, files);
  for (const auto& file : files) add_raster_file(file.string());
}

// Opens face 0 to learn how many faces the file holds, treating a count below 1 as 1, and reuses
// that face rather than opening it twice. A face is skipped without a family name, with a name
// that is not valid UTF-8, without a WinFNT header, or with a charset other than the ANSI and OEM
// constants.
void FontCatalogue::add_raster_file(const std::string& path) {
  auto first = open_face(library_a_, path, 0);
  if (!first) return;
  const FT_Long count = std::max<FT_Long>(1, (*first)->num_faces);
  for (FT_Long index = 0; index < count; ++index) {
    auto face = index == 0 ? std::move(first) : open_face(library_a_, path, index);
    if (!face) continue;
    const char* name = (*face)->family_name;
    if (!name || !is_valid_utf8(name)) continue;
    FT_WinFNT_HeaderRec header;
    if (FT_Get_WinFNT_Header(face->get(), &header) != 0) continue;
    if (header.charset != kAnsiCharset && header.charset != kOemCharset) continue;

    RasterStrike strike;
    strike.path = path;
    strike.face_index = static_cast<std::uint64_t>(index);
    strike.pixel_height = header.pixel_height;
    strike.points = header.nominal_point_size;
    strike.resolution = header.vertical_resolution;
    // A nonzero pixel width in the header marks the strike fixed; otherwise FreeType's fixed-width
    // flag decides.
    strike.fixed = header.pixel_width != 0 ? true : FT_IS_FIXED_WIDTH(face->get()) != 0;
    strike.charset = header.charset;

    // Families match by ASCII case-insensitive name, and the spelling seen first is the one kept.
    auto family =
        std::find_if(raster_families_.begin(), raster_families_.end(),
                     [&](const auto& f) { return equals_ignoring_ascii_case(f.name, name); });
    if (family == raster_families_.end()) {
      raster_families_.push_back(RasterFamily{name, {}});
      family = std::prev(raster_families_.end());
    }
    // A strike with the same pixel height and resolution as one already kept is dropped, so the
    // file found first wins.
    const bool duplicate =
        std::any_of(family->strikes.begin(), family->strikes.end(), [&](const auto& s) {
          return s.pixel_height == strike.pixel_height && s.resolution == strike.resolution;
        });
    if (!duplicate) family->strikes.push_back(std::move(strike));
  }
}

// Faces are keyed by the lower-cased first family name, so spellings that differ only in case
// merge and the first one seen is displayed. A family counts as monospace if any of its faces is
// monospaced or comes from memory, and the std::map returns the list sorted by lowered key.
std::vector<FontFamily> FontCatalogue::families() const {
  std::map<std::string, FontFamily> listing;
  for (const auto& face : database_.faces()) {
    if (face.families.empty()) continue;
    const std::string& name = face.families.front();
    auto [it, inserted] = listing.try_emplace(unicode_lower(name));
    if (inserted) {
      it->second.name = name;
      if (equals_ignoring_ascii_case(name, kFixedsysFamily)) {
        // A database Fixedsys gets the single size 12 when first inserted; later faces of the same
        // name keep that list.
        it->second.sizes = std::vector<std::uint32_t>{12};
      }
    }
    it->second.monospace = it->second.monospace || face.monospaced || face.from_memory();
  }
  // Stands in for the compiled-in Fixedsys face this build cannot carry, so the family is
  // always offered; an installed copy is used when present, other requests fall back.
  {
    // Guarantees the Fixedsys entry: a new one gets size 12, while one already made from the
    // database keeps its name and sizes and is only forced to monospace.
    auto [it, inserted] = listing.try_emplace(unicode_lower(kFixedsysFamily));
    if (inserted)
      it->second = FontFamily{std::string(kFixedsysFamily), true, std::vector<std::uint32_t>{12}};
    it->second.monospace = true;
  }
  for (const auto& family : raster_families_) {
    const std::string key = unicode_lower(family.name);
    // Runs after the Fixedsys entry is made, so a raster family of that name is also hidden.
    if (listing.count(key)) continue;  // a scalable family of the same name wins
    listing.emplace(key, listing_for_raster(family));
  }
  // Assignment, not try_emplace: the built-in entry replaces any same-named family from the
  // database or raster scan.
  listing[unicode_lower(kBuiltinFamily)] =
      FontFamily{std::string(kBuiltinFamily), true, std::vector<std::uint32_t>{10, 12, 15}};

  std::vector<FontFamily> out;
  out.reserve(listing.size());
  for (auto& [key, family] : listing) out.push_back(std::move(family));
  return out;
}

Result<std::shared_ptr<FaceEntry>> FontCatalogue::resolve(const FontSpec& spec) {
  // Antialias is part of the cache key because antialias-off faces are opened through the other
  // library.
  const bool antialias_off = effective_antialias(spec) == Antialias::Off;
  // The first raster family whose name matches in ASCII case-insensitively decides that the
  // request is served from raster strikes.
  auto raster = std::find_if(raster_families_.begin(), raster_families_.end(), [&](auto& f) {
    return equals_ignoring_ascii_case(f.name, spec.family);
  });
  const bool is_raster = raster != raster_families_.end();
  // Pixel size enters the key only for raster families, where each size opens a different strike;
  // every size of a scalable family shares one cached face. The family is keyed as spelled in the
  // request, so spellings differing in case are cached apart.
  FaceKey key{spec.family, spec.bold, spec.italic, antialias_off, is_raster ? spec.size_px : 0};
  if (auto hit = face_cache_.find(key); hit != face_cache_.end()) return hit->second;

  auto opened = is_raster ? open_raster(*raster, spec) : open_scalable(spec, antialias_off);
  // A failed open is not cached, so the next request tries again; faces_opened_ counts only
  // successful opens.
  if (!opened) return opened.error();
  ++faces_opened_;
  auto entry = std::make_shared<FaceEntry>(std::move(*opened));
  face_cache_.emplace(std::move(key), entry);
  return entry;
}

// Picks the strike whose pixel height is nearest the request; on a tie a 96-resolution strike
// beats a non-96 one, otherwise the earlier strike stays. With strikes 13 at 72 then 15 at 96 and
// a request of 14, both are 1 away and the 15 wins.
Result<FaceEntry> FontCatalogue::open_raster(const RasterFamily& family, const FontSpec& spec) {
  const RasterStrike* best = nullptr;
  std::int64_t best_distance = 0;
  for (const auto& strike : family.strikes) {
    const std::int64_t d =
        std::llabs(static_cast<std::int64_t>(strike.pixel_height) - spec.size_px);
    const bool better = !best || d < best_distance ||
                        (d == best_distance && strike.resolution == kPreferredResolution &&
                         best->resolution != kPreferredResolution);
    if (better) {
      best = &strike;
      best_distance = d;
    }
  }
  VELDRANE_TRY(face, open_face(library_a_, best->path, static_cast<FT_Long>(best->face_index)));
  // Makes the face's first charmap the active one for later character lookups.
  if (face->num_charmaps > 0) FT_Set_Charmap(face.get(), face->charmaps[0]);
  FT_WinFNT_HeaderRec header;
  // The header is read again from the opened face so leading, ascent and pixel height come from
  // the file itself.
  if (FT_Get_WinFNT_Header(face.get(), &header) != 0) return make_error("not a raster font");
  return FaceEntry{
      .family = family.name,
      .raster = true,
      .charset = best->charset,
      .external_leading = header.external_leading,
      .ascent = header.ascent,
      .pixel_height = header.pixel_height,
      .font_bytes = nullptr,
      .face = std::move(face),
      .monospace = best->fixed,
      .synthetic_bold = spec.bold,
      .pixel_size = std::nullopt,
  };
}

// Tries the requested family, then each fallback in order, at weight 700 for bold or 400 otherwise
// and the requested style; the first family that answers becomes the entry's family name.
Result<FaceEntry> FontCatalogue::open_scalable(const FontSpec& spec, bool antialias_off) {
  const std::uint16_t weight = spec.bold ? 700 : 400;
  const FontStyle style = spec.italic ? FontStyle::Italic : FontStyle::Normal;
  std::optional<FaceId> id;
  std::string family;
  std::vector<std::string> tries{spec.family};
  for (const char* fallback : kFallbackFamilies) tries.emplace_back(fallback);
  for (const auto& name : tries) {
    id = database_.query(FamilyQuery{name, false}, weight, kStretchNormal, style);
    if (id) {
      family = name;
      break;
    }
  }
  if (!id) {
    // A last query with no family name, at regular weight and upright style; the family name is
    // then the found face's first one, or stays empty if it has none.
    id = database_.query(FamilyQuery{"", true}, 400, kStretchNormal, FontStyle::Normal);
    if (id && database_.face(*id) && !database_.face(*id)->families.empty()) {
      family = database_.face(*id)->families.front();
    }
  }
  if (!id) return make_error("no usable font installed");
  const DatabaseFace* found = database_.face(*id);
  if (!found) return make_error("font vanished");

  // Antialias off uses the same library as raster faces; the other library serves antialiased
  // faces.
  const FtLibrary& library = antialias_off ? library_a_ : library_b_;
  std::shared_ptr<const std::vector<unsigned char>> bytes;
  Result<FtFace> face = make_error("font vanished");
  if (found->from_memory()) {
    // A private copy: the face reads from these bytes for as long as it lives.
    bytes = std::make_shared<const std::vector<unsigned char>>(*found->data);
    face = open_memory_face(library, bytes->data(), bytes->size(), found->index);
  } else {
    // A stored path that is not valid UTF-8 is refused rather than opened.
    if (!is_valid_utf8(found->path)) return make_error("font path is not valid UTF-8");
    face = open_face(library, found->path, found->index);
  }
  if (!face) return face.error();
  return FaceEntry{
      .family = family,
      .raster = false,
      .charset = 0,
      .external_leading = 0,
      .ascent = 0,
      .pixel_height = 0,
      .font_bytes = std::move(bytes),
      .face = std::move(*face),
      .monospace = found->monospaced || found->from_memory(),
      .synthetic_bold = spec.bold && found->weight < 600,
      .pixel_size = std::nullopt,
  };
}

}  // namespace veldrane
