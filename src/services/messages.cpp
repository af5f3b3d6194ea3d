/*
 * Turns an English text and its fields into a finished text in the language of the session being
 * served. ServiceText and ServiceTextN ask ServiceLanguage for the language, build a Messages for
 * it, look the text up and hand the result to Fill, so fields go in after translation. Two
 * thread-local variables steer this: the innermost session scope, and a flag that keeps a
 * catalogue load from starting another.
 */
#include "services/messages.h"

#include <cstdio>

#include "platform/error.h"
#include "platform/resource_folder.h"
#include "platform/text.h"
#include "services/lang_info.h"
#include "services/res_loader.h"
#include "services/session.h"
#include "suite/services.h"

namespace tolvane::services {

std::string Fill(std::string_view pattern, std::initializer_list<MessageField> fields) {
  return FillBraces(pattern, [&](std::string_view name) -> const std::string* {
    // Stays null for a name that no field has, which tells FillBraces to leave the braces as
    // written. The loop runs to the end, so the last of two fields with the same name wins.
    const std::string* value = nullptr;
    for (const MessageField& field : fields) {
      if (field.name == name) value = &field.value;
    }
    return value;
  });
}

std::string NormalLanguage(std::string_view language_id) {
  if (language_id == "cht" || language_id == "en") return std::string(language_id);
  return "chs";
}

std::string SessionLanguage() { return NormalLanguage(LangInfo().CurrentLanguage()); }

namespace {
thread_local const ScopedServiceSession* t_service_session = nullptr;
}  // namespace

ScopedServiceSession::ScopedServiceSession(std::string_view props)
    : props_(props), previous_(t_service_session) {
  // The initialiser list has already saved the outer scope in previous_, so scopes form a chain on
  // the stack and must end in reverse order, on the thread that opened them.
  t_service_session = this;
}

ScopedServiceSession::~ScopedServiceSession() { t_service_session = previous_; }

std::string ServiceLanguage() {
  if (t_service_session == nullptr) return SessionLanguage();
  try {
    // The property string is parsed anew for each text. An empty lang and a parse failure both
    // fall through to the locale below.
    Session session = ParseSession(t_service_session->props_);
    if (!session.lang.empty()) return NormalLanguage(session.lang);
  } catch (const Error&) {
    // A property string that does not parse names no language.
  }
  return NormalLanguage(LanguageFromLocale(LocaleFromEnvironment()));
}

namespace {
// Set while this thread loads a catalogue: the loader's own refusals are
// texts of the services too, and a catalogue that cannot be loaded cannot
// translate them (they stay as written instead of loading it again).
thread_local bool t_loading_catalogue = false;
}  // namespace

Messages::Messages(std::string_view language_id) : language_(NormalLanguage(language_id)) {
  // Reached when LoadCatalogue itself makes a service text: this inner Messages keeps a null
  // catalogue_ and answers in English, which ends the recursion.
  if (t_loading_catalogue) return;
  // Clears the flag on every way out, a raised Error included. Plain false is enough, because a
  // nested constructor returns before it gets here.
  struct Loading {
    Loading() { t_loading_catalogue = true; }
    ~Loading() { t_loading_catalogue = false; }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;
  } loading;
  try {
    catalogue_ = LoadCatalogue(ResourceFolder(), kResFileBaseName, language_);
  } catch (const Error&) {
    // No catalogue to read: the texts stay as written.
  }
}

std::string Messages::Text(std::string_view context, std::string_view msgid) const {
  if (catalogue_) {
    if (auto found = catalogue_->Find(context, msgid)) return std::string(*found);
  }
  return std::string(msgid);
}

std::string Messages::Plural(std::string_view context, std::string_view singular,
                             std::string_view plural, uint64_t n) const {
  if (catalogue_) {
    if (auto found = catalogue_->FindPlural(context, singular, n)) return std::string(*found);
  }
  // The English rule: 1 takes the singular, while 0 and 2 take the plural.
  return std::string(n == 1 ? singular : plural);
}

std::string ServiceText(std::string_view msgid, std::initializer_list<MessageField> fields) {
  return Fill(Messages(ServiceLanguage()).Text(kServicesContext, msgid), fields);
}

std::string ServiceTextN(std::string_view singular, std::string_view plural, uint64_t n,
                         std::initializer_list<MessageField> fields) {
  return Fill(Messages(ServiceLanguage()).Plural(kServicesContext, singular, plural, n), fields);
}

std::string DescribeBarcodeFlaw(const BarcodeFlaw& flaw) {
  // Room enough for any 32-bit value: "U+", at most eight hex digits and the terminator make 11
  // bytes. Code point 9 is padded to "U+0009".
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(flaw.code_point));
  const MessageField fields[] = {{"code", code}, {"position", std::to_string(flaw.position)}};
  switch (flaw.kind) {
    case BarcodeFlaw::Kind::kControl:
      return ServiceText("holds the control character {code} (character {position})",
                         {fields[0], fields[1]});
    case BarcodeFlaw::Kind::kInvisible:
      return ServiceText("holds the invisible character {code} (character {position})",
                         {fields[0], fields[1]});
    case BarcodeFlaw::Kind::kNotUtf8:
      break;
  }
  return ServiceText("holds bytes that are no UTF-8 (character {position})", {fields[1]});
}

}  // namespace tolvane::services
