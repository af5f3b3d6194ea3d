/*
 * Reads compiled gettext catalogues and answers translated texts from them. LoadString fetches its
 * catalogue through LoadCatalogue on first use and keeps it until a setter changes one of the
 * three settings. LoadCatalogue looks in a process-wide map guarded by a mutex, and on a miss
 * reads the whole file and hands its bytes to Catalogue::Parse. Parse checks tables and strings
 * against the file size and copies what it keeps, so a catalogue does not depend on those bytes.
 */
#include "services/res_loader.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/error.h"
#include "platform/resource_folder.h"
#include "services/messages.h"
#include "suite/prog_ids.h"

namespace tolvane::services {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMoMagic = 0x950412de;
// The same four bytes in reverse: what a file written in the other byte order shows when its first
// word is read natively.
constexpr uint32_t kMoMagicSwapped = 0xde120495;
constexpr char kContextSeparator = '\x04';
// No resource file of ours comes near this; a larger file is not one.
constexpr std::uintmax_t kMaxResourceBytes = 64u << 20;

// `why` is a text of the services.
[[noreturn]] void RaiseBadFormat(const std::string& name, const char* why) {
  Raise(kErrBadFileFormat, kProgIdResLoader,
        ServiceText("Bad file format: {file} is not a compiled catalogue ({reason})",
                    {{"file", name}, {"reason", ServiceText(why)}}));
}

// Copies the word because offset need not be aligned. The caller must have made sure that four
// bytes are there.
uint32_t ReadWord(std::string_view bytes, std::size_t offset, bool swapped) {
  uint32_t word;
  std::memcpy(&word, bytes.data() + offset, sizeof word);
  if (swapped) word = __builtin_bswap32(word);
  return word;
}

}  // namespace

Catalogue Catalogue::Parse(std::string_view bytes, const std::string& name) {
  // The header is seven 32-bit words. The last one read below ends at byte 20, so those reads need
  // no check of their own.
  if (bytes.size() < 28) RaiseBadFormat(name, ServiceTextLater("too short"));
  uint32_t magic;
  std::memcpy(&magic, bytes.data(), sizeof magic);
  if (magic != kMoMagic && magic != kMoMagicSwapped)
    RaiseBadFormat(name, ServiceTextLater("no catalogue magic"));
  const bool swapped = magic == kMoMagicSwapped;
  const uint32_t revision = ReadWord(bytes, 4, swapped);
  // The major revision is in the upper 16 bits; the minor one is ignored, so 0x00010002 passes as
  // major 1.
  if ((revision >> 16) > 1) RaiseBadFormat(name, ServiceTextLater("unknown revision"));
  // Held in 64 bits so that the bounds check cannot wrap: a count of 0x20000000 times 8 would be 0
  // in 32 bits and pass.
  const uint64_t count = ReadWord(bytes, 8, swapped);
  const uint64_t originals = ReadWord(bytes, 12, swapped);
  const uint64_t translations = ReadWord(bytes, 16, swapped);
  // Each table entry takes 8 bytes, so 3 strings with a table at 28 need at least 52 bytes.
  if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size()) {
    RaiseBadFormat(name, ServiceTextLater("string tables out of bounds"));
  }
  // A string is (length, offset). Plural entries hold their forms
  // NUL-separated: of the msgid only the singular is the key.
  auto string_at = [&](uint64_t table, uint64_t index) {
    const uint64_t length = ReadWord(bytes, table + index * 8, swapped);
    const uint64_t offset = ReadWord(bytes, table + index * 8 + 4, swapped);
    // A string may end exactly at the end of the file.
    if (offset + length > bytes.size())
      RaiseBadFormat(name, ServiceTextLater("string out of bounds"));
    return bytes.substr(offset, length);
  };

  Catalogue catalogue;
  for (uint64_t i = 0; i < count; ++i) {
    std::string_view original = string_at(originals, i);
    // A plural msgid "file\0files" becomes the key "file"; without a NUL the whole text stays.
    original = original.substr(0, original.find('\0'));
    if (original.empty()) continue;  // the header entry
    std::string_view translated = string_at(translations, i);
    // An untranslated entry is left out, so that a lookup finds nothing and LoadString answers the
    // key.
    if (translated.empty() || translated.front() == '\0') continue;
    // Should a msgid occur twice, the first entry stays.
    catalogue.entries_.emplace(std::string(original), std::string(translated));
  }
  return catalogue;
}

namespace {

std::string EntryKey(std::string_view context, std::string_view msgid) {
  std::string key;
  if (!context.empty()) {
    key.reserve(context.size() + 1 + msgid.size());
    key.append(context).push_back(kContextSeparator);
  }
  key.append(msgid);
  return key;
}

}  // namespace

std::optional<std::string_view> Catalogue::Find(std::string_view context,
                                                std::string_view msgid) const {
  return FindPlural(context, msgid, 1);
}

