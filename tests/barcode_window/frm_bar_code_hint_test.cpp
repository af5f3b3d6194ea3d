// Check-digit hints of the maintenance window: a barcode of a GTIN's length
// whose check digit is wrong gets a hint on its cell, as it is typed or
// loaded; the hint stops nothing and goes when the barcode is fixed. A store
// that requires check digits has such a typed barcode refused instead.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "barcode_window/bar_code_window_fixture.h"
#include "platform/error.h"
#include "platform/ui_host.h"
#include "suite/prog_ids.h"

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

// ---- A store that requires check digits ------------------------------------

TEST_F(BarCodeHintTest, RequiredCheckDigitRefusesAWrongOneWhereverTheEditEnds) {
  struct Case {
    const char* how;
    std::function<void(ScriptedUser&)> end_edit;
    bool by_ok;  // the OK click that ended the edit is the one consumed
  };
  const Case cases[] = {
      {"Enter", [](ScriptedUser& u) { u.Enter(); }, false},
      {"Tab", [](ScriptedUser& u) { u.Key(kKeyTab); }, false},
      {"another cell", [](ScriptedUser& u) { u.Click(2, colRemark); }, false},
      {"OK", [](ScriptedUser& u) { u.Press("cmdOK"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    fresh_suite.check_digits_required = true;
    OpenDirect();  // entry row 2
    fresh_user.Click(2, colBarCode).Type("6901234567898");
    c.end_edit(fresh_user);
    fresh_user.On<frmBarCode>([&](frmBarCode& w) {
      ASSERT_EQ(fresh_user.MessageBoxes().size(), 1u);
      const MessageBoxRecord box = fresh_user.MessageBoxes()[0];
      EXPECT_EQ(box.text, WrongDigit("EAN-13", '2', '8'));
      EXPECT_EQ(box.flags, kMbOkOnly | kMbInformation);
      EXPECT_EQ(box.title, kBoxTitle);
      EXPECT_EQ(Cell(2, colBarCode), "");
      EXPECT_EQ(Hint(w.Tav, 2), "");
      EXPECT_TRUE(w.Tav.Editor().IsOpen());
      EXPECT_EQ(w.Tav.Editor().Row(), 2);
      EXPECT_EQ(w.Tav.Editor().Col(), colBarCode);
      EXPECT_EQ(Rows(), 3) << "no row added after the refusal";
      EXPECT_TRUE(w.IsLoaded());
      EXPECT_EQ(w.AllowOK(), c.by_ok);
      EXPECT_EQ(fresh_suite.CountCalls("SeachBarCode"), 0) << "a refused code is not looked up";
      EXPECT_EQ(fresh_suite.CountCalls("saveIDs"), 0);
    });
    fresh_user.EditorText("6901234567892").Press("cmdOK");
    if (!c.by_ok) fresh_user.Press("cmdOK");
    Show(&fresh_user);

    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_EQ(fresh_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(fresh_suite.SearchFilters(),
              std::vector<std::string>{"where FTypeID=7 and FBarCode='6901234567892' "});
    ASSERT_EQ(fresh_suite.saved_sets.size(), 1u);
    ASSERT_EQ(fresh_suite.saved_sets[0]->UBound(), 1);
    EXPECT_EQ(fresh_suite.saved_sets[0]->Record(1)->Value("FBarCode"), Variant("6901234567892"));
  }
}

TEST_F(BarCodeHintTest, RequiredCheckDigitsPassRightCodesAndOtherBarcodes) {
  suite.check_digits_required = true;
  const char* const typed[] = {
      "6901234567892", "96385074", "036000291452", "00012345678905",
      "６９０１２３４５６７８８５", "  6901234567991 ",  // right once folded and trimmed
      "69012345678", "690123456789012", "A901234567891", "LOCAL-1",
  };
  OpenDirect();
  user.Click(2, colBarCode);
  for (const char* code : typed) user.Type(code).Enter();
  // A wrong one among them is refused all the same, checked as stored
  // (folded, trimmed, its apostrophe gone).
  user.Type(" ６９０１２３４５６７８９'１").Enter();
  Check([&](frmBarCode& w) {
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, WrongDigit("EAN-13", '2', '1'));
    const int32_t refused = 2 + static_cast<int32_t>(std::size(typed));
    EXPECT_EQ(Cell(refused, colBarCode), "");
    EXPECT_EQ(w.Tav.Editor().Row(), refused);
    EXPECT_EQ(suite.CountCalls("SeachBarCode"), static_cast<int>(std::size(typed)));
  });
  user.Press("cmdCancel");
  Show();
  EXPECT_EQ(suite.CountCalls("GetCheckDigitsRequired"), 0) << "read at start-up only";
}

TEST_F(BarCodeHintTest, RequiredCheckDigitsLeaveWhatARowHeldAlready) {
  suite.check_digits_required = true;
  suite.AddBarcode(kType, kItem, "6901234567891");
  frmBarCode& window = OpenDirect();
  EXPECT_EQ(Hint(window.Tav, 2), WrongDigit("EAN-13", '2', '1'));
  EXPECT_TRUE(Boxes().empty()) << "a loaded row is not refused";

  Edit(2, colBarCode, "6901234567891");  // opened and left as it was
  Edit(2, colRemark, "carton");
  Check([&](frmBarCode& w) {
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Cell(2, colBarCode), "6901234567891");
    EXPECT_EQ(Hint(w.Tav, 2), WrongDigit("EAN-13", '2', '1'));
  });
  // Changed to another wrong code, it is refused as a typed one.
  Edit(2, colBarCode, "6901234567893");
  Check([&](frmBarCode&) {
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, WrongDigit("EAN-13", '2', '3'));
    EXPECT_EQ(Cell(2, colBarCode), "");
  });
  user.Press("cmdCancel");
  Show();
}

// However the option is not on, a wrong check digit stays a hint; the
// option is read once, at start-up, and a failing read shows nothing more
// than the repeats option would.
TEST_F(BarCodeHintTest, CheckDigitsNotRequiredOrNotReadLeaveTheHintOnly) {
  const Error denied(70, kProgIdBarCodeInfo, "拒绝访问");
  struct Case {
    const char* name;
    std::function<void(FakeSuite&)> arrange;
    std::vector<std::string> start_boxes;
  };
  const Case cases[] = {
      {"off", [](FakeSuite&) {}, {}},
      {"read fails",
       [&](FakeSuite& s) {
         s.check_digits_required = true;  // never answered
         s.failing.emplace("GetCheckDigitsRequired", denied);
       },
       {}},
      {"repeats read fails first",
       [&](FakeSuite& s) {
         s.check_digits_required = true;
         s.failing.emplace("getisrepeated", denied);
         s.failing.emplace("GetCheckDigitsRequired", denied);
       },
       {std::string(kProgIdBarCodeInfo) + ":拒绝访问"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    c.arrange(fresh_suite);
    OpenDirect();
    EXPECT_EQ(fresh_suite.CountCalls("GetCheckDigitsRequired"),
              fresh_suite.failing.count("getisrepeated") ? 0 : 1);
    fresh_suite.ClearCalls();
    std::vector<std::string> start_boxes;
    for (const MessageBoxRecord& box : fresh_user.MessageBoxes()) start_boxes.push_back(box.text);
    EXPECT_EQ(start_boxes, c.start_boxes);

    fresh_user.Click(2, colBarCode).Type("6901234567898").Enter();
    fresh_user.On<frmBarCode>([&](frmBarCode& w) {
      EXPECT_EQ(fresh_user.MessageBoxes().size(), start_boxes.size()) << "no refusal";
      EXPECT_EQ(Cell(2, colBarCode), "6901234567898");
      EXPECT_EQ(Hint(w.Tav, 2), WrongDigit("EAN-13", '2', '8'));
      EXPECT_EQ(w.Tav.Editor().Row(), 3);
      EXPECT_EQ(fresh_suite.CountCalls("SeachBarCode"), 1);
    });
    fresh_user.Press("cmdCancel");
    Show(&fresh_user);
    EXPECT_EQ(fresh_suite.CountCalls("GetCheckDigitsRequired"), 0) << "read at start-up only";
  }
}

}  // namespace
}  // namespace tolvane::testing
