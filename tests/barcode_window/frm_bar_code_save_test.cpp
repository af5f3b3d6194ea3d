// Change set and saving of the maintenance window: what OK, Cancel and the
// close box do with the clerk's edits, driven through the scripted user
// against the fake suite.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "barcode_window/bar_code_window_fixture.h"
#include "platform/error.h"
#include "platform/ui_host.h"
#include "suite/prog_ids.h"

namespace tolvane::testing {
namespace {

using Entries = std::vector<std::pair<std::string, Variant>>;

// Follows the row number in the box: tests put 序号 and the number in front, as in 序号2 for the
// second barcode. The failing host below looks for it as a substring, so it matches whatever the
// number is.
constexpr const char* kEmptyBarcodeText =
    "条码内容不可为空,该记录将不会被存储,请修改或删除该记录。";

// One expected record, with type 7 and item 42 built in, so it fits only rows of kType and kItem.
// Comparison is by vector equality: the order of the seven entries counts, and NO and FID are text
// while the two ids are int32_t. Mode is "0" for a new row, "2" for a changed one and "3" for a
// deleted one; a row typed by the clerk has an empty FID.
Entries Record(const std::string& mode, const std::string& no, const std::string& barcode,
               const std::string& remark, const std::string& fid) {
  return {{"Mode", mode},
          {"NO", no},
          {"FTypeID", int32_t{7}},
          {"FItemID", int32_t{42}},
          {"FBarCode", barcode},
          {"FRemark", remark},
          {"FID", fid}};
}

// Copies the records out so that whole sets compare by value. A null vector and an empty one both
// give an empty list, so a test that must tell them apart has to look at the pointer itself.
std::vector<Entries> EntriesOf(const std::shared_ptr<RecordVector>& vec) {
  // Records count from 1 and UBound is the last index, 0 for an empty set, so the loop then does
  // not run.
  std::vector<Entries> out;
  if (!vec) return out;
  for (int32_t i = 1; i <= vec->UBound(); ++i) out.push_back(vec->Record(i)->Entries());
  return out;
}

// A UI host in front of the scripted one whose first message box containing
// `fail_on` raises instead of showing: a failure in the middle of a save.
class BoxFailingHost : public UiHost {
 public:
  // scope_ is declared last, so it gets *this when the other members are already set and is
  // destroyed before them.
  BoxFailingHost(UiHost& inner, std::string fail_on)
      : inner_(inner), fail_on_(std::move(fail_on)), scope_(*this) {}
  void ShowModal(Form& form) override { inner_.ShowModal(form); }
  // The box that raises never reaches the inner host and so is missing from the scripted user's
  // list. failed_ is set before the throw, which lets later boxes through, even ones with the same
  // text.
  int32_t MessageBox(const std::string& text, int32_t flags, const std::string& title) override {
    if (!failed_ && text.find(fail_on_) != std::string::npos) {
      failed_ = true;
      throw Error(7, "HeadlessHost", "Out of memory");
    }
    return inner_.MessageBox(text, flags, title);
  }
  int32_t MousePointer() const override { return inner_.MousePointer(); }
  void SetMousePointer(int32_t pointer) override { inner_.SetMousePointer(pointer); }
  void ShowHelp(const std::string& help_file, int32_t topic) override {
    inner_.ShowHelp(help_file, topic);
  }

