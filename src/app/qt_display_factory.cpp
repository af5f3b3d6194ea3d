// Registers the Qt front end as the display host of the `tolvane` program
// (app/display_host.h): `tolvane edit` and `tolvane browse` without --script
// then show the real windows. Part of the program, not of the front end, and
// built only when the front end is: the program depends on the front end,
// never the reverse.
//
// The front end shows boxes and help in the language of the session, which
// is known only once the session has started (after this factory ran), so it
// is handed over as a question the front end asks on first use.
//
// TOLVANE_SCREENSHOT=FILE asks for a run without a person at the screen:
// the first window is saved as an image to FILE and closed at once. Such a
// run also works where there is no display, on Qt's offscreen platform.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/display_host.h"
#include "app/program_text.h"
#include "qt/qt_texts.h"
#include "qt/qt_ui_host.h"
#include "ui_support/mdl_language.h"

namespace tolvane {
namespace {

bool AsksForScreenlessPlatform() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform != nullptr &&
         (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0);
}

std::unique_ptr<UiHost> MakeDisplayHost(int& argc, char** argv, std::string& why_not) {
  QtOptions options;
  options.language = [] { return GetLanguageID(); };
  if (const char* file = std::getenv("TOLVANE_SCREENSHOT"); file != nullptr && *file != '\0') {
    options.screenshot_path = file;
  }
  const bool unattended = !options.screenshot_path.empty();
  if (!unattended) {
    if (AsksForScreenlessPlatform()) {
      why_not = app::Tr("QT_QPA_PLATFORM asks for a platform without a screen");
      return nullptr;
    }
    if (!QtDisplayAvailable()) {
      why_not = app::Tr("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
      return nullptr;
    }
  } else if (!QtDisplayAvailable() && !AsksForScreenlessPlatform()) {
    // Nobody looks at a screenshot run: without a display it runs offscreen.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  return MakeQtUiHost(argc, argv, options);
}

// The front end's own texts are translated as the windows' are.
std::string TranslateQtText(const std::string& key) { return TranslateText(key); }

[[maybe_unused]] const bool registered = app::RegisterDisplayHostFactory(&MakeDisplayHost);
[[maybe_unused]] const bool texts_registered = RegisterQtTextTranslator(&TranslateQtText);

}  // namespace
}  // namespace tolvane
