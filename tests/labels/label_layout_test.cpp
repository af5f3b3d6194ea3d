/*
 * Pins down how a barcode becomes a printed label, a page of labels, an SVG text and a PNG file.
 * The early tests choose a symbology, lay a label out as a drawing of bars and texts in
 * millimetres, render it, and read the barcode back from the picture. Later ones check the
 * refusals: their wording, the width they ask for, and that it is accepted when tried. The sheet
 * tests place the same labels on A4 pages, and the last ones check both writers against the laid
 * out drawing.
 */
#include "labels/label_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "labels/drawing_files.h"
#include "labels/label_error.h"
#include "labels/symbol.h"
#include "support/decode_barcodes.h"
#include "support/temp_dir.h"

namespace tolvane::labels {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The last digit decides: for 6901234567892 the first twelve, weighted 1 and 3 in turn, sum to
// 128, so the check digit must be 2; ending in 3 the number is plain text and goes to Code 128. A
// valid GTIN-14 goes there too, as do full-width digits, which are not ASCII digits. This function
// only chooses; characters that cannot be printed are refused later, by LayOutLabel.
TEST(ChooseSymbology, GtinsWithAValidCheckDigitKeepTheirSymbology) {
  struct Case {
    const char* barcode;
    Symbology symbology;
  };
  const Case cases[] = {
      {"6901234567892", Symbology::kEan13},  {"96385074", Symbology::kEan8},
      {"036000291452", Symbology::kUpcA},    {"6901234567893", Symbology::kCode128},
      {"10036000291459", Symbology::kCode128},  // GTIN-14
      {"96385075", Symbology::kCode128},     {"ABC-001", Symbology::kCode128},
      {"６９０１２３４５６７８９２", Symbology::kCode128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcode);
    EXPECT_EQ(ChooseSymbology(c.barcode), c.symbology);
  }
}

// The label a clerk sticks on a shelf: what a scanner reads from the
// rendered picture is the barcode, in the symbology the rule chose.
TEST(LabelPng, ScansAsItsBarcode) {
  struct Case {
    const char* barcode;
    const char* decoded;
    // A UPC-A number is by standard an EAN-13 with a leading zero, and zbar reports it as such
    // unless UPC-A is switched on; hence the option in that one row.
    const char* zbar_args;
  };
  const Case cases[] = {
      {"6901234567892", "EAN-13:6901234567892", ""},
      {"96385074", "EAN-8:96385074", ""},
      {"036000291452", "UPC-A:036000291452", "-Supca.enable"},
      {"6901234567893", "CODE-128:6901234567893", ""},  // a wrong check digit
      {"10036000291459", "CODE-128:10036000291459", ""},
      {"AB-12 x/y", "CODE-128:AB-12 x/y", ""},
  };
  const testing::TempDir dir("labels");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcode);
    const LaidOutLabel label = LayOutLabel({c.barcode, "01.001", "可口可乐 500ml"}, {});
    const std::filesystem::path file = dir.Path() / "scan.png";
    // The scale makes one module 3 pixels wide whatever its size: a module of 0.25 mm, say, gives
    // 12 pixels per mm, and 12 x 0.25 = 3. Whole pixels keep the bar edges sharp for the decoder.
    WriteDrawingPng(label.drawing, 3 / label.module_mm, file);
    EXPECT_EQ(testing::DecodeBarcodes(file, c.zbar_args), c.decoded);
  }
}

TEST(LayOutLabel, ShowsCodeAndNameAboveTheBarsAndTheTextUnder) {
  const LaidOutLabel label = LayOutLabel({"6901234567892", "01.001", "可口可乐"}, {});
  EXPECT_EQ(label.drawing.width, 50);
  EXPECT_EQ(label.drawing.height, 30);
  EXPECT_DOUBLE_EQ(label.module_mm, kNominalModuleMm);
  // Stops the test here when texts are missing, because the lines below index into them.
  ASSERT_GE(label.drawing.texts.size(), 3u);
  EXPECT_EQ(label.drawing.texts[0].text, "01.001");
  EXPECT_EQ(label.drawing.texts[1].text, "可口可乐");
  // The extremes start beyond any real bar, so the first bar replaces them; a drawing without bars
  // would leave the top at 1e9 and fail the left and right checks' counterparts below.
  double bars_top = 1e9, bars_bottom = 0, bars_left = 1e9, bars_right = 0;
  for (const DrawingRect& bar : label.drawing.rects) {
    bars_top = std::min(bars_top, bar.y);
    bars_bottom = std::max(bars_bottom, bar.y + bar.height);
    bars_left = std::min(bars_left, bar.x);
    bars_right = std::max(bars_right, bar.x + bar.width);
  }
  // y grows downwards, so a greater value is lower on the label: the bars start under the name's
  // baseline.
  EXPECT_GT(bars_top, label.drawing.texts[1].baseline);
  EXPECT_LE(bars_bottom, 30);
  EXPECT_GE(bars_left, 0);
  EXPECT_LE(bars_right, 50);
  std::string under;
  // Texts 0 and 1 are the code and the name; the rest is the barcode in print. It may come in
  // several pieces, so they are joined in order before the comparison.
  for (std::size_t i = 2; i < label.drawing.texts.size(); ++i) {
    // Measured from the top of the bars, not their bottom, so digits may stand between longer
    // bars.
    EXPECT_GT(label.drawing.texts[i].baseline, bars_top);
    under += label.drawing.texts[i].text;
  }
  EXPECT_EQ(under, "6901234567892");
  // Every text keeps inside the label.
  for (const DrawingText& text : label.drawing.texts) {
    EXPECT_GT(text.max_width, 0);
    EXPECT_LE(text.max_width, 50);
  }
}

