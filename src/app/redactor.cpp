/*
 * Collects the texts to hide and replaces them in the order they were added.
 */
#include "app/redactor.h"

#include <nlohmann/json.hpp>

namespace tolvane::app {

void Redactor::AddSecret(const std::string& secret) {
  if (secret.empty()) return;
  secrets_.push_back(secret);
  std::string escaped =
      nlohmann::json(secret).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Takes off the quotes that dump puts around a string, as the secret may stand in the middle of
  // a longer JSON text.
  escaped = escaped.substr(1, escaped.size() - 2);
  if (escaped != secret) secrets_.push_back(escaped);
}

std::string Redactor::Apply(std::string text) const {
  for (const std::string& secret : secrets_) {
    // Searching on after the five asterisks lets even a secret of "*" come to an end.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 5)) {
      text.replace(at, secret.size(), "*****");
    }
  }
  return text;
}

}  // namespace tolvane::app
