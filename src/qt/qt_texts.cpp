/*
 * Produces a text by passing its key through a registered function, if there is one, and then
 * filling the {name} places.
 */
#include "qt/qt_texts.h"

#include <atomic>

#include "platform/text.h"

namespace tolvane {
namespace {

// Constant-initialized, so a static initializer in another source file can register before this
// one's dynamic initialization.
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
  return FillBraces(text, [&](std::string_view name) -> const std::string* {
    const std::string* value = nullptr;
    for (const auto& field : fields) {
      // The loop runs on after a match, so the last of duplicate names wins.
      if (field.first == name) value = &field.second;
    }
    return value;
  });
}

}  // namespace tolvane