TEST(LayOutLabel, RefusesWhatCannotBePrintedNamingTheBarcode) {
  struct Case {
    BarcodeLabel label;
    LabelOptions options;
    // A part of the message is enough, since some rows give only the piece that tells the reasons
    // apart.
    const char* says;
  };
  // Positions count characters, not bytes: in "Aé-内" the refused one is the 4th character although
  // it starts at the 5th byte, and é passes because it is in Latin-1. Sixty X's make a symbol that
  // is too wide for the label, while 300 are too many for a symbol at all. The options are width,
  // height and font family.
  const Case cases[] = {
      {{"店内码", "A", "B"}, {}, "条码 店内码 无法打印为 Code 128：第 1 个字符“店”不是 Latin-1 字符"},
      {{"Aé-内", "A", "B"}, {}, "条码 Aé-内 无法打印为 Code 128：第 4 个字符“内”不是 Latin-1 字符"},
      {{std::string(60, 'X'), "A", "B"}, {}, "作为 Code 128 需要至少"},
      {{std::string(300, 'X'), "A", "B"}, {}, "无法打印为 Code 128：字符太多"},
      {{"6901234567892", "A", "B"}, {50, 12, "Noto Sans CJK SC"}, "放不下条码 6901234567892"},
      {{"", "A", "B"}, {}, "空条码"},
      {{"1", "A", "B"}, {0, 30, ""}, "大于 0 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_THAT([&] { LayOutLabel(c.label, c.options); },
                ThrowsMessage<LabelError>(HasSubstr(c.says)));
  }
  // A host that speaks another language fills its own translation of the key.
  const LabelError error("条码 {barcode} 无法打印为 {symbology}：{reason}",
                         {{"barcode", "A{reason}"}, {"symbology", "Code 128"}, {"reason", "bad"}});
  // The barcode's own value contains "{reason}". Values are put in once and not searched again,
  // otherwise this would read "Abad".
  EXPECT_STREQ(error.what(), "条码 A{reason} 无法打印为 Code 128：bad");
  // Another template takes the same values by name; a placeholder without a value, {other}, stays
  // as written.
  EXPECT_EQ(error.Text("the barcode {barcode} cannot be printed as {symbology}: {reason} {other}"),
            "the barcode A{reason} cannot be printed as Code 128: bad {other}");
  // The key keeps its placeholders, so that a host can look a translation up by it.
  EXPECT_EQ(error.Key(), "条码 {barcode} 无法打印为 {symbology}：{reason}");

  // A narrower label shrinks the module down to the smallest one.
  const LaidOutLabel narrow = LayOutLabel({"6901234567892", "A", "B"}, {28, 30, ""});
  EXPECT_LT(narrow.module_mm, kNominalModuleMm);
  EXPECT_GE(narrow.module_mm, kMinModuleMm);
}

// The width a refusal asks for is the narrowest that is accepted, to the
// tenth of a millimetre, though the padding grows with the width.
TEST(LayOutLabel, TheWidthARefusalAsksForIsAccepted) {
  // The one group captures the number, and the whole match is used again below as the expected
  // text.
  const std::regex asks("需要至少 ([0-9.]+) mm 宽的标签");
  for (const char* barcode : {"96385074", "6901234567892", "AB-12 x/y", "FA-0001-LONGER-CODE"}) {
    for (const double height : {15.0, 30.0, 60.0}) {
      SCOPED_TRACE(std::string(barcode) + " " + std::to_string(height));
      std::string refusal;
      try {
        // 5 mm is too narrow for each of these barcodes. Should the layout succeed, the refusal
        // stays empty and the search below fails.
        LayOutLabel({barcode, "A", "B"}, {5, height, ""});
      } catch (const LabelError& error) {
        refusal = error.what();
      }
      // The match points into the refusal string, which therefore has to stay alive and unchanged
      // while m is used.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(refusal, m, asks)) << refusal;
      const double width = std::stod(m[1]);
      EXPECT_NO_THROW(LayOutLabel({barcode, "A", "B"}, {width, height, ""}));
      // If the refusal asks for 31.4 mm, 31.4 must pass and 31.3 must be refused with the same
      // 31.4 in its message.
      EXPECT_THAT([&] { LayOutLabel({barcode, "A", "B"}, {width - 0.1, height, ""}); },
                  ThrowsMessage<LabelError>(HasSubstr(m[0].str())));
    }
  }
}