 private:
  // Held by reference: the wrapped host must outlive this one.
  UiHost& inner_;
  std::string fail_on_;
  bool failed_ = false;
  ScopedUiHost scope_;
};

class BarCodeSaveTest : public BarCodeWindowTest {
 protected:
  // Rows 2 "111" (FID 1000, remark "r1"), 3 "222" (1001), 4 "333" (1002).
  void StoreThree() {
    suite.AddBarcode(kType, kItem, "111", "r1");
    suite.AddBarcode(kType, kItem, "222");
    suite.AddBarcode(kType, kItem, "333");
  }
};

// Of four rows three are sent, in grid order; 333 is untouched and left out. The deleted row keeps
// its old number 2, while the visible ones count on: 111 is 1, 333 is 2 and the new 444 is 3. The
// barcode loses its outer blanks, the remark keeps them.
TEST_F(BarCodeSaveTest, ChangeSetHoldsChangedDeletedAndNewRowsWithTheirKeysInOrder) {
  StoreThree();
  OpenDirect();  // entry row 5
  Edit(2, colRemark, "r1 changed");
  user.Click(3, colNo).Press("cmdDelete");
  // Deleting a stored row only hides it, so the entry row is still 5. The remark is still being
  // typed when OK is pressed, so the expected "  note  " also shows that OK takes over the text in
  // the open editor.
  user.Click(5, colBarCode).Type(" 444 ").Key(kKeyTab).Type("  note  ");
  user.Press("cmdOK");
  Show();

  EXPECT_FALSE(Window().IsLoaded());
  ASSERT_EQ(Saved().size(), 1u);
  EXPECT_EQ(EntriesOf(Saved()[0]), (std::vector<Entries>{
                                       Record("2", "1", "111", "r1 changed", "1000"),
                                       Record("3", "2", "222", "", "1001"),
                                       Record("0", "3", "444", "  note  ", ""),
                                   }));
  // After a successful save the rows count as stored: the changed row, the hidden deleted one and
  // the new one all stand at state 1, like the untouched row 4.
  for (int32_t r = 2; r <= 5; ++r) EXPECT_EQ(Cell(r, colState), "1") << "row " << r;
  EXPECT_TRUE(Boxes().empty());
  // Only the ends are checked: the hourglass comes first and the default pointer must be back at
  // the end, whatever happens between.
  const std::vector<int32_t> pointers = user.PointerChanges();
  ASSERT_FALSE(pointers.empty());
  EXPECT_EQ(pointers.front(), kPointerHourglass);
  EXPECT_EQ(pointers.back(), kPointerDefault);
}

TEST_F(BarCodeSaveTest, BarcodeOfSpacesOnlyIsRefusedAtItsRowNumber) {
  suite.AddBarcode(kType, kItem, "111");
  OpenDirect();  // entry row 3
  // Typing turns entry row 3 into a data row with number 2; the click on its number cell ends the
  // editing before OK.
  user.Click(3, colBarCode).Type("   ").Click(3, colNo);
  // Moving onto the row has turned the button on. It is switched off by hand so that finding it on
  // after OK proves the refusal did it.
  Check([](frmBarCode& w) { w.cmdDelete.SetEnabled(false); });
  user.Press("cmdOK");
  Check([&](frmBarCode& w) {
    EXPECT_TRUE(w.IsLoaded());
    EXPECT_EQ(w.Tav.Selection(), (GridRange{3, colNo, 3, colNo}));
    EXPECT_TRUE(w.cmdDelete.Enabled());
  });
  user.Press("cmdCancel");
  Show();

  ASSERT_EQ(Boxes().size(), 1u);
  // The box names the row number 2, not grid row 3: the header takes grid row 1.
  EXPECT_EQ(Boxes()[0].text, std::string("序号2") + kEmptyBarcodeText);
  EXPECT_EQ(Boxes()[0].flags, kMbOkOnly | kMbInformation);
  EXPECT_EQ(Boxes()[0].title, kBoxTitle);
  EXPECT_EQ(suite.CountCalls("saveIDs"), 0);
}

// Collecting stops at the first empty barcode from the top, so there is one box, for number 1, and
// the selection goes to grid row 2. The second empty row would come up only at a later OK.
TEST_F(BarCodeSaveTest, OnlyTheUpperOfTwoEmptyBarcodesIsReported) {
  StoreThree();
  OpenDirect();
  Edit(2, colBarCode, "");
  Edit(3, colBarCode, "");
  user.Press("cmdOK");
  Check([&](frmBarCode& w) { EXPECT_EQ(w.Tav.Selection(), (GridRange{2, colNo, 2, colNo})); });
  user.Press("cmdCancel");
  Show();

  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, std::string("序号1") + kEmptyBarcodeText);
  EXPECT_EQ(suite.CountCalls("saveIDs"), 0);
}

// A deleted row skips the check for an empty barcode, as the store needs only its FID to find it.
// Both records carry number 1: 111 is hidden as number 1, the rest is renumbered, so 222 has
// become 1 by the time it is deleted.
TEST_F(BarCodeSaveTest, DeletedRowsAreSentWithTheirOldIdWhateverTheirBarcodeHolds) {
  StoreThree();
  OpenDirect();
  Edit(2, colBarCode, "");  // cleared, then deleted
  user.Click(2, colNo).Press("cmdDelete");
  user.Click(3, colNo).Press("cmdDelete");
  user.Press("cmdOK");
  Show();

  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(Saved().size(), 1u);
  EXPECT_EQ(EntriesOf(Saved()[0]), (std::vector<Entries>{
                                       Record("3", "1", "", "r1", "1000"),
                                       Record("3", "1", "222", "", "1001"),
                                   }));
}

// A false answer brings no box and leaves the row at state 2, which is why the second OK builds an
// equal set. Saved() holds refused sets too, hence two.
TEST_F(BarCodeSaveTest, SaveAnsweredFalseKeepsTheWindowOpenAndTheNextOkSendsTheSetAgain) {
  suite.save_answer = false;
  StoreThree();
  OpenDirect();
  Edit(2, colRemark, "x");
  user.Press("cmdOK");
  Check([&](frmBarCode& w) {
    EXPECT_TRUE(w.IsLoaded());
    EXPECT_EQ(Cell(2, colState), "2");
  });
  user.Press("cmdOK");
  // The window is still open after the second refusal; Cancel ends the modal Show.
  user.Press("cmdCancel");
  Show();

  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(Saved().size(), 2u);
  EXPECT_EQ(EntriesOf(Saved()[0]), (std::vector<Entries>{Record("2", "1", "111", "x", "1000")}));
  EXPECT_EQ(EntriesOf(Saved()[1]), EntriesOf(Saved()[0]));
}

// answer is the clerk's reply to the question, save_answer what the fake store returns, and saves
// the number of saveIDs calls expected. stays_open also decides whether the script must press
// Cancel to finish.
struct CloseCase {
  const char* name;
  int32_t answer;
  bool save_answer;
  bool stays_open;
  int saves;
};

TEST_F(BarCodeSaveTest, CloseBoxAsksAndSavesOnYes) {
  const CloseCase cases[] = {
      {"yes, saved", kAnswerYes, true, false, 1},
      {"yes, save refused", kAnswerYes, false, true, 1},
      {"no", kAnswerNo, true, false, 0},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // New objects per case, so that boxes and calls are counted from zero.
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    fresh_suite.save_answer = c.save_answer;
    fresh_suite.AddBarcode(kType, kItem, "111");
    OpenDirect();
    fresh_user.Click(2, colRemark).Type("x").Click(2, colNo);
    // The reply is scripted ahead of Close, because the question comes up while the window is
    // closing.
    fresh_user.Answer(c.answer).Close();
    if (c.stays_open) {
      fresh_user.On<frmBarCode>([](frmBarCode& w) { EXPECT_TRUE(w.IsLoaded()); });
      fresh_user.Press("cmdCancel");
    }
    Show(&fresh_user);

    EXPECT_FALSE(Window().IsLoaded());
    ASSERT_EQ(fresh_user.MessageBoxes().size(), 1u);
    const MessageBoxRecord box = fresh_user.MessageBoxes()[0];
    EXPECT_EQ(box.text, "数据已改变,是否存盘?");
    EXPECT_EQ(box.flags, kMbYesNo | kMbQuestion | kMbDefaultButton1);
    EXPECT_EQ(box.title, kBoxTitle);
    EXPECT_EQ(fresh_suite.CountCalls("saveIDs"), c.saves);
  }
}

// Unlike the close box, Cancel drops a changed remark and a deletion without asking.
TEST_F(BarCodeSaveTest, CancelClosesWithoutQuestionOrSave) {
  StoreThree();
  OpenDirect();
  Edit(2, colRemark, "x");
  user.Click(3, colNo).Press("cmdDelete").Press("cmdCancel");
  Show();

  EXPECT_FALSE(Window().IsLoaded());
  EXPECT_TRUE(Window().Cancelled());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(suite.CountCalls("saveIDs"), 0);
}

// In these modes untouched rows are handed back too, as mode "0", but with the host's FIDs kept,
// here 17 to 19. In direct mode an unchanged row would be left out.
TEST_F(BarCodeSaveTest, VectorModeHandsUnchangedHostRowsBackAsNewRecords) {
  for (int32_t mode : {kModeVectorReturn, 2}) {
    SCOPED_TRACE(mode);
    ResetContext();
    ScriptedUser fresh_user;
    Open(mode, HostBarcodes({"A", "B", "C"}, 17));
    fresh_user.Press("cmdOK");
    Show(&fresh_user);

    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_TRUE(fresh_user.MessageBoxes().empty());
    EXPECT_EQ(EntriesOf(g_vecResult), (std::vector<Entries>{
                                          Record("0", "1", "A", "", "17"),
                                          Record("0", "2", "B", "", "18"),
                                          Record("0", "3", "C", "", "19"),
                                      }));
  }
  // The set goes back through g_vecResult alone; the store is not called.
  EXPECT_EQ(suite.CountCalls("saveIDs"), 0);
}

// Full-width ６９０１ comes back as plain 6901. The tab in the second barcode is refused and named by
// its code point. Once that row is deleted, C moves up to number 2 but keeps FID 19, and no "3"
// record is made, since a host row is removed outright.
TEST_F(BarCodeSaveTest, HostRowsAreHandedBackFoldedAndOneNoBarcodeMayHoldIsRefused) {
  Open(kModeVectorReturn, HostBarcodes({"６９０１", "Z\t", "C"}, 17));
  Check([](frmBarCode& w) { w.cmdDelete.SetEnabled(false); });
  user.Press("cmdOK");
  Check([&](frmBarCode& w) {
    EXPECT_TRUE(w.IsLoaded());
    EXPECT_EQ(w.Tav.Selection(), (GridRange{3, colNo, 3, colNo}));
    EXPECT_TRUE(w.cmdDelete.Enabled());
  });
  user.Click(3, colNo).Press("cmdDelete").Press("cmdOK");
  Show();

  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "序号2条码含有不可见字符或控制字符,不能存储,请修改。 (U+0009)");
  EXPECT_EQ(Boxes()[0].flags, kMbOkOnly | kMbInformation);
  EXPECT_FALSE(Window().IsLoaded());
  EXPECT_EQ(EntriesOf(g_vecResult), (std::vector<Entries>{
                                        Record("0", "1", "6901", "", "17"),
                                        Record("0", "2", "C", "", "19"),
                                    }));
}

