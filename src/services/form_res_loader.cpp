/*
 * Gives a window and its controls the font and the captions of one language. LoadFormFonts reads
 * the ini text once per folder path, Parse turns it into a map from section name to family and
 * size, and For picks the entry that SetFrmFont applies. LoadLorrinStrings instead looks each
 * caption up in a catalogue and answers what it set as a StringList. Both fetch their resource
 * before they touch the form, so a failed load leaves it unchanged.
 */
#include "services/form_res_loader.h"

#include <mutex>
#include <optional>
#include <string_view>

#include "platform/error.h"
#include "platform/form.h"
#include "platform/resource_folder.h"
#include "platform/variant.h"
#include "services/messages.h"
#include "services/res_loader.h"
#include "suite/prog_ids.h"

namespace tolvane::services {
namespace {

namespace fs = std::filesystem;

constexpr double kMinFontSize = 1;
constexpr double kMaxFontSize = 200;

// The result is a view into `text`. Carriage returns count as blanks, so lines that end in CRLF
// parse like those that end in LF.
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// `why` is a text of the services.
[[noreturn]] void RaiseBadLine(const std::string& name, int line, const char* why) {
  Raise(
      kErrBadFileFormat, kProgIdFormResLoader,
      ServiceText("Bad file format: {file} line {line}: {reason}",
                  {{"file", name}, {"line", std::to_string(line)}, {"reason", ServiceText(why)}}));
}

}  // namespace

FormFonts FormFonts::Parse(std::string_view text, const std::string& name) {
  FormFonts fonts;
  fonts.name_ = name;
  std::string section;
  int line_number = 0;
  while (!text.empty()) {
    // Without a final newline `end` is npos: substr then takes the rest of the text, and the loop
    // ends after this line.
    const std::size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // A lone "[" is refused here, so the substr below has at least two characters to work on;
      // "[]" gets past and is refused as nameless.
      if (line.back() != ']') {
        RaiseBadLine(name, line_number, ServiceTextLater("a section is not closed"));
      }
      section = std::string(TrimBlanks(line.substr(1, line.size() - 2)));
      if (section.empty()) {
        RaiseBadLine(name, line_number, ServiceTextLater("a section has no name"));
      }
      // Creates the entry even if no key follows; For then refuses it. A section that appears
      // twice goes on filling the same entry, and the later value wins.
      fonts.fonts_[section];
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      RaiseBadLine(name, line_number, ServiceTextLater("expected key = value"));
    }
    if (section.empty()) {
      RaiseBadLine(name, line_number, ServiceTextLater("a value outside any section"));
    }
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    const std::string_view value = TrimBlanks(line.substr(equals + 1));
    Entry& entry = fonts.fonts_[section];
    if (key == "family") {
      if (value.empty()) RaiseBadLine(name, line_number, ServiceTextLater("an empty font family"));
      entry.family = std::string(value);
    } else if (key == "size") {
      std::optional<double> size = ParseNumber(value);
      // Written as a negated range test so that a NaN, for which both comparisons are false, would
      // be refused too.
      if (!size || !(*size >= kMinFontSize && *size <= kMaxFontSize)) {
        RaiseBadLine(name, line_number,
                     ServiceTextLater("a font size is a number of points from 1 to 200"));
      }
      entry.size = *size;
    }
    // Other keys are left for later versions of the file.
  }
  return fonts;
}

FontSpec FormFonts::For(const std::string& language_id) const {
  auto it = fonts_.find(language_id);
  // Size 0 marks an entry that got no size key, since Parse accepts nothing below 1.
  if (it == fonts_.end() || it->second.family.empty() || it->second.size <= 0) {
    Raise(kErrInvalidProcedureCall, kProgIdFormResLoader,
          ServiceText("Invalid procedure call: {file} has no font for the language '{language}'",
                      {{"file", name_}, {"language", language_id}}));
  }
  FontSpec font;
  font.name = it->second.family;
  font.size = it->second.size;
  return font;
}

std::shared_ptr<const FormFonts> LoadFormFonts(const fs::path& directory) {
  const fs::path path = (directory / kFormFontsFile).lexically_normal();
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const FormFonts>> cache;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(path.string());
    if (it != cache.end()) return it->second;
  }
  // Reading and parsing happen without the lock, so two threads may both do it for one path;
  // emplace keeps the first result and both get that one. A failure throws before emplace, so
  // nothing is cached and the next call reads again.
  const std::string text = ReadResourceFile(path, kProgIdFormResLoader);
  auto fonts = std::make_shared<const FormFonts>(FormFonts::Parse(text, path.string()));
  std::lock_guard<std::mutex> lock(mutex);
  return cache.emplace(path.string(), std::move(fonts)).first->second;
}

std::string StringList::Item(int32_t index) {
  if (index < 1 || index > UBound()) {
    Raise(kErrSubscriptOutOfRange, kProgIdFormResLoader, "Subscript out of range");
  }
  return items_[static_cast<std::size_t>(index - 1)];
}

Variant FormResLoader::SetFrmFont(Form& form, const std::string& language_id) {
  const FontSpec font = LoadFormFonts(ResourceFolder())->For(language_id);
  // Takes only the bold flag from the object's current font: a bold 12-point label given Noto Sans
  // 9 becomes bold Noto Sans 9.
  auto with_bold_of = [&font](const FontSpec& designed) {
    FontSpec result = font;
    result.bold = designed.bold;
    return result;
  };
  form.SetFont(with_bold_of(form.Font()));
  for (Control* control : form.Controls()) control->SetFont(with_bold_of(control->Font()));
  return Variant(font.name + " " + FormatNumber(font.size));
}

std::shared_ptr<IStringList> FormResLoader::LoadLorrinStrings(Form& form,
                                                              const std::string& language_id,
                                                              const std::string& res_directory,
                                                              const std::string& res_base_name,
                                                              ObjectPtr& extra) {
  (void)extra;
  std::shared_ptr<const Catalogue> catalogue =
      LoadCatalogue(ResolveResourceDirectory(res_directory), res_base_name, language_id);
  const bool designed_language = language_id == kKeyLanguage;
  std::vector<std::string> set;

  // Answers the caption of `context` for the designed `caption`, or nothing
  // when it stays as it is and does not count as this language's.
  auto caption_for = [&](const std::string& context,
                         const std::string& caption) -> std::optional<std::string> {
    if (caption.empty()) return std::nullopt;  // "" is the catalogue header's msgid
    // The caption held at the time of the call serves as the msgid, so the designed captions must
    // still be in place.
    if (std::optional<std::string_view> found = catalogue->Find(context, caption)) {
      return std::string(*found);
    }
    // In the key language a caption without an entry is set again unchanged and listed. In another
    // language the object is left alone and stays out of the list.
    if (designed_language) return caption;
    return std::nullopt;
  };

  if (std::optional<std::string> caption = caption_for(form.Name(), form.Caption())) {
    form.SetCaption(*caption);
    set.push_back(form.Name() + "=" + *caption);
  }
  for (Control* control : form.Controls()) {
    const std::string context = form.Name() + "." + control->Name();
    if (std::optional<std::string> caption = caption_for(context, control->Caption())) {
      control->SetCaption(*caption);
      set.push_back(control->Name() + "=" + *caption);
    }
  }
  return std::make_shared<StringList>(std::move(set));
}

}  // namespace tolvane::services
