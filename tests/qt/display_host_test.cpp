// The `tolvane` program with the Qt front end linked in: `edit` without a
// script shows the real window; a screenshot run saves it and closes it;
// without a screen the program says why it cannot show the window.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qt/twips.h"
#include "support/temp_dir.h"

namespace tolvane::qt_testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string err;
};

class DisplayHostTest : public ::testing::Test {
 protected:
  DisplayHostTest() : dir_("qt-app"), store_((dir_.Path() / "store.db").string()) {
    EXPECT_EQ(Run("", "init --demo").status, 0);
  }

  // Runs the program with `env` before it and `args` after the store option.
  Outcome Run(const std::string& env, const std::string& args) {
    const fs::path err = dir_.Path() / "stderr.txt";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + env + " '" +
                                TOLVANE_APP_BINARY + "' --store '" + store_ + "' " + args +
                                " >/dev/null 2>'" + err.string() + "'";
    Outcome outcome;
    const int raw = std::system(command.c_str());
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    outcome.err = text.str();
    return outcome;
  }

  testing::TempDir dir_;
  std::string store_;
};

TEST_F(DisplayHostTest, AScreenshotRunSavesTheWindowAndClosesIt) {
  for (const char* platform : {"QT_QPA_PLATFORM=offscreen", "-u QT_QPA_PLATFORM"}) {
    SCOPED_TRACE(platform);
    const fs::path picture = dir_.Path() / "edit.png";
    fs::remove(picture);
    // Without a display and without a platform asked for, it runs offscreen.
    const Outcome outcome =
        Run(std::string(platform) + " TOLVANE_SCREENSHOT='" + picture.string() + "'",
            "--lang en edit 4 1001");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    // The design client area of the maintenance window.
    const TwipsScale scale(96, 96);
    EXPECT_EQ(image.size(), scale.ToPixelSize(7065, 4995) * image.devicePixelRatio());
  }
}

TEST_F(DisplayHostTest, WithoutAScreenTheProgramSaysWhyAndShowsNothing) {
  const Outcome offscreen = Run("QT_QPA_PLATFORM=offscreen", "--lang en edit 4 1001");
  EXPECT_EQ(offscreen.status, 2);
  EXPECT_NE(offscreen.err.find("platform without a screen"), std::string::npos) << offscreen.err;
  const Outcome no_display = Run("-u QT_QPA_PLATFORM", "--lang en edit 4 1001");
  EXPECT_EQ(no_display.status, 2);
  EXPECT_NE(no_display.err.find("no display"), std::string::npos) << no_display.err;
}

}  // namespace
}  // namespace tolvane::qt_testing
