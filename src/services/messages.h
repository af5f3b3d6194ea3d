// messages.h
//
// The texts that the services and the host programs show, in a language.
// They are written in English in the code, each under a message context
// that names who speaks ("services" for the services, "tolvane" for the
// command-line host), and translated in the PlimsyBase catalogues of the
// resource folder (res_loader.h): the same files that hold the windows'
// texts, whose own keys are simplified-Chinese literals without a context.
// English needs no entry; a text that a catalogue lacks stays English.
//
// A text may hold named fields written {name}, which Fill replaces by
// values. A translation may move them but keeps every one: the catalogues
// flag such entries python-brace-format, and msgfmt checks them.
//
// The services speak the language of the session they serve: a service
// call names its session (the property string it is given) for the texts
// made on its thread while it runs (ScopedServiceSession); texts made
// outside such a call speak SessionLanguage().
//
// Messages is a value; its catalogue is shared and immutable, so a
// Messages may be used from any thread. The free functions are
// thread-safe.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "suite/barcode_text.h"

namespace tolvane::services {

class Catalogue;

// The message context of the services' texts.
inline constexpr const char* kServicesContext = "services";

// One named field of a text and its value.
struct MessageField {
  std::string_view name;
  std::string value;
};

// `pattern` with every {name} that `fields` names replaced by its value.
// Braces around anything else, and {name} without a value, stay as written.
std::string Fill(std::string_view pattern, std::initializer_list<MessageField> fields);

// "cht" and "en" as such; anything else "chs", as the windows read a
// language id.
std::string NormalLanguage(std::string_view language_id);

// The language of the session: the CurrentLanguage of the
// language-information service (the session's `lang`, else the locale),
// normalised. Never raises.
std::string SessionLanguage();

// While it lives, the services' texts on this thread speak the language of
// the session that `props` names: its `lang`, else the locale's (as
// LangInfo answers). Scopes nest; `props` must outlive the scope. Nothing
// is parsed until a text is made.
class ScopedServiceSession {
 public:
  explicit ScopedServiceSession(std::string_view props);
  ~ScopedServiceSession();
  ScopedServiceSession(const ScopedServiceSession&) = delete;
  ScopedServiceSession& operator=(const ScopedServiceSession&) = delete;

 private:
  std::string_view props_;
  const ScopedServiceSession* previous_;
  friend std::string ServiceLanguage();
};

// The language of the services' texts on this thread: that of the
// innermost ScopedServiceSession, or SessionLanguage(). Never raises.
std::string ServiceLanguage();

class Messages {
 public:
  // The texts of `language_id` (normalised). A catalogue that is missing
  // or cannot be read leaves every text in English; never raises.
  explicit Messages(std::string_view language_id);

  const std::string& Language() const { return language_; }

  // The translation of `msgid` under `context`, or `msgid` itself.
  std::string Text(std::string_view context, std::string_view msgid) const;
  // The form of a text with a number: the translation for `n`, or
  // `singular` for n == 1 and `plural` otherwise.
  std::string Plural(std::string_view context, std::string_view singular,
                     std::string_view plural, uint64_t n) const;

 private:
  std::string language_;
  std::shared_ptr<const Catalogue> catalogue_;  // null: English only
};

// Marks `msgid` as a text of the services that is looked up later (by
// ServiceText or Messages::Text under kServicesContext), so that the
// catalogue check finds it where it is written.
constexpr const char* ServiceTextLater(const char* msgid) { return msgid; }

// A text of the services in ServiceLanguage(), its fields filled.
std::string ServiceText(std::string_view msgid, std::initializer_list<MessageField> fields = {});
std::string ServiceTextN(std::string_view singular, std::string_view plural, uint64_t n,
                         std::initializer_list<MessageField> fields = {});

// The reason that `flaw` gives, to follow "the barcode" in a text of the
// services or the host, in the session's language: "holds the control
// character U+0009 (character 2)", "holds the invisible character U+FEFF
// (character 1)", "holds bytes that are no UTF-8 (character 3)".
std::string DescribeBarcodeFlaw(const BarcodeFlaw& flaw);

}  // namespace tolvane::services
