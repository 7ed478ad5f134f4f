#pragma once

#include <ft2build.h>

#include <memory>
#include <string>
#include FT_FREETYPE_H

#include "core/result.h"

namespace veldrane {

// FreeType's message for an error code ("unknown file format", ...).
std::string freetype_error_text(FT_Error error);

// A FreeType library object. Shared so that every face opened in it keeps it alive: the
// library is released only after the last of its faces is closed.
using FtLibrary = std::shared_ptr<FT_LibraryRec_>;

// A library with FreeType's default modules; `classic_interpreter` selects the version 35
// TrueType bytecode interpreter.
Result<FtLibrary> make_ft_library(bool classic_interpreter);

struct FtFaceCloser {
  void operator()(FT_Face face) const;
};

// An opened face together with the library it belongs to (closed first, released after).
class FtFace {
 public:
  FtFace(FtLibrary library, FT_Face face) : library_(std::move(library)), face_(face) {}
  FT_Face get() const { return face_.get(); }
  FT_Face operator->() const { return face_.get(); }

 private:
  FtLibrary library_;
  std::unique_ptr<FT_FaceRec_, FtFaceCloser> face_;
};

// Opens one face of a file; a path that FreeType cannot take (holding a NUL) fails.
Result<FtFace> open_face(const FtLibrary& library, const std::string& path, FT_Long index);
// Opens one face of font data that the caller keeps alive for the face's whole life.
Result<FtFace> open_memory_face(const FtLibrary& library, const unsigned char* data,
                                std::size_t size, FT_Long index);

}  // namespace veldrane
