// Scripts of scripted runs under arbitrary bytes. Oracle: a script is read
// or refused with an input error at a line and column inside the text,
// nothing else; the actions it is read as come in line order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/input_error.h"
#include "app/script_parser.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvane;
  using namespace tolvane::fuzz;
  const std::string_view text = AsText(data, size);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  std::vector<app::ScriptLine> script;
  try {
    script = app::ParseScript(text);
  } catch (const app::InputError& error) {
    FUZZ_CHECK(error.Line() >= 1 && error.Line() <= lines && error.Column() >= 1, error.what());
    return 0;
  }
  int previous = 0;
  for (const app::ScriptLine& line : script) {
    FUZZ_CHECK(line.line > previous && line.line <= lines, "actions come in line order");
    previous = line.line;
  }
  return 0;
}
