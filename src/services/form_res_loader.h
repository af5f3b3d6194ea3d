// form_res_loader.h
//
// FormResLoader is the form-resource loader "Lorrin.LorrinLoader": it sets
// the fonts and the captions of a window and its controls for a language.
//
// Fonts come from "form_fonts.ini" in the resource folder: one section per
// language id with the keys `family` and `size` (points); every object of the
// window gets that family and size and keeps its own bold setting.
//
// Captions come from the translation catalogues of ResLoader (res_loader.h):
// the window's caption is the msgid under the msgctxt "<window>", a control's
// under "<window>.<control>", the msgid being the designed simplified-Chinese
// caption. A caption the catalogue lacks stays as designed.
//
// One object per user; not thread-safe. Resource files are read once per
// process and shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/control.h"
#include "suite/services.h"

namespace tolvane::services {

inline constexpr const char* kFormFontsFile = "form_fonts.ini";

// The fonts of the windows by language id.
class FormFonts {
 public:
  // Parses the text of a fonts file; raises kErrBadFileFormat naming `name`
  // and the line for a line that is not a section, a `key = value` pair, a
  // comment (# or ;) or blank, and for a size that is not a number of
  // points between 1 and 200.
  static FormFonts Parse(std::string_view text, const std::string& name);

  // The font for `language_id` (family and size; not bold). Raises
  // kErrInvalidProcedureCall (5) when the file names no family or size for it.
  FontSpec For(const std::string& language_id) const;

 private:
  struct Entry {
    std::string family;
    double size = 0;
  };
  std::map<std::string, Entry> fonts_;
  std::string name_;
};

// form_fonts.ini in `directory`, read once per process. Raises
// kErrFileNotFound when it is missing. Thread-safe.
std::shared_ptr<const FormFonts> LoadFormFonts(const std::filesystem::path& directory);

// The list that LoadLorrinStrings answers: LBound 1, UBound the number of
// items (0 when empty). Item raises kErrSubscriptOutOfRange (9) outside them.
class StringList : public IStringList {
 public:
  explicit StringList(std::vector<std::string> items) : items_(std::move(items)) {}
  int32_t LBound() override { return 1; }
  int32_t UBound() override { return static_cast<int32_t>(items_.size()); }
  std::string Item(int32_t index) override;

 private:
  std::vector<std::string> items_;
};

class FormResLoader : public IFormResLoader {
 public:
  FormResLoader() = default;

  // Sets the font of `form` and of each of its controls to the font of
  // `language_id` from the default resource folder. Answers the font as text
  // ("Noto Sans 9"). Raises, and changes nothing, when the fonts file is
  // missing or broken or has no font for the language.
  Variant SetFrmFont(Form& form, const std::string& language_id) override;

  // Sets the captions of `form` and of its captioned controls to their
  // translations in `language_id`, from the catalogue "<res_base_name>.
  // <language_id>.mo" in `res_directory` ("" = the default resource folder).
  // Answers one item "<name>=<caption>" for each object whose caption is now
  // the one of the language, window first, then controls in creation order:
  // the translated ones, and in "chs" every captioned object (the designed
  // captions are simplified Chinese). `extra` is not used. Raises, and
  // changes nothing, when the catalogue cannot be loaded (LoadCatalogue).
  std::shared_ptr<IStringList> LoadLorrinStrings(Form& form, const std::string& language_id,
                                                 const std::string& res_directory,
                                                 const std::string& res_base_name,
                                                 ObjectPtr& extra) override;
};

}  // namespace tolvane::services
