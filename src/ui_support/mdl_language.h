// mdl_language.h
//
// mdlLanguage: the client's language and the texts and window captions in
// it. Every text the component shows is written in simplified Chinese and
// passes through TranslateText; windows take their captions and fonts from
// the form-resource loader when they load (LoadFormTexts).
//
// The language number and the two loaders are module state kept once per
// thread: each thread detects its language once ("Ambry.LangInfo") and
// creates its loaders ("Tiplow.Loader", "Lorrin.LorrinLoader") on first use,
// then keeps them until the thread ends. Nothing is ever reset. Functions
// run on the calling thread only; there is no locking.
//
// Language numbers and ids:
//   1 "chs" simplified Chinese (the language of the literals)
//   2 "en"  English
//   3 "cht" traditional Chinese
// 0 means "not detected yet" and is never answered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/object.h"
#include "suite/services.h"

namespace tolvane {

class Form;

inline constexpr int32_t kLanguageChs = 1;
inline constexpr int32_t kLanguageEn = 2;
inline constexpr int32_t kLanguageCht = 3;

// `text` in the client's language. In a simplified-Chinese client the text
// comes back exactly as passed and no loader is ever created. Empty texts
// and texts of spaces only come back unchanged. Otherwise the text without
// its leading and trailing spaces (U+0020 only; tabs stay part of the key)
// is looked up, and the answer gets the same spaces around it. When the
// loader cannot be created or its lookup raises, `text` comes back as
// written.
//
// Never raises an Error, and touches no error that the caller is handling:
// call it freely inside a handler.
std::string TranslateText(const std::string& text);

// The language number of this thread: detected on the first call, then the
// same for the life of the thread.
int32_t GetLanguage();

// Asks "Ambry.LangInfo" for CurrentLanguage every time: exactly "cht" is 3,
// exactly "en" is 2, anything else (upper case, empty, a service that
// cannot be created or raises) is 1. Never raises.
int32_t DetectLanguage();

// "en" for 2, "cht" for 3, "chs" for anything else, from GetLanguage().
std::string GetLanguageID();

// The thread's resource loader: created on first use and configured with
// ResDirectory "" and ResFileBaseName "PlimsyBase"; its LanguageID is set to
// GetLanguageID() on every call. Answers nullptr when any of this fails
// (an uncreated loader is tried again on the next call). Never raises.
std::shared_ptr<IResLoader> GetResLoader();

// The thread's form-resource loader, created on first use and kept, or
// nullptr when it cannot be created (tried again on the next call). Never
// raises.
std::shared_ptr<IFormResLoader> GetFormResLoader();

// Sets the fonts of `form` and its controls for the thread's language
// through the form-resource loader. Answers the loader's answer as text, or
// the description of the error that stopped it. Never raises.
std::string SetFormFont(Form& form);

// Sets the fonts (SetFormFont) and then the captions of `form` and its
// controls for the thread's language. Answers the loader's list joined as
// item + CR LF for each index from LBound to UBound ("" when LBound >
// UBound), or the description of the error that stopped it. Whatever the
// loader did not set keeps its designed caption and font. `extra` is handed
// to the loader by reference; windows pass nothing. Never raises.
std::string LoadFormTexts(Form& form, ObjectPtr extra = nullptr);

}  // namespace tolvane
