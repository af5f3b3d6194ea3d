/*
 * Keeps one message catalogue for the whole process, from which the other functions take their
 * texts. Changing the language swaps the shared pointer without a lock, so no other thread may be
 * asking for texts meanwhile.
 */
#include "app/program_text.h"

#include <memory>

namespace tolvane::app {
namespace {

std::shared_ptr<const services::Messages>& Current() {
  static std::shared_ptr<const services::Messages> messages =
      std::make_shared<const services::Messages>("en");
  return messages;
}

}  // namespace

void SetProgramLanguage(std::string_view language_id) {
  Current() = std::make_shared<const services::Messages>(language_id);
}

const std::string& ProgramLanguage() { return Current()->Language(); }

std::string Tr(std::string_view msgid, std::initializer_list<services::MessageField> fields) {
  // The text is looked up with its {fields} still unfilled, so one catalogue entry serves all
  // values.
  return services::Fill(Current()->Text(kProgramContext, msgid), fields);
}

std::string TrN(std::string_view singular, std::string_view plural, uint64_t n,
                std::initializer_list<services::MessageField> fields) {
  return services::Fill(Current()->Plural(kProgramContext, singular, plural, n), fields);
}

}  // namespace tolvane::app
