// font_faces.h
//
// FontFaces is the installed faces that fontconfig matches best to a font
// family, best first: the family's own, then its fallbacks for characters
// it lacks. The PNG writer renders its texts in them and the SVG writer
// measures its texts with them, so that a long text shrinks alike in both.
//
// One instance per drawing written; not thread-safe (FreeType and
// fontconfig state is its own). Faces it returns live as long as it does.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>

namespace tolvane::labels {

class FontFaces {
 public:
  // Raises LabelError when FreeType does not start or no font is installed
  // for `family`.
  explicit FontFaces(const std::string& family);
  ~FontFaces();
  FontFaces(const FontFaces&) = delete;
  FontFaces& operator=(const FontFaces&) = delete;

  // The first face that has a glyph for `c` (the first face that opens
  // when none has), its size set to `pixels` per em; nullptr when no face
  // opens.
  FT_Face FaceFor(char32_t c, double pixels);

  // The advance of `text` in ems, unhinted, each character in the face
  // FaceFor picks for it.
  double Ems(std::u32string_view text);

 private:
  FT_Face FaceWith(char32_t c);
  FT_Face Open(std::size_t i);
  void Release();

  FT_Library library_ = nullptr;
  FcConfig* config_ = nullptr;
  std::vector<std::pair<std::string, int>> files_;
  std::vector<FT_Face> faces_;
};

}  // namespace tolvane::labels
