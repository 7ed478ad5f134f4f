/*
 * Creates FreeType libraries and faces in owning handles and turns FreeType error codes into text.
 * Libraries come from FT_New_Library over a malloc-based memory record plus the default modules,
 * optionally with the classic TrueType interpreter. Failures return an error Result, and a library
 * or face that FreeType refuses to close aborts the process.
 */
#include "glyphs/freetype_handles.h"

#include <cstdlib>
#include <cstring>

#include FT_MODULE_H
#include FT_DRIVER_H
#include FT_SYSTEM_H

namespace veldrane {

namespace {

struct FtErrorText {
  int code;
  const char* text;
};

#undef FTERRORS_H_
// FT_ERRORS_H expands once per error into {code, text} entries ended by a null sentinel;
// undefining its guard lets it be included again.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
const FtErrorText kFtErrors[] =
#include FT_ERRORS_H

    // FT_Init_FreeType would also read FREETYPE_PROPERTIES from the environment; the libraries here
    // are built by hand so that hinting does not depend on the user's environment.
    void * ft_alloc(FT_Memory, long size) {
  return std::malloc(static_cast<std::size_t>(size));
}
void ft_free(FT_Memory, void* block) {
  std::free(block);
}
void* ft_realloc(FT_Memory, long, long new_size, void* block) {
  return std::realloc(block, static_cast<std::size_t>(new_size));
}
FT_MemoryRec_ ft_memory{nullptr, ft_alloc, ft_free, ft_realloc};

}  // namespace

std::string freetype_error_text(FT_Error error) {
  for (const auto& e : kFtErrors) {
    // FT_ERROR_BASE strips module bits so a module-tagged error still finds its text; an unknown
    // code gets a numbered message.
    if (e.text && e.code == FT_ERROR_BASE(error)) return e.text;
  }
  return "FreeType error " + std::to_string(error);
}

Result<FtLibrary> make_ft_library(bool classic_interpreter) {
  FT_Library raw = nullptr;
  if (FT_Error err = FT_New_Library(&ft_memory, &raw)) {
    return make_error(freetype_error_text(err));
  }
  FtLibrary library(raw, [](FT_Library lib) {
    // A library FreeType refuses to release means a face leaked past it: a programming error.
    if (FT_Done_Library(lib) != 0) std::abort();
  });
  // FT_New_Library starts with no modules, so without this no font format would open.
  FT_Add_Default_Modules(raw);
  if (classic_interpreter) {
    // Version 35 selects the classic bytecode interpreter for this library only.
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    if (FT_Error err = FT_Property_Set(raw, "truetype", "interpreter-version", &version)) {
      return make_error(freetype_error_text(err));
    }
  }
  return library;
}

void FtFaceCloser::operator()(FT_Face face) const {
  if (FT_Done_Face(face) != 0) std::abort();
}

Result<FtFace> open_face(const FtLibrary& library, const std::string& path, FT_Long index) {
  // An embedded NUL would cut the C string passed to FreeType and open another path.
  if (std::memchr(path.data(), '\0', path.size())) {
    return make_error("font path holds a NUL character: " + path);
  }
  FT_Face face = nullptr;
  if (FT_Error err = FT_New_Face(library.get(), path.c_str(), index, &face)) {
    return make_error(freetype_error_text(err));
  }
  return FtFace(library, face);
}

Result<FtFace> open_memory_face(const FtLibrary& library, const unsigned char* data,
                                std::size_t size, FT_Long index) {
  FT_Face face = nullptr;
  if (FT_Error err =
          FT_New_Memory_Face(library.get(), data, static_cast<FT_Long>(size), index, &face)) {
    return make_error(freetype_error_text(err));
  }
  return FtFace(library, face);
}

}  // namespace veldrane