// A host's rows reach the grid past the cells' limits and checks; OK refuses
// one the store would refuse, so the vector comes back only with storable
// rows.
TEST_F(BarCodeSaveTest, HostRowsOverTheStoresLimitsAreRefusedNamingTheRow) {
  std::string wide;  // 128 characters of three bytes each
  for (int i = 0; i < 128; ++i) wide += "码";
  // The remark with a zero character is built with its length, 3, or the string would end after
  // the "a". The byte 0xFF cannot occur in valid UTF-8.
  struct Case {
    std::string barcode;
    std::string remark;
    const char* box;  // "" when the row is handed back
  } cases[] = {
      {std::string(128, 'A'), std::string(100, 'r'), ""},
      {wide, "", ""},  // characters, not bytes
      {std::string(129, 'A'), "", "序号1条码长于128个字符,不能存储,请修改。"},
      {"B", std::string(101, 'r'), "序号1备注长于100个字符,不能存储,请修改。"},
      {"B", std::string("a\0b", 3), "序号1备注含有空字符或无效的文字编码,不能存储,请修改。"},
      {"B", "\xFF", "序号1备注含有空字符或无效的文字编码,不能存储,请修改。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    ResetContext();
    ScriptedUser fresh_user;
    auto vec = RecordVector::New();
    vec->Add(Variant(HostRecord(c.barcode, c.remark, 17)));
    Open(kModeVectorReturn, vec);
    fresh_user.Press("cmdOK");
    // A refusal leaves the window open, so those cases need Cancel to end Show.
    if (*c.box != '\0') fresh_user.Press("cmdCancel");
    Show(&fresh_user);

    const auto boxes = fresh_user.MessageBoxes();
    if (*c.box == '\0') {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(EntriesOf(g_vecResult).size(), 1u);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(EntriesOf(g_vecResult).size(), 0u);
    }
  }
}

// Deleting a host row removes it from the grid, so B moves up and the second click hits row 2
// again.
TEST_F(BarCodeSaveTest, VectorModeWithEveryHostRowDeletedHandsBackAnEmptySet) {
  Open(kModeVectorReturn, HostBarcodes({"A", "B"}, 17));
  user.Click(2, colNo).Press("cmdDelete").Click(2, colNo).Press("cmdDelete");
  // The header row and the entry row are left.
  Check([&](frmBarCode&) { EXPECT_EQ(Rows(), 2); });
  user.Press("cmdOK");
  Show();

  EXPECT_FALSE(Window().IsLoaded());
  // Rows were handed in and all deleted, which gives an empty set, not a null one: the caller can
  // see that nothing remains.
  ASSERT_NE(g_vecResult, nullptr);
  EXPECT_EQ(g_vecResult->UBound(), 0);
}

// With no rows at the start and none typed, the result stays null, so a reader of g_vecResult must
// check it before use.
TEST_F(BarCodeSaveTest, VectorModeWithNothingHandedInOrTypedMakesNoSet) {
  Open(kModeVectorReturn, RecordVector::New());
  user.Press("cmdOK");
  Show();

  EXPECT_FALSE(Window().IsLoaded());
  EXPECT_EQ(g_vecResult, nullptr);
}

TEST_F(BarCodeSaveTest, VectorModeCloseBoxAndCancelLeaveTheResultAlone) {
  for (bool close_box : {true, false}) {
    SCOPED_TRACE(close_box ? "close box" : "cancel");
    ScriptedUser fresh_user;
    Open(kModeVectorReturn, HostBarcodes({"A"}, 17));
    auto earlier = RecordVector::New();
    // A set from before is put in place; comparing the shared pointers afterwards shows that it
    // was not even replaced by an equal one.
    g_vecResult = earlier;
    // There is a real change here, one that would bring up the question in direct mode.
    fresh_user.Click(2, colRemark).Type("x").Click(2, colNo);
    if (close_box) {
      fresh_user.Close();
    } else {
      fresh_user.Press("cmdCancel");
    }
    Show(&fresh_user);

    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_TRUE(fresh_user.MessageBoxes().empty()) << "no question in a vector mode";
    EXPECT_EQ(g_vecResult, earlier);
  }
}

// The empty barcode in row 2 makes OK show its box, which raises halfway through collecting. The
// result must still be the earlier set, not a partial one. The single box recorded is the error
// itself, as source, colon and description.
TEST_F(BarCodeSaveTest, AnErrorWhileCollectingIsShownAndKeepsTheWindowAndTheResult) {
  BoxFailingHost failing(user.Host(), kEmptyBarcodeText);
  Open(kModeVectorReturn, HostBarcodes({"A", "B"}, 17));
  auto earlier = RecordVector::New();
  g_vecResult = earlier;
  Edit(2, colBarCode, "");
  user.Press("cmdOK");
  Check([&](frmBarCode& w) {
    EXPECT_TRUE(w.IsLoaded());
    EXPECT_EQ(g_vecResult, earlier);
  });
  user.Press("cmdCancel");
  Show();

  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "HeadlessHost:Out of memory");
  EXPECT_EQ(Boxes()[0].flags, kMbOkOnly | kMbExclamation);
  EXPECT_EQ(g_vecResult, earlier);
}

