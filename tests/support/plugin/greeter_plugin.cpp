// A plug-in library for the object registry tests: exports
// DllGetClassObject and creates one class, TolvaneTest.Greeter. As it
// loads it registers one more class in-process, TolvaneTest.Early, as a
// plug-in may (the test program exports the registry it finds).
#include <memory>
#include <string>

#include "platform/object_registry.h"
#include "support/plugin/greeter.h"

namespace {

class Greeter final : public tolvane::testing::IGreeter {
 public:
  std::string Greet(const std::string& name) override { return "hello, " + name; }
};

bool SameProgId(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

class Early final : public tolvane::Object {};

const bool registered_early = [] {
  tolvane::ObjectRegistry::Instance().Register("TolvaneTest.Early",
                                               [] { return std::make_shared<Early>(); });
  return true;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) int DllGetClassObject(const char* prog_id,
                                                                         void* out) {
  if (prog_id == nullptr || out == nullptr) return 1;
  if (!SameProgId(prog_id, tolvane::testing::kGreeterProgId)) return 1;
  *static_cast<tolvane::ObjectPtr*>(out) = std::make_shared<Greeter>();
  return 0;
}