TEST(LayOutSheet, FillsA4PagesRowByRow) {
  SheetOptions options;  // 50 x 30 mm labels, 10 mm margins, 2 mm gaps: 3 x 8 a page
  // Across, 210 - 20 = 190 mm are usable: three labels take 3 x 50 + 2 x 2 = 154, four would take
  // 206. Down, 277 mm hold eight rows at 8 x 30 + 7 x 2 = 254, while nine would take 286.
  const SheetGrid grid = SheetGridOf(options);
  EXPECT_EQ(grid.columns, 3);
  EXPECT_EQ(grid.rows, 8);
  // One label more than the 24 a page holds, so index 24 opens the second page. Index 1 is the
  // second column and index 3 the first cell of the second row.
  std::vector<BarcodeLabel> labels(25, BarcodeLabel{"6901234567892", "01.001", "可乐"});
  labels[1].item_name = "second";
  labels[3].item_name = "fourth";
  labels[24].item_name = "last";
  const std::vector<Drawing> pages = LayOutSheet(labels, options);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].width, 210);
  EXPECT_EQ(pages[0].height, 297);
  // Finds a text by its content; {-1, -1} stands for not found and equals no position expected
  // below.
  auto where = [&](const Drawing& page, const std::string& name) {
    for (const DrawingText& text : page.texts) {
      if (text.text == name) return std::pair<double, double>{text.x, text.baseline};
    }
    return std::pair<double, double>{-1, -1};
  };
  const auto second = where(pages[0], "second");
  const auto fourth = where(pages[0], "fourth");
  // Margin 10, one step of 50 + 2, then half a label: 87 mm.
  EXPECT_DOUBLE_EQ(second.first, 10 + 52 + 25);  // second column, centred
  EXPECT_DOUBLE_EQ(fourth.first, 10 + 25);        // next row, first column
  // One row step is the label's height and the gap, 30 + 2.
  EXPECT_DOUBLE_EQ(fourth.second - second.second, 32);
  EXPECT_EQ(where(pages[1], "last").first, 10 + 25);
  // Each label lays out the same number of texts, so the full page has 24 times those of the page
  // with one label.
  EXPECT_EQ(pages[1].texts.size() * 24, pages[0].texts.size());

  EXPECT_TRUE(LayOutSheet({}, options).empty());
  // The size refused is shown as it was given, not rounded to one that fits.
  for (const auto& [width, says] :
       {std::pair{200.0, "200 x 30 mm 的标签放不进边距为 10 mm 的 210 x 297 mm 页面"},
        std::pair{190.01, "190.01 x 30 mm 的标签放不进边距为 10 mm 的 210 x 297 mm 页面"}}) {
    options.label.width_mm = width;
    // The whole message is compared. 190.01 mm is just over the usable 190, and must not be shown
    // as 190.
    EXPECT_THAT([&] { SheetGridOf(options); }, ThrowsMessage<LabelError>(says));
  }
  // Exactly the usable width: a single column needs no gap.
  options.label.width_mm = 190;
  EXPECT_EQ(SheetGridOf(options).columns, 1);
  // A label that cannot be made stops the sheet before any page is made.
  labels[5].barcode = "店内码";
  // Fresh options, because the width in the others has been changed to 190 mm by now.
  EXPECT_THAT([&] { LayOutSheet(labels, SheetOptions{}); },
              ThrowsMessage<LabelError>(HasSubstr("条码 店内码 无法打印为 Code 128")));
}

TEST(DrawingSvg, KeepsTextsAsEscapedTextInMillimetres) {
  // \x01 has no place in an XML 1.0 document even when escaped, so it is left out; the space after
  // it is kept.
  LaidOutLabel label = LayOutLabel({"ABC-1", "A&B <01>", "可乐\x01 \"500\""}, {});
  const std::string svg = DrawingSvg(label.drawing);
  // The viewBox repeats the size in millimetres, so one user unit in the SVG is one millimetre.
  EXPECT_THAT(svg, HasSubstr("width=\"50mm\" height=\"30mm\" viewBox=\"0 0 50 30\""));
  EXPECT_THAT(svg, HasSubstr(">A&amp;B &lt;01&gt;</text>"));
  EXPECT_THAT(svg, HasSubstr(">可乐 &quot;500&quot;</text>"));
  EXPECT_THAT(svg, HasSubstr(">ABC-1</text>"));
  EXPECT_THAT(svg, HasSubstr("font-family=\"Noto Sans CJK SC, sans-serif\""));
  std::size_t rects = 0;
  for (std::size_t at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
    ++rects;
  }
  EXPECT_EQ(rects, label.drawing.rects.size() + 1);  // and the white background
}

