/*
 * Finds the client's language and uses it to translate texts and to have a form's fonts and
 * captions set by loader objects. GetLanguage keeps the detected number per thread, and
 * GetLanguageID turns it into the id handed to the loaders. Errors end here: a text comes back
 * untranslated, and the form functions answer the error's description in place of a result.
 */
#include "ui_support/mdl_language.h"

#include "platform/error.h"
#include "platform/form.h"
#include "platform/object_registry.h"
#include "suite/prog_ids.h"

namespace tolvane {
namespace {

// Module state, once per thread.
thread_local int32_t g_lLanguage = 0;
thread_local std::shared_ptr<IResLoader> g_oResLoader;
thread_local std::shared_ptr<IFormResLoader> g_oFormResLoader;

}  // namespace

int32_t DetectLanguage() {
  int32_t language = kLanguageChs;
  try {
    auto info = CreateObject<ILangInfo>(kProgIdLangInfo);
    const std::string current = info->CurrentLanguage();
    if (current == "cht") {
      language = kLanguageCht;
    } else if (current == "en") {
      language = kLanguageEn;
    }
  } catch (const Error&) {
    // No service or no answer: the client is taken to be simplified Chinese.
  }
  return language;
}

int32_t GetLanguage() {
  // DetectLanguage answers 1 to 3, so 0 can mark "not detected". The fallback after a failed
  // detection is kept too and not tried again.
  if (g_lLanguage == 0) g_lLanguage = DetectLanguage();
  return g_lLanguage;
}

std::string GetLanguageID() {
  switch (GetLanguage()) {
    case kLanguageEn:
      return "en";
    case kLanguageCht:
      return "cht";
    default:
      return "chs";
  }
}

std::shared_ptr<IResLoader> GetResLoader() {
  try {
    if (!g_oResLoader) {
      g_oResLoader = CreateObject<IResLoader>(kProgIdResLoader);
      g_oResLoader->SetResDirectory("");
      g_oResLoader->SetResFileBaseName(kResFileBaseName);
    }
    g_oResLoader->SetLanguageID(GetLanguageID());
    return g_oResLoader;
  } catch (const Error&) {
    return nullptr;
  }
}

std::string TranslateText(const std::string& text) {
  if (GetLanguage() == kLanguageChs) return text;

  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return text;  // empty, or spaces only
  const std::size_t last = text.find_last_not_of(' ');
  const std::string key = text.substr(first, last - first + 1);

  try {
    std::shared_ptr<IResLoader> loader = GetResLoader();
    if (!loader) return text;
    std::string translated = loader->LoadString(key);
    // For "  ab " first is 2 and last is 3: the key is "ab", and 5 - 1 - 3 = 1 space goes back
    // behind the translation.
    return std::string(first, ' ') + translated + std::string(text.size() - 1 - last, ' ');
  } catch (const Error&) {
    return text;
  }
}

std::shared_ptr<IFormResLoader> GetFormResLoader() {
  if (!g_oFormResLoader) {
    try {
      g_oFormResLoader = CreateObject<IFormResLoader>(kProgIdFormResLoader);
    } catch (const Error&) {
      return nullptr;
    }
  }
  return g_oFormResLoader;
}

std::string SetFormFont(Form& form) {
  try {
    std::shared_ptr<IFormResLoader> loader = GetFormResLoader();
    // Raised so that the handler below turns a missing loader into a description, like any other
    // failure.
    if (!loader) RaiseObjectVariableNotSet();
    return loader->SetFrmFont(form, GetLanguageID()).ToText();
  } catch (const Error& error) {
    return error.Description();
  }
}

std::string LoadFormTexts(Form& form, ObjectPtr extra) {
  // The answer is dropped on purpose of order: fonts come first, and a failure there does not keep
  // the captions from loading.
  SetFormFont(form);
  try {
    std::shared_ptr<IFormResLoader> loader = GetFormResLoader();
    if (!loader) RaiseObjectVariableNotSet();
    std::shared_ptr<IStringList> list =
        loader->LoadLorrinStrings(form, GetLanguageID(), "", kResFileBaseName, extra);
    if (!list) RaiseObjectVariableNotSet();
    const int32_t upper = list->UBound();
    const int32_t lower = list->LBound();
    // Both bounds are inclusive and the last item gets its CR LF too: "a" and "b" at 1 and 2 give
    // "a\r\nb\r\n".
    std::string joined;
    // A 64-bit index, so that a list ending at the largest 32-bit index ends.
    for (int64_t i = lower; i <= upper; ++i) {
      joined += list->Item(static_cast<int32_t>(i));
      joined += "\r\n";
    }
    return joined;
  } catch (const Error& error) {
    return error.Description();
  }
}

}  // namespace tolvane
