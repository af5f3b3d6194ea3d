// res_loader.h
//
// ResLoader is the resource loader "Tiplow.Loader": the translated text of a
// key in a language, read from compiled GNU gettext catalogues. The
// catalogue of language L with base name B is the file "B.L.mo" in the
// resource folder; the build compiles the .po sources of resources/ into
// that form (msgfmt). Keys are the simplified-Chinese literals, so "chs"
// needs no catalogue.
//
// The catalogue helpers below are shared with the form-resource loader,
// which reads the window captions (keys with a context) from the same files.
//
// ResLoader is one object per user; not thread-safe. Catalogues are loaded
// once per process, cached by path, and immutable: sharing them between
// threads is safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "suite/services.h"

namespace tolvane::services {

// Numbers of the errors that the resource loaders raise.
inline constexpr int32_t kErrFileNotFound = 53;
inline constexpr int32_t kErrBadFileFormat = 321;

// The language whose texts are the keys themselves.
inline constexpr const char* kKeyLanguage = "chs";

// A compiled gettext catalogue (.mo): translations by msgid, optionally
// under a msgctxt. The header entry and untranslated entries are not in it;
// a plural entry is found by its singular msgid.
class Catalogue {
 public:
  Catalogue() = default;  // empty: knows no key

  // Parses the bytes of a .mo file (either byte order). Raises
  // kErrBadFileFormat naming `name` when they are not a valid catalogue.
  static Catalogue Parse(std::string_view bytes, const std::string& name);

  // The translation of `msgid` under `context` ("" = no context), or
  // nothing when the catalogue lacks it.
  // For a plural entry this is its first form.
  std::optional<std::string_view> Find(std::string_view context, std::string_view msgid) const;
  // The form for the number `n` of the entry with the singular `msgid`, or
  // nothing when the catalogue lacks it. The catalogues' languages have
  // one form (Chinese), or two with the second for every n but 1
  // (English): the form is the first for n == 1 and the second, where the
  // entry has one, otherwise.
  std::optional<std::string_view> FindPlural(std::string_view context, std::string_view msgid,
                                             uint64_t n) const;
  std::size_t Size() const { return entries_.size(); }

 private:
  // "ctxt\x04id" or "id" -> the translation; the forms of a plural entry
  // are NUL-separated.
  std::unordered_map<std::string, std::string> entries_;
};

// The bytes of the resource file `path`. Raises kErrFileNotFound naming
// the file when it is missing or unreadable, and kErrBadFileFormat when it is
// too large to be a resource (64 MiB); `source` is the raising component.
std::string ReadResourceFile(const std::filesystem::path& path, const std::string& source);

// `directory` itself, or the product's resource folder
// (platform/resource_folder.h) when it is empty.
std::filesystem::path ResolveResourceDirectory(const std::string& directory);

// True for a name that may stand in a resource file name: letters, digits,
// '_' and '-' only, not empty. Base names and language ids must be such
// names, so that no setting can point outside the resource folder.
bool IsPlainResourceName(std::string_view name);

// The catalogue "<base_name>.<language_id>.mo" in `directory`, loaded once
// per process and shared. When the file is missing, "chs" answers an empty
// catalogue and every other language raises kErrFileNotFound naming the
// file. Raises kErrBadFileFormat for a file that is not a catalogue and
// kErrInvalidProcedureCall (5) for a base name or language id that is not a
// plain name. Thread-safe.
std::shared_ptr<const Catalogue> LoadCatalogue(const std::filesystem::path& directory,
                                               std::string_view base_name,
                                               std::string_view language_id);

class ResLoader : public IResLoader {
 public:
  ResLoader() = default;

  // "" means the product's resource folder (ResourceFolder()); anything
  // else names the folder.
  void SetResDirectory(const std::string& directory) override;
  // Raise kErrInvalidPropertyValue (380), and keep the earlier value, for a
  // value that is not a plain name (IsPlainResourceName).
  void SetResFileBaseName(const std::string& base_name) override;
  void SetLanguageID(const std::string& language_id) override;

  // The catalogue's text for `key` in the language last set, or `key` itself
  // when the catalogue lacks it ("" answers ""). Raises
  // kErrInvalidProcedureCall while no base name or language is set, and
  // what LoadCatalogue raises (a missing catalogue, a broken file).
  std::string LoadString(const std::string& key) override;

 private:
  std::string directory_;
  std::string base_name_;
  std::string language_id_;
  std::shared_ptr<const Catalogue> catalogue_;  // for the settings above, once loaded
};

}  // namespace tolvane::services
