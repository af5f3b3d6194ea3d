// Compiled translation catalogues (.mo) under arbitrary bytes, and
// catalogues written from entries the bytes spell. Oracles: bytes are
// read or refused with the bad-format error, nothing else, and never yield
// more entries than they declare; a catalogue written in either byte order
// reads back with every entry found, under its context, as written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "services/res_loader.h"

namespace {

using Key = std::pair<std::string, std::string>;  // context, msgid

void PutWord(std::string& out, uint32_t word, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? 24 - 8 * i : 8 * i;
    out.push_back(static_cast<char>((word >> shift) & 0xFF));
  }
}

// A .mo file of `entries` (sorted by key, as the format wants), the header
// entry first.
std::string WriteMo(const std::map<std::string, std::string>& entries, bool big_endian) {
  std::vector<std::pair<std::string, std::string>> all = {{"", "Content-Type: text/plain\n"}};
  all.insert(all.end(), entries.begin(), entries.end());
  const uint32_t count = static_cast<uint32_t>(all.size());
  const uint32_t originals = 28;
  const uint32_t translations = originals + 8 * count;
  uint32_t offset = translations + 8 * count;
  std::string head;
  std::string strings;
  PutWord(head, 0x950412de, big_endian);
  PutWord(head, 0, big_endian);
  PutWord(head, count, big_endian);
  PutWord(head, originals, big_endian);
  PutWord(head, translations, big_endian);
  PutWord(head, 0, big_endian);
  PutWord(head, 0, big_endian);
  std::string tables[2];
  for (int side = 0; side < 2; ++side) {
    for (const auto& [original, translated] : all) {
      const std::string& text = side == 0 ? original : translated;
      PutWord(tables[side], static_cast<uint32_t>(text.size()), big_endian);
      PutWord(tables[side], offset, big_endian);
      strings += text;
      strings.push_back('\0');
      offset += static_cast<uint32_t>(text.size()) + 1;
    }
  }
  return head + tables[0] + tables[1] + strings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvane;
  using namespace tolvane::fuzz;
  const std::string_view bytes = AsText(data, size);
  try {
    const services::Catalogue catalogue = services::Catalogue::Parse(bytes, "fuzz.mo");
    uint32_t declared = 0;
    std::memcpy(&declared, bytes.data() + 8, sizeof declared);
    if (bytes.substr(0, 4) == "\x95\x04\x12\xde") declared = __builtin_bswap32(declared);
    FUZZ_CHECK(catalogue.Size() <= declared, "no more entries than declared");
  } catch (const Error& error) {
    FUZZ_CHECK(error.Number() == services::kErrBadFileFormat, error.Description());
  }

  // Entries from the bytes: NUL-separated texts taken as context, msgid and
  // translation, three at a time; no part may hold a NUL, the msgid and
  // the translation are not empty, and the context may not hold the
  // separator that joins it to the msgid.
  std::vector<std::string> parts = {""};
  for (char c : bytes) {
    if (c == '\0') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  std::map<Key, std::string> wanted;
  std::map<std::string, std::string> entries;
  for (std::size_t i = 0; i + 2 < parts.size(); i += 3) {
    const std::string& context = parts[i];
    const std::string& msgid = parts[i + 1];
    const std::string& translated = parts[i + 2];
    if (msgid.empty() || translated.empty() || context.find('\x04') != std::string::npos) continue;
    const std::string key = context.empty() ? msgid : context + '\x04' + msgid;
    if (!entries.emplace(key, translated).second) continue;
    wanted[{context, msgid}] = translated;
  }
  for (bool big_endian : {false, true}) {
    const std::string file = WriteMo(entries, big_endian);
    try {
      const services::Catalogue catalogue = services::Catalogue::Parse(file, "written.mo");
      FUZZ_CHECK(catalogue.Size() == entries.size(), "every entry read");
      for (const auto& [key, translated] : wanted) {
        const auto found = catalogue.Find(key.first, key.second);
        FUZZ_CHECK(found && *found == translated, key.first + " / " + key.second);
      }
    } catch (const Error& error) {
      FailOn(error);
    }
  }
  return 0;
}