// The columns of a grey PNG, in pixels, from the first to the last that
// hold ink; {0, 0} when none does.
std::pair<int, int> InkColumns(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // An unreadable file gives the same answer as a picture without ink.
  if (!png_image_begin_read_from_file(&image, file.string().c_str())) return {0, 0};
  image.format = PNG_FORMAT_GRAY;
  // The buffer size follows from the format set just above, so that assignment has to come first.
  // Grey without alpha is one byte a pixel.
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {0, 0};
  int first = static_cast<int>(image.width), last = -1;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] >= 128) continue;
    // Rows are packed without padding, so the remainder by the width is the column.
    const int x = static_cast<int>(i % image.width);
    first = std::min(first, x);
    last = std::max(last, x);
  }
  // The end is one past the last inked column, so the difference is a width: ink in columns 3 to 5
  // gives {3, 6}, 3 pixels.
  return last < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

// A viewer draws an SVG text in the installed font of its family: a long
// name shrinks until it fills its room in that font, wide capitals too.
TEST(DrawingSvg, ALongTextShrinksToItsRoomInTheFontOfItsFamily) {
  const testing::TempDir dir("labels");
  for (const char* name : {"WAREHOUSE MANAGEMENT WMW MODULE", "MMMMMMMMMMMMMMMMMMMMMMMMMMMM",
                           "可口可乐 500ml 可口可乐 500ml 可口可乐"}) {
    SCOPED_TRACE(name);
    const LaidOutLabel label = LayOutLabel({"96385074", "01.001", name}, {});
    const DrawingText& laid = label.drawing.texts[1];
    std::smatch size;
    const std::string svg = DrawingSvg(label.drawing);
    // The name goes into the pattern as it is, which works while the names hold no regex
    // operators. [^>]* keeps the size and the text within one tag.
    ASSERT_TRUE(std::regex_search(
        svg, size, std::regex(std::string("font-size=\"([0-9.]+)\"[^>]*>") + name + "</text>")));
    // The text at that size, drawn by FreeType with room to spare.
    constexpr double kPixelsPerMm = 40;
    Drawing alone;
    // The text starts at x = 10, so 10 mm stay free on either side of its room and an overlong
    // text shows as ink instead of being cut.
    alone.width = laid.max_width + 20;
    alone.height = 10;
    alone.texts.push_back({10, 8, std::stod(size[1]), TextAlign::kLeft, 0, name, laid.family});
    WriteDrawingPng(alone, kPixelsPerMm, dir.Path() / "text.png");
    const auto [first, last] = InkColumns(dir.Path() / "text.png");
    // Pixels back to millimetres: 1600 inked columns at 40 a millimetre are 40 mm.
    const double inked = (last - first) / kPixelsPerMm;
    EXPECT_LE(inked, laid.max_width);
    // The lower bound catches a text shrunk further than its room demands.
    EXPECT_GE(inked, laid.max_width * 0.9);
  }
}

TEST(WriteDrawingPng, RefusesAFileThatCannotBeWritten) {
  const LaidOutLabel label = LayOutLabel({"96385074", "A", "B"}, {});
  EXPECT_THAT([&] { WriteDrawingPng(label.drawing, 10, "/nonexistent-folder/x.png"); },
              ThrowsMessage<LabelError>("无法写入 /nonexistent-folder/x.png：" +
                                        std::string(std::strerror(ENOENT))));
  const testing::TempDir dir("labels");
  // 50 x 30 mm at 1e5 pixels per mm would be 5,000,000 x 3,000,000 pixels. The refusal has to come
  // before the file is created, as the check for it below shows.
  EXPECT_THAT([&] { WriteDrawingPng(label.drawing, 1e5, dir.Path() / "huge.png"); },
              ThrowsMessage<LabelError>(HasSubstr("像素的图片；请选择较小的标签")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "huge.png"));
  // However large the label, the refusal counts its pixels.
  Drawing endless;
  // At 12 pixels per mm this is 1.2e31 pixels wide, more than any built-in integer type holds, so
  // the size has to be judged and printed as a floating-point number.
  endless.width = 1e30;
  endless.height = 30;
  EXPECT_THAT([&] { WriteDrawingPng(endless, 12, dir.Path() / "huge.png"); },
              ThrowsMessage<LabelError>("不生成 1.2e+31 x 360 像素的图片；请选择较小的标签"));
}

}  // namespace
}  // namespace tolvane::labels
