#include "qt/qt_texts.h"

#include <atomic>

namespace tolvane {
namespace {

std::atomic<QtTextTranslator> g_translator{nullptr};

}  // namespace

bool RegisterQtTextTranslator(QtTextTranslator translator) {
  g_translator.store(translator);
  return true;
}

std::string QtText(const std::string& key,
                   const std::vector<std::pair<std::string_view, std::string>>& fields) {
  const QtTextTranslator translator = g_translator.load();
  const std::string text = translator ? translator(key) : key;
  // One pass: a value is not filled again.
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    const std::size_t close = open == std::string::npos ? open : text.find('}', open + 1);
    if (close == std::string::npos) break;
    const std::string_view name(text.data() + open + 1, close - open - 1);
    const std::string* value = nullptr;
    for (const auto& field : fields) {
      if (field.first == name) value = &field.second;
    }
    out.append(text, at, (value ? open : open + 1) - at);
    if (value) out.append(*value);
    at = value ? close + 1 : open + 1;
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace tolvane
