/*
 * Finds font files through fontconfig once, in the constructor, and opens them with FreeType only
 * when a character needs them. files_ and faces_ run in parallel, best match first, and FaceWith
 * walks them for each character through Open. FaceFor and Ems share these faces, so a glyph loaded
 * by one replaces what the other left in the face's glyph slot.
 */
#include "labels/font_faces.h"

#include <cmath>

#include "labels/label_error.h"

namespace tolvane::labels {
namespace {

// Faces tried for a character: the family's own and its first fallbacks.
constexpr std::size_t kMaxFaces = 6;

}  // namespace

FontFaces::FontFaces(const std::string& family) {
  if (FT_Init_FreeType(&library_) != 0) throw LabelError("FreeType 无法启动");
  config_ = FcInitLoadConfigAndFonts();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (config_ && pattern) {
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(config_, pattern, FcTrue, nullptr, &result);
    for (int i = 0; set && i < set->nfont && files_.size() < kMaxFaces; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      // The name is copied, since the string belongs to the set destroyed below.
      files_.push_back({reinterpret_cast<const char*>(file), index});
    }
    if (set) FcFontSetDestroy(set);
  }
  if (pattern) FcPatternDestroy(pattern);
  faces_.resize(files_.size(), nullptr);
  if (files_.empty()) {
    // A constructor that throws gets no destructor call, so it must release here.
    Release();
    throw LabelError("没有安装标签文字所用的字体（{family}）", {{"family", family}});
  }
}

FontFaces::~FontFaces() { Release(); }

FT_Face FontFaces::FaceFor(char32_t c, double pixels) {
  FT_Face face = FaceWith(c);
  // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel: 12.5 pixels becomes 800.
  if (face) FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64)), 72, 72);
  return face;
}

double FontFaces::Ems(std::u32string_view text) {
  double ems = 0;
  for (char32_t c : text) {
    FT_Face face = FaceWith(c);
    if (face && face->units_per_EM > 0 && FT_Load_Char(face, c, FT_LOAD_NO_SCALE) == 0) {
      // Unscaled advances are in font units: 500 in a face of 1000 units per em adds 0.5.
      ems += static_cast<double>(face->glyph->advance.x) / face->units_per_EM;
    }
  }
  return ems;
}

FT_Face FontFaces::FaceWith(char32_t c) {
  FT_Face first = nullptr;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    FT_Face face = Open(i);
    if (!face) continue;
    if (!first) first = face;
    if (FT_Get_Char_Index(face, c) != 0) return face;
  }
  return first;
}

FT_Face FontFaces::Open(std::size_t i) {
  if (!faces_[i] &&
      FT_New_Face(library_, files_[i].first.c_str(), files_[i].second, &faces_[i]) != 0) {
    faces_[i] = nullptr;
  }
  return faces_[i];
}

void FontFaces::Release() {
  for (FT_Face& face : faces_) {
    // Faces must go before the library that owns them.
    if (face) FT_Done_Face(face);
    face = nullptr;
  }
  if (library_) FT_Done_FreeType(library_);
  library_ = nullptr;
  if (config_) FcConfigDestroy(config_);
  config_ = nullptr;
}

}  // namespace tolvane::labels