std::optional<std::string_view> Catalogue::FindPlural(std::string_view context,
                                                      std::string_view msgid, uint64_t n) const {
  // The views returned below point into entries_ and are valid only while this catalogue lives.
  auto it = entries_.find(EntryKey(context, msgid));
  if (it == entries_.end()) return std::nullopt;
  std::string_view forms = it->second;
  const std::size_t second = forms.find('\0');
  // For "file\0files" second is 4: n = 1 gives "file", while 0 or 5 gives "files". With a single
  // form, substr up to npos returns all of it.
  if (n == 1 || second == std::string_view::npos) return forms.substr(0, second);
  forms.remove_prefix(second + 1);
  return forms.substr(0, forms.find('\0'));
}

std::string ReadResourceFile(const fs::path& path, const std::string& source) {
  std::error_code error;
  // The error_code overload keeps a missing file from throwing a filesystem exception, so the
  // error raised is the service's own.
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) {
    Raise(kErrFileNotFound, source,
          ServiceText("File not found: {file}", {{"file", path.string()}}));
  }
  // Checked before the buffer of that size is allocated.
  if (size > kMaxResourceBytes) {
    Raise(kErrBadFileFormat, source,
          ServiceText("Bad file format: {file} is too large", {{"file", path.string()}}));
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // A file that shrank after its size was taken fails here instead of yielding padded bytes.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    Raise(kErrFileNotFound, source, ServiceText("Cannot read {file}", {{"file", path.string()}}));
  }
  return bytes;
}

fs::path ResolveResourceDirectory(const std::string& directory) {
  return directory.empty() ? ResourceFolder() : fs::path(directory);
}

bool IsPlainResourceName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Explicit ranges do not depend on the locale, and they leave out '.' and the path separators.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

std::shared_ptr<const Catalogue> LoadCatalogue(const fs::path& directory,
                                               std::string_view base_name,
                                               std::string_view language_id) {
  if (!IsPlainResourceName(base_name) || !IsPlainResourceName(language_id)) {
    Raise(kErrInvalidProcedureCall, kProgIdResLoader,
          ServiceText("Invalid procedure call: a catalogue base name and language id are plain "
                      "names"));
  }
  // Normalised because the path is the cache key: "res/./a.chs.mo" and "res/a.chs.mo" share one
  // entry.
  const fs::path path =
      (directory / (std::string(base_name) + "." + std::string(language_id) + ".mo"))
          .lexically_normal();

  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Catalogue>> cache;
  {
    // Held for the lookup only, so that reading a file does not block other threads.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(path.string());
    if (it != cache.end()) return it->second;
  }

  std::error_code error;
  if (!fs::exists(path, error)) {
    // The keys are the simplified-Chinese texts: without a catalogue they
    // answer themselves. Not cached, so that a catalogue added later counts.
    if (language_id == kKeyLanguage) return std::make_shared<const Catalogue>();
    Raise(kErrFileNotFound, kProgIdResLoader,
          ServiceText("File not found: {file}", {{"file", path.string()}}));
  }
  // If reading or parsing raises, nothing is cached and the next call tries again.
  auto loaded = std::make_shared<const Catalogue>(Catalogue::Parse(ReadResourceFile(path, kProgIdResLoader), path.string()));
  std::lock_guard<std::mutex> lock(mutex);
  // Another thread may have loaded it meanwhile; both copies are equal.
  return cache.emplace(path.string(), std::move(loaded)).first->second;
}

void ResLoader::SetResDirectory(const std::string& directory) {
  if (directory == directory_) return;
  directory_ = directory;
  // The held catalogue belongs to the old settings; the next LoadString loads the right one.
  catalogue_.reset();
}

void ResLoader::SetResFileBaseName(const std::string& base_name) {
  if (base_name == base_name_) return;
  // Checked before the assignment, so a refused value leaves name and catalogue as they were. An
  // empty name is refused too, once one is set.
  if (!IsPlainResourceName(base_name)) {
    Raise(kErrInvalidPropertyValue, kProgIdResLoader,
          ServiceText("Invalid property value: ResFileBaseName must be a plain file name"));
  }
  base_name_ = base_name;
  catalogue_.reset();
}

void ResLoader::SetLanguageID(const std::string& language_id) {
  // Set before every lookup: the same value must cost nothing.
  if (language_id == language_id_) return;
  if (!IsPlainResourceName(language_id)) {
    Raise(kErrInvalidPropertyValue, kProgIdResLoader,
          ServiceText("Invalid property value: LanguageID must be a plain language id"));
  }
  language_id_ = language_id;
  catalogue_.reset();
}

std::string ResLoader::LoadString(const std::string& key) {
  if (base_name_.empty() || language_id_.empty()) {
    Raise(kErrInvalidProcedureCall, kProgIdResLoader,
          ServiceText("Invalid procedure call: set ResFileBaseName and LanguageID before "
                      "LoadString"));
  }
  if (key.empty()) return key;  // "" is the catalogue header's msgid
  // Stays null when loading raises, so the next call tries again. Once held, even the empty "chs"
  // catalogue is kept until a setting changes.
  if (!catalogue_) {
    catalogue_ = LoadCatalogue(ResolveResourceDirectory(directory_), base_name_, language_id_);
  }
  std::optional<std::string_view> found = catalogue_->Find("", key);
  return found ? std::string(*found) : key;
}

}  // namespace tolvane::services
