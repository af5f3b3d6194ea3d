// Check-digit hints of the maintenance window: a barcode of a GTIN's length
// whose check digit is wrong gets a hint on its cell, as it is typed or
// loaded; the hint stops nothing and goes when the barcode is fixed.
#include <gtest/gtest.h>

#include <string>

#include "barcode_window/bar_code_window_fixture.h"

namespace tolvane::testing {
namespace {

std::string Hint(Grid& grid, int32_t row) { return grid.Cell(row, colBarCode).Hint(); }

std::string WrongDigit(const std::string& kind, char expected, char found) {
  return "此" + kind + "条码的校验位应为" + std::string(1, expected) + "，而不是" +
         std::string(1, found) + "。";
}

class BarCodeHintTest : public BarCodeWindowTest {};

TEST_F(BarCodeHintTest, TypedBarcodeGetsTheHintOfItsCheckDigit) {
  struct Case {
    const char* typed;
    std::string hint;
  };
  const Case cases[] = {
      {"6901234567892", ""},
      {"6901234567891", WrongDigit("EAN-13", '2', '1')},
      {"96385074", ""},
      {"96385070", WrongDigit("EAN-8", '4', '0')},
      {"036000291452", ""},
      {"036000291459", WrongDigit("UPC-A", '2', '9')},
      {"00012345678905", ""},
      {"00012345678901", WrongDigit("GTIN-14", '5', '1')},
      // What is stored counts: spaces around it go, full-width digits fold.
      {"  6901234567893 ", WrongDigit("EAN-13", '2', '3')},
      {"６９０１２３４５６７８９４", WrongDigit("EAN-13", '2', '4')},
      // No GTIN: other lengths, or not all digits.
      {"69012345678", ""},
      {"690123456789012", ""},
      {"A901234567891", ""},
      {"6901234 67891", ""},
  };
  OpenDirect();
  user.Click(2, colBarCode);
  for (const Case& c : cases) user.Type(c.typed).Enter();
  Check([&](frmBarCode& w) {
    int32_t row = 2;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      EXPECT_EQ(Hint(w.Tav, row++), c.hint);
    }
  });
  user.Press("cmdCancel");
  Show();
  EXPECT_TRUE(Boxes().empty()) << "a hint is no message";
}

TEST_F(BarCodeHintTest, HintStopsNothingAndGoesWhenTheBarcodeIsFixed) {
  OpenDirect();
  std::vector<std::string> hinted;  // what the grid announced, in order
  Tav().on_hint_changed = [&](int32_t row, int32_t col) {
    hinted.push_back(std::to_string(row) + "," + std::to_string(col) + ":" +
                     Tav().Cell(row, col).Hint());
  };
  user.Click(2, colBarCode).Type("6901234567891").Enter();
  Check([&](frmBarCode& w) {
    EXPECT_EQ(Hint(w.Tav, 2), WrongDigit("EAN-13", '2', '1'));
    EXPECT_TRUE(Boxes().empty()) << "a hint is no message";
    EXPECT_EQ(Rows(), 4) << "Enter went on to a new row";
    EXPECT_TRUE(w.Tav.Editor().IsOpen());
    EXPECT_EQ(w.Tav.Editor().Row(), 3);
    EXPECT_TRUE(w.AllowOK());
    EXPECT_EQ(Hint(w.Tav, 3), "");
    EXPECT_EQ(w.Tav.Cell(2, colRemark).Hint(), "") << "only the barcode cell";
  });
  user.Type("96385074").Click(3, colNo);
  Edit(2, colBarCode, "6901234567892");
  Check([&](frmBarCode& w) {
    EXPECT_EQ(Hint(w.Tav, 2), "");
    EXPECT_EQ(Hint(w.Tav, 3), "");
    EXPECT_EQ(hinted, (std::vector<std::string>{"2,3:" + WrongDigit("EAN-13", '2', '1'),
                                                "2,3:"}))
        << "one notice when the hint came, one when it went; none for good codes";
  });
  Edit(3, colBarCode, "96385071");
  user.Press("cmdOK");
  Show();
  ASSERT_EQ(Saved().size(), 1u) << "a hinted barcode is saved like any other";
  EXPECT_EQ(Saved()[0]->UBound(), 2);
}

TEST_F(BarCodeHintTest, RefusedBarcodeTakesItsHintAlong) {
  suite.AddItem(kType, 7, "A-001", "Widget");
  suite.AddBarcode(kType, 7, "6901234567891");  // held by another item
  OpenDirect();
  user.Click(2, colBarCode).Type("6901234567891").Enter().Answer(kAnswerOk);
  Check([&](frmBarCode& w) {
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Cell(2, colBarCode), "");
    EXPECT_EQ(Hint(w.Tav, 2), "");
  });
  user.Press("cmdCancel");
  Show();
}

TEST_F(BarCodeHintTest, LoadedRowsCarryTheirHints) {
  suite.AddBarcode(kType, kItem, "6901234567891");
  suite.AddBarcode(kType, kItem, "6901234567892");
  suite.AddBarcode(kType, kItem, "LOCAL-1");
  frmBarCode& window = OpenDirect();  // in barcode order
  EXPECT_EQ(Hint(window.Tav, 2), WrongDigit("EAN-13", '2', '1'));
  EXPECT_EQ(Hint(window.Tav, 3), "");
  EXPECT_EQ(Hint(window.Tav, 4), "");

  // A reload in the other order puts the hint on its barcode's new row.
  user.Header(colBarCode);
  Check([&](frmBarCode& w) {
    ASSERT_EQ(Cell(4, colBarCode), "6901234567891");
    EXPECT_EQ(Hint(w.Tav, 2), "");
    EXPECT_EQ(Hint(w.Tav, 3), "");
    EXPECT_EQ(Hint(w.Tav, 4), WrongDigit("EAN-13", '2', '1'));
  });
  user.Press("cmdCancel");
  Show();
}

TEST_F(BarCodeHintTest, HostRowsOfAVectorModeGetTheirHints) {
  frmBarCode& window =
      Open(kModeVectorReturn, HostBarcodes({"6901234567891", "6901234567892"}));
  EXPECT_EQ(Hint(window.Tav, 2), WrongDigit("EAN-13", '2', '1'));
  EXPECT_EQ(Hint(window.Tav, 3), "");
  // A reload that shows nothing leaves no hint behind on the entry row.
  window.m_vecBarCode = RecordVector::New();
  window.DisplayIDs("");
  EXPECT_EQ(Hint(window.Tav, 2), "");
}

}  // namespace
}  // namespace tolvane::testing
