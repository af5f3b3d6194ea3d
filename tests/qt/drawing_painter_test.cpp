// PDF files written from drawings, read back with pdftotext from
// poppler-utils: the text a reader copies or searches is the text drawn.
#include "qt/drawing_painter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QString>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/temp_dir.h"

namespace tolvane {
namespace {

// Names whose Han characters share their glyphs with radicals (口 with
// U+2F1D, 力 with U+2F12, 角 with U+2EC6), and a Code 128 text with digits
// after letters.
TEST(WriteDrawingsPdf, TextReadsBackAsDrawn) {
  const std::vector<std::string> lines = {"可口可乐 500ml", "得力 A4 复印纸", "内六角螺栓 M6×20",
                                          "WH-02-0001"};
  Drawing page;
  page.width = 100;
  page.height = 60;
  std::string expected;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    page.texts.push_back({10, 10.0 + 10 * i, 4, TextAlign::kLeft, 0, lines[i], "Noto Sans CJK SC"});
    expected += lines[i] + "\n";
  }
  const testing::TempDir dir("qt-pdf");
  const std::filesystem::path pdf = dir.Path() / "names.pdf";
  QString why_not;
  ASSERT_TRUE(WriteDrawingsPdf({page}, QString::fromStdString(pdf.string()), "names", why_not))
      << why_not.toStdString();
  EXPECT_EQ(testing::CommandOutput("pdftotext -raw '" + pdf.string() + "' -"), expected + "\f");
  // A space is copied as a space, not as the tab whose glyph it shares.
  std::ifstream in(pdf, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string bytes = read.str();
  EXPECT_EQ(bytes.find("<0009>"), std::string::npos);
  EXPECT_NE(bytes.find("<0020>"), std::string::npos);
}

TEST(WriteDrawingsPdf, AWriteCutShortLeavesTheFileAsItWas) {
  Drawing page;
  page.width = 50;
  page.height = 30;
  page.texts.push_back({5, 10, 4, TextAlign::kLeft, 0, "可口可乐 500ml", "Noto Sans CJK SC"});
  const testing::TempDir dir("qt-pdf-short");
  const std::filesystem::path pdf = dir.Path() / "labels.pdf";
  { std::ofstream(pdf) << "the sheet printed last week"; }
  // Files of this process may hold 4 KB for the call: the sheet needs more.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  QString why_not;
  const bool written = WriteDrawingsPdf({page}, QString::fromStdString(pdf.string()), "t", why_not);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_FALSE(written);
  EXPECT_TRUE(why_not.startsWith(QString::fromStdString("无法写入 " + pdf.string()))) << why_not.toStdString();
  std::ifstream in(pdf);
  std::ostringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "the sheet printed last week");
}

TEST(WriteDrawingsPdf, AWriteCutShortFailsAndLeavesADeviceAlone) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Drawing page;
  page.width = 50;
  page.height = 30;
  page.texts.push_back({5, 10, 4, TextAlign::kLeft, 0, "可乐", "Noto Sans CJK SC"});
  QString why_not;
  EXPECT_FALSE(WriteDrawingsPdf({page}, "/dev/full", "full", why_not));
  EXPECT_EQ(why_not, "无法写入 /dev/full：No space left on device");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

}  // namespace
}  // namespace tolvane
