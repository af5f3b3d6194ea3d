// redactor.h
//
// Redactor keeps the secrets of the session (a store password) out of
// everything the program prints: each text leaves through Apply, which
// replaces every secret, also in its JSON-escaped form, by "*****". The
// program never prints the property string itself; this is the second
// line of defence for texts that services hand back (error descriptions).
// Thread-compatible.
#pragma once

#include <string>
#include <vector>

namespace tolvane::app {

class Redactor {
 public:
  // An empty secret is ignored.
  void AddSecret(const std::string& secret);
  std::string Apply(std::string text) const;

 private:
  std::vector<std::string> secrets_;
};

}  // namespace tolvane::app
