// End-to-end tests of `tolvane label` on the demo store: the labels are
// read back as a scanner and a PDF reader would (zbarimg, pdfinfo,
// pdftotext from poppler-utils).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/tolvane_program.h"
#include "support/command_output.h"
#include "support/decode_barcodes.h"

namespace tolvane::app {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

#ifdef TOLVANE_APP_WITH_QT
constexpr bool kWritesPdf = true;
#else
constexpr bool kWritesPdf = false;
#endif

bool IsPdf(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.size() > 4 && arg.substr(arg.size() - 4) == ".pdf") return true;
  }
  return false;
}

int PdfPages(const std::filesystem::path& pdf) {
  const std::string info = testing::CommandOutput("pdfinfo " + ShellQuote(pdf.string()));
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

std::string PdfText(const std::filesystem::path& pdf) {
  return testing::CommandOutput("pdftotext -layout " + ShellQuote(pdf.string()) + " -");
}

class LabelCommand : public TolvaneProgram {
 protected:
  void SetUp() override { SeedDemo(); }

  ProgramRun Label(const std::string& user, std::vector<std::string> args) {
    args.insert(args.begin(), {"--user", user, "label"});
    return OnStore(args);
  }
};

TEST_F(LabelCommand, OneLabelAsPngScansAsTheBarcode) {
  // Typed through a Chinese input method, with a space: the same barcode.
  ProgramRun run = Label(
      "zhang", {"4", "1001", "--barcode", "６９０１２３４５６７８９２　", "--out", "cola.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("EAN-13 6901234567892"));
  EXPECT_EQ(testing::DecodeBarcodes(dir_ / "cola.png"), "EAN-13:6901234567892");

  // An item's only barcode needs no --barcode; an internal code is Code 128.
  run = Label("zhang", {"8", "8001", "--out", "asset.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::DecodeBarcodes(dir_ / "asset.png"), "CODE-128:FA-0001");
}

TEST_F(LabelCommand, CodeAndNameAreMaskedByTheUsersRights) {
  struct Case {
    const char* user;
    const char* code;
    const char* name;
  };
  const Case cases[] = {
      {"zhang", "01.001", "可口可乐 500ml"},
      {"li", "*****", "可口可乐 500ml"},
      {"wang", "01.001", "*****"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    ProgramRun run = Label(c.user, {"4", "1001", "--barcode", kColaBarcode, "--out", "c.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svg = ReadFile(dir_ / "c.svg");
    EXPECT_THAT(svg, AllOf(HasSubstr(std::string(">") + c.code + "</text>"),
                           HasSubstr(std::string(">") + c.name + "</text>")));
    if (std::string(c.code) == "*****") {
      EXPECT_THAT(svg, Not(HasSubstr("01.001")));
    }
  }
  // The class 105 is free of rights.
  ProgramRun run = Label("li", {"105", "105001", "--out", "p.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(ReadFile(dir_ / "p.svg"), HasSubstr(">P.001</text>"));
}

TEST_F(LabelCommand, PdfSheetHoldsEveryLabelOnA4Pages) {
  if (!kWritesPdf) {
    ProgramRun run = Label("li", {"4", "1001", "--out", "cola.pdf"});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("built without the Qt front end"));
    GTEST_SKIP() << "built without the Qt front end, which writes PDF sheets";
  }
  ProgramRun run = Label("li", {"4", "1001", "--out", "cola.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Wrote 2 labels on 1 page"));
  EXPECT_EQ(PdfPages(dir_ / "cola.pdf"), 1);
  const std::string text = PdfText(dir_ / "cola.pdf");
  EXPECT_THAT(text, AllOf(HasSubstr("*****"), HasSubstr("可口可乐 500ml"), HasSubstr("901234"),
                          HasSubstr("567908")));
  EXPECT_THAT(text, Not(HasSubstr("01.001")));
  EXPECT_THAT(testing::CommandOutput("pdffonts " + ShellQuote((dir_ / "cola.pdf").string())),
              HasSubstr("CJK"));

  // 3 x 8 labels of 50 x 30 mm fit a page; two labels of 100 x 50 mm across
  // do not (one column of five).
  std::vector<std::string> args = {"4", "1001", "--out", "many.pdf"};
  for (int i = 0; i < 25; ++i) args.insert(args.end(), {"--barcode", kColaBarcode});
  run = Label("zhang", args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PdfPages(dir_ / "many.pdf"), 2);
  args = {"4", "1001", "--out", "big.pdf", "--label-width", "100", "--label-height", "50"};
  for (int i = 0; i < 6; ++i) args.insert(args.end(), {"--barcode", kColaBarcode});
  run = Label("zhang", args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PdfPages(dir_ / "big.pdf"), 2);
}

TEST_F(LabelCommand, RefusesWhatItCannotPrintAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* words;
  } cases[] = {
      {{"4", "1001", "--out", "a.jpg"}, 2, "must end in .png or .svg"},
      {{"4", "1001", "--out", "a.png"}, 2, "has 2 barcodes: choose one with --barcode"},
      {{"4", "1001", "--barcode", kColaBarcode, "--barcode", kColaBarcode, "--out", "a.png"},
       2,
       "a PNG or SVG file holds one label, and --barcode asks for 2: write a PDF sheet"},
      {{"4", "1001", "--barcode", kColaBarcode, "--barcode", "", "--out", "a.png"},
       2,
       "tolvane: the barcode to print is empty\n"},
      // A text no barcode may hold is refused as a lookup refuses it.
      {{"4", "1001", "--barcode", "96385074\t", "--out", "a.png"},
       2,
       "tolvane: the barcode holds the control character U+0009 (character 9)\n"},
      {{"4", "1001", "--out", "no/such/a.pdf"}, 2, "there is no folder"},
      {{"4", "1001", "--out", "a.pdf", "--label-width", "0"}, 2, "--label-width"},
      {{"4", "1008", "--out", "a.pdf"}, 1, "there is no item 1008 of item class 4"},
      {{"4", "1007", "--out", "a.pdf"}, 1, "has no barcodes"},
      {{"4", "1001", "--barcode", "6934567890122", "--out", "a.pdf"},
       1,
       "has no barcode 6934567890122"},
      {{"4", "1001", "--out", "a.pdf", "--label-width", "20"}, 1, "needs a label at least"},
      {{"4", "1001", "--out", "a.pdf", "--label-width", "300"}, 1, "does not fit on a page"},
      // The size refused is the size given, not one rounded to what would fit.
      {{"4", "1001", "--out", "a.pdf", "--label-width", "190.01"}, 1, "190.01 x 30 mm"},
      // A picture too large to make is a mistake of the command line.
      {{"4", "1001", "--barcode", kColaBarcode, "--out", "a.png", "--label-width", "2000",
        "--label-height", "2000"},
       2,
       "pixels"},
      {{"4", "1001", "--barcode", kColaBarcode, "--out", "a.png", "--label-width",
        "1000000000000000000000000000000"},
       2,
       "a picture of 1.21e+31 x 364 pixels"},
  };
  for (const Case& c : cases) {
    if (!kWritesPdf && IsPdf(c.args)) continue;
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProgramRun run = Label("zhang", c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.words));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.png"));
  }
}

// A label that cannot be written says why, whatever its format.
TEST_F(LabelCommand, AFileThatCannotBeWrittenSaysWhy) {
  for (const char* file : {"/proc/c.png", "/proc/c.svg"}) {
    SCOPED_TRACE(file);
    ProgramRun run = Label("zhang", {"4", "1001", "--barcode", kColaBarcode, "--out", file});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, std::string("tolvane: cannot write ") + file + ": " + std::strerror(ENOENT) +
                           "\n");
  }
}

// A size that is no length, or none a label can have, is refused as the
// program's other options are: worded for the clerk, in the clerk's
// language; the help names no check.
TEST_F(LabelCommand, RefusesASizeThatIsNoLengthInTheClerksLanguage) {
  struct Case {
    const char* lang;
    std::vector<std::string> sizes;
    int status;
    const char* words;
  } cases[] = {
      {"en", {"--label-width", "0"}, 2, "tolvane: --label-width must be more than 0, not 0\n"},
      {"chs", {"--label-height", "-2.5"}, 2, "tolvane: --label-height 必须大于 0，而不是 -2.5\n"},
      {"cht", {"--margin", "abc"}, 2, "tolvane: --margin 必須是數字，而不是 abc\n"},
      {"en", {"--gap", "-1"}, 2, "tolvane: --gap must be 0 or more, not -1\n"},
      {"cht", {"--gap", "-0.1"}, 2, "tolvane: --gap 必須大於或等於 0，而不是 -0.1\n"},
      // What the parser alone would read as a number is none to a clerk.
      {"en", {"--label-width", "nan"}, 2, "tolvane: --label-width must be a number, not nan\n"},
      {"en", {"--label-width", "0x40"}, 2, "tolvane: --label-width must be a number, not 0x40\n"},
      {"en", {"--label-height", "1e2"}, 2, "tolvane: --label-height must be a number, not 1e2\n"},
      {"en", {"--label-width", std::string(400, '9')}, 2, "must be a number, not 999"},
      // No margin and no gap are sizes; the label is then refused for its width.
      {"en", {"--margin", "0", "--gap", "0", "--label-width", "20.5"}, 1, "needs a label at least"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + ::testing::PrintToString(c.sizes));
    std::vector<std::string> args = {"--store", store_, "--lang", c.lang, "label", "4", "1001",
                                     "--barcode", kColaBarcode, "--out", "a.png"};
    args.insert(args.end(), c.sizes.begin(), c.sizes.end());
    ProgramRun run = Tolvane(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.words));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.png"));
  }
  for (const char* lang : {"en", "chs"}) {
    ProgramRun help = Tolvane({"--lang", lang, "label", "--help"});
    EXPECT_THAT(help.out, AllOf(HasSubstr("--label-width MM "), HasSubstr("--gap MM "),
                                Not(HasSubstr("POSITIVE")), Not(HasSubstr("NONNEGATIVE"))))
        << help.out;
  }
}

// A folder in the file's place is a mistake of the command line; a sheet
// that cannot be written (a full disk) fails as output does, with the front
// end's reason in the clerk's language, as the windows' texts are.
TEST_F(LabelCommand, APdfThatCannotBeWrittenSaysWhyInTheClerksLanguage) {
  if (!kWritesPdf) GTEST_SKIP() << "built without the Qt front end";
  std::filesystem::create_directory(dir_ / "taken.pdf");
  ProgramRun folder = Tolvane({"--store", store_, "label", "4", "1001", "--out", "taken.pdf"});
  EXPECT_EQ(folder.status, 2) << folder.err;
  EXPECT_THAT(folder.err, HasSubstr("tolvane: cannot write taken.pdf: it is a folder"));
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::filesystem::create_symlink("/dev/full", dir_ / "full.pdf");
  for (const auto& [lang, words] : {std::pair{"en", "tolvane: cannot write full.pdf: "},
                                    std::pair{"cht", "tolvane: 無法寫入 full.pdf："}}) {
    SCOPED_TRACE(lang);
    ProgramRun run =
        Tolvane({"--store", store_, "--lang", lang, "label", "4", "1001", "--out", "full.pdf"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr(words));
  }
}

}  // namespace
}  // namespace tolvane::app