// inject arms the fault in the fake suite; expected is compared as a whole with what the error
// framework receives.
struct SaveErrorCase {
  const char* name;
  std::function<void(FakeSuite&)> inject;
  Error expected;
};

// Both failures take the same way: one error handed to the framework, no box from the window, and
// the row still at state 2, so the edit is not taken for saved.
TEST_F(BarCodeSaveTest, AnErrorWhileSavingGoesToTheErrorFramework) {
  const SaveErrorCase cases[] = {
      {"update service cannot be created",
       [](FakeSuite& s) { s.uncreatable.insert(kProgIdBarCodeUpdate); },
       Error(kErrCannotCreateObject, "Tolvane",
             "ActiveX component can't create object: 'Sarnix.clsServerBarCodeUpdate'")},
      {"saveIDs raises",
       [](FakeSuite& s) {
         s.failing.emplace("saveIDs", Error(-2147217873, "Sarnix.clsServerBarCodeUpdate",
                                            "barcode 111 belongs to item A-001"));
       },
       Error(-2147217873, "Sarnix.clsServerBarCodeUpdate", "barcode 111 belongs to item A-001")},
  };
  for (const SaveErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    fresh_suite.AddBarcode(kType, kItem, "111");
    OpenDirect();
    // Armed only after opening, so that loading the rows is not affected.
    c.inject(fresh_suite);
    fresh_user.Click(2, colRemark).Type("x").Click(2, colNo).Press("cmdOK");
    fresh_user.On<frmBarCode>([&](frmBarCode& w) {
      EXPECT_TRUE(w.IsLoaded());
      EXPECT_EQ(Cell(2, colState), "2");
    });
    fresh_user.Press("cmdCancel");
    Show(&fresh_user);

    EXPECT_TRUE(fresh_user.MessageBoxes().empty()) << "the framework reports it";
    ASSERT_EQ(fresh_suite.handled_errors.size(), 1u);
    EXPECT_EQ(fresh_suite.handled_errors[0], c.expected);
  }
}

// Two faults at once: the save fails and the framework that should report it cannot be created.
// The window then shows a box itself, with the error of the save and not that of the failed
// creation.
TEST_F(BarCodeSaveTest, AnErrorWhileSavingIsShownWhenTheErrorFrameworkIsMissing) {
  suite.AddBarcode(kType, kItem, "111");
  OpenDirect();
  suite.failing.emplace("saveIDs", Error(-2147217873, "Sarnix.clsServerBarCodeUpdate", "refused"));
  suite.uncreatable.insert(kProgIdErrorFramework);
  user.Click(2, colRemark).Type("x").Click(2, colNo).Press("cmdOK");
  Check([](frmBarCode& w) { EXPECT_TRUE(w.IsLoaded()); });
  user.Press("cmdCancel");
  Show();

  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Sarnix.clsServerBarCodeUpdate:refused");
  EXPECT_EQ(Boxes()[0].flags, kMbOkOnly | kMbExclamation);
}

}  // namespace
}  // namespace tolvane::testing
