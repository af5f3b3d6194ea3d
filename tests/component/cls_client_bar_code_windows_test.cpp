// The methods of clsClientBarCode that show the maintenance window, and
// saveIDs, driven by a scripted user against the fake suite.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "component/cls_client_bar_code.h"
#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/ui_host.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "support/error_is.h"
#include "support/fake_suite.h"
#include "support/host_vector.h"
#include "support/scripted_user.h"
#include "support/window_fixture.h"

namespace tolvane::testing {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr int32_t kType = 7;
constexpr int32_t kItem = 42;

// A record of a vector as "Mode|FTypeID|FItemID|FBarCode|FID".
std::string RecordText(const RecordVector& vec, int32_t index) {
  // A field the record lacks comes out as empty text, so a vector built by the host reads
  // "0|||69A|h1", without type and item, while a change set made by the window reads
  // "0|7|42|69A|h1".
  std::shared_ptr<RecordDict> record = vec.Record(index);
  return record->Value("Mode").ToText() + "|" + record->Value("FTypeID").ToText() + "|" +
         record->Value("FItemID").ToText() + "|" + record->Value("FBarCode").ToText() + "|" +
         record->Value("FID").ToText();
}

std::vector<std::string> Records(const RecordVector& vec) {
  std::vector<std::string> out;
  // Vectors count from 1, so UBound is also the number of records.
  for (int32_t i = 1; i <= vec.UBound(); ++i) out.push_back(RecordText(vec, i));
  return out;
}

// The window is modal: a display method returns only once the script has closed it. Each test
// therefore queues its checks and clicks on `user` first and calls the method last.
class ClientWindowsTest : public WindowTest<frmBarCode> {
 protected:
  // Queues: type `barcode` into the entry row `row` and confirm.
  void TypeAndConfirm(int32_t row, const std::string& barcode) {
    // Row 1 is the heading and the entry row follows the loaded ones, so with n barcodes loaded
    // `row` is n + 2: 2 for an empty grid, 3 after one barcode.
    user.Click(row, colBarCode).Type(barcode).Press("cmdOK");
  }

  clsClientBarCode cls;
};

// ---- DisplayIDs -----------------------------------------------------------------

TEST_F(ClientWindowsTest, DirectModeSavesThroughTheServiceAndLeavesTheVector) {
  suite.AddBarcode(kType, kItem, "690001");
  // Direct mode has no use for a vector. This one is passed to show that its barcode is not loaded
  // and that neither the pointer nor the contents change.
  auto host = HostBarcodes({"unused"});
  auto passed = host;
  Check([](frmBarCode& window) {
    EXPECT_FALSE(window.m_bSelAll);
    // Heading, one stored barcode and the entry row make three.
    EXPECT_EQ(window.Tav.Rows().Count(), 3);
    EXPECT_EQ(window.Tav.Cell(2, colBarCode).Text(), "690001");
  });
  TypeAndConfirm(3, "690002");

  cls.DisplayIDs(kType, kItem, kModeDirect, passed);

  ASSERT_EQ(suite.saved_sets.size(), 1u);
  // Only the typed row goes out; the untouched 690001 is not sent again. Mode 0 marks a new
  // record, and its FID is empty because the barcode has not been stored yet.
  EXPECT_THAT(Records(*suite.saved_sets[0]), ElementsAre("0|7|42|690002|"));
  EXPECT_EQ(passed, host);
  EXPECT_EQ(host->UBound(), 1);
  // After a single-item call the context stays as the call set it, unlike after DisplayAllID,
  // which puts the earlier one back.
  EXPECT_EQ(g_lTypeID, kType);
  EXPECT_EQ(g_lItemID, kItem);
  EXPECT_EQ(g_lMode, kModeDirect);
  EXPECT_FALSE(g_vecResult);
  EXPECT_THAT(user.WindowsOpened(), ElementsAre("frmBarCode"));
}

// A confirmed window returns every row even though nothing was edited, in the host's order (69B
// before 69A), with type and item filled in and the host's FIDs kept.
TEST_F(ClientWindowsTest, VectorMode0ConfirmedHandsBackANewChangeSet) {
  auto host = HostBarcodes({"69B", "69A", "69C"});
  auto vec = host;
  user.Press("cmdOK");

  cls.DisplayIDs(kType, kItem, kModeVectorReturn, vec);

  ASSERT_TRUE(vec);
  EXPECT_NE(vec, host);
  EXPECT_THAT(Records(*vec), ElementsAre("0|7|42|69B|h1", "0|7|42|69A|h2", "0|7|42|69C|h3"));
  // The result has moved to the caller's vector and the context no longer holds it. The store is
  // neither read nor written in this mode.
  EXPECT_FALSE(g_vecResult);
  EXPECT_EQ(suite.CountCalls("saveIDs"), 0);
  EXPECT_EQ(suite.CountCalls("GetIDSet"), 0);
}

// The typed 69X is lost with the window. The empty type and item fields show that the window did
// not fill them into the host's records either.
TEST_F(ClientWindowsTest, VectorMode0CancelledLeavesTheHostsOwnVector) {
  auto host = HostBarcodes({"69A"});
  auto vec = host;
  user.Click(3, colBarCode).Type("69X").Press("cmdCancel");
  cls.DisplayIDs(kType, kItem, kModeVectorReturn, vec);
  EXPECT_EQ(vec, host);
  EXPECT_THAT(Records(*vec), ElementsAre("0|||69A|h1"));
}

// In mode 2 the result is found in g_vecResult and not in the argument. The caller's pointer and
// its single record stay as they were, while the change set holds both the old row and the typed
// one.
TEST_F(ClientWindowsTest, VectorMode2KeepsTheChangeSetAndHandsNothingBack) {
  auto host = HostBarcodes({"69A"});
  auto vec = host;
  TypeAndConfirm(3, "69B");
  cls.DisplayIDs(kType, kItem, 2, vec);
  EXPECT_EQ(vec, host);
  EXPECT_EQ(host->UBound(), 1);
  ASSERT_TRUE(g_vecResult);
  EXPECT_THAT(Records(*g_vecResult), ElementsAre("0|7|42|69A|h1", "0|7|42|69B|"));
}

// A change set left by an earlier window is never taken for the result of a
// later window that produced none.
TEST_F(ClientWindowsTest, AnEarlierChangeSetIsNotHandedBackByALaterCall) {
  // Mode 2 is used because it leaves its change set in g_vecResult, which gives the next call
  // something stale to pick up.
  auto first = HostBarcodes({"69A"});
  user.Press("cmdOK");
  cls.DisplayIDs(kType, kItem, 2, first);
  ASSERT_TRUE(g_vecResult);

  auto host = HostBarcodes({"69Z"});
  auto vec = host;
  user.Press("cmdCancel");
  cls.DisplayIDs(kType, kItem, kModeVectorReturn, vec);
  EXPECT_EQ(vec, host);

  // The same for a change set put there by anyone else.
  g_vecResult = HostBarcodes({"stale"});
  // Closing the window without a button counts as no result, like cancelling. The stale vector is
  // not handed over, and it is gone from the context afterwards.
  user.Close();
  cls.DisplayIDs(kType, kItem, kModeVectorReturn, vec);
  EXPECT_EQ(vec, host);
  EXPECT_FALSE(g_vecResult);
}

// The lock check queries the item's own record through GetAnyRecordset, and item 0 has none.
// Loading still takes place.
TEST_F(ClientWindowsTest, ItemZeroMakesNoLockCheck) {
  cls.DisplayIDs(kType, 0, kModeDirect);
  EXPECT_EQ(suite.CountCalls("GetAnyRecordset"), 0);
  EXPECT_EQ(suite.CountCalls("GetIDSet"), 1);
}

// The cases follow the order of the work: creating the item information, the lock query, then the
// loader. The last two fail on the vector itself, which is either absent or, with 32768 barcodes,
// too long and ends in kErrOverflow. None gets as far as opening a window.
TEST_F(ClientWindowsTest, StartUpOrLoadFailureReachesTheHostAndNoWindowIsShown) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int32_t mode;
    std::shared_ptr<RecordVector> vec;
    int32_t number;
    std::string source;
  };
  const Case cases[] = {
      {"item information cannot be created",
       [&] { suite.uncreatable.insert(kProgIdItemInfo); }, kModeDirect, nullptr,
       kErrCannotCreateObject, "Tolvane.clsClientBarCode.clsClientBarCode_DisplayIDs"},
      {"lock query raises",
       [&] { suite.failing.emplace("GetAnyRecordset", Error(-2147217865, "Olmet.ItemInfo", "无表")); },
       kModeDirect, nullptr, -2147217865,
       "Olmet.ItemInfo->Tolvane.clsClientBarCode.clsClientBarCode_DisplayIDs"},
      {"loader's service raises",
       [&] { suite.failing.emplace("GetIDSet", Error(3704, "Sarnix.clsServerBarCodeInfo", "已关闭")); },
       kModeDirect, nullptr, 3704,
       "Sarnix.clsServerBarCodeInfo->Tolvane.clsClientBarCode.clsClientBarCode_DisplayIDs"},
      {"vector mode without a vector", [] {}, kModeVectorReturn, nullptr,
       kErrObjectVariableNotSet, "Tolvane.clsClientBarCode.clsClientBarCode_DisplayIDs"},
      {"more barcodes than the window shows", [] {}, 2,
       HostBarcodes(std::vector<std::string>(32768, "69")), kErrOverflow,
       "Tolvane.clsClientBarCode.clsClientBarCode_DisplayIDs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suite.uncreatable.clear();
    suite.failing.clear();
    c.arrange();
    // DisplayIDs takes the vector by reference and could replace it, so it gets a copy of the
    // pointer, which is compared with the original after the failure.
    std::shared_ptr<RecordVector> vec = c.vec;
    EXPECT_THAT([&] { cls.DisplayIDs(kType, kItem, c.mode, vec); }, ErrorIs(c.number, c.source, _));
    EXPECT_THAT(user.WindowsOpened(), IsEmpty());
    EXPECT_EQ(vec, c.vec);
  }
}

// ---- DisplayAllID ---------------------------------------------------------------

TEST_F(ClientWindowsTest, DisplayAllIDBrowsesWithAContextWithoutItem) {
  // The last single-item call on this thread was for a locked item.
  suite.AddItem(kType, kItem, "A01", "螺丝").deleted = true;
  // Items 42 and 8 share type 7. Browsing must show both, which with heading and entry row makes
  // the four rows checked below.
  suite.AddBarcode(kType, kItem, "690001");
  suite.AddBarcode(kType, 8, "690002");
  user.Press("cmdCancel");
  cls.DisplayIDs(kType, kItem, kModeDirect);
  // The single-item call has already made a lock query; unless it is forgotten here, the count of
  // zero below would fail.
  suite.ClearCalls();

  Check([](frmBarCode& window) {
    EXPECT_TRUE(window.m_bSelAll);
    EXPECT_EQ(window.m_sFilter, "FTypeID=7");
    // Item 42 is deleted and would lock the window. Browsing runs with item 0, so that lock does
    // not carry over.
    EXPECT_FALSE(window.Locked());
    EXPECT_EQ(window.Tav.Rows().Count(), 4);
    EXPECT_EQ(g_lTypeID, kType);
    EXPECT_EQ(g_lItemID, 0);
    EXPECT_EQ(g_lMode, kModeDirect);
  });
  cls.DisplayAllID("FTypeID=7");

  EXPECT_EQ(suite.CountCalls("GetAnyRecordset"), 0);
  ASSERT_EQ(suite.CountCalls("GetAllIDSet"), 1);
  EXPECT_THAT(suite.CallsTo("GetAllIDSet")[0].args, ElementsAre("FTypeID=7", "0FBarCode"));
  // The item was 0 while the window was open and is 42 again once the call has returned.
  EXPECT_EQ(g_lTypeID, kType);
  EXPECT_EQ(g_lItemID, kItem);
  EXPECT_EQ(g_lMode, kModeDirect);
}

// While browsing the window runs with item 0, never the item of an earlier
// call: a stored row that the clerk changes goes out under item 0 with its
// FID, by which the store finds it; a row typed anew is refused there with
// a message and never reaches the update service.
TEST_F(ClientWindowsTest, DisplayAllIDNeverStoresUnderTheEarlierItem) {
  // The context names item 42 while the stored barcode belongs to item 8, so the 0 expected in the
  // saved record can come from neither of them.
  g_lTypeID = kType;
  g_lItemID = kItem;
  g_lMode = kModeDirect;
  suite.AddBarcode(kType, 8, "690001");
  user.Click(2, colBarCode).Type("690002").Press("cmdOK");
  cls.DisplayAllID();
  EXPECT_THAT(suite.CallsTo("GetAllIDSet")[0].args, ElementsAre("", "0FBarCode"));
  ASSERT_EQ(suite.saved_sets.size(), 1u);
  // Mode 2 marks a changed row. Only the start is compared because the FID that follows is
  // assigned by the fake store.
  EXPECT_THAT(Records(*suite.saved_sets[0]), ElementsAre(StartsWith("2|7|0|690002|")));

  suite.saved_sets.clear();
  TypeAndConfirm(3, "690009");
  cls.DisplayAllID();
  EXPECT_THAT(suite.saved_sets, IsEmpty());
  ASSERT_FALSE(user.MessageBoxes().empty());
  // The message counts barcodes, not grid rows: the entry in row 3 is number 2.
  EXPECT_THAT(user.MessageBoxes()[0].text,
              StartsWith("序号2是新增的条码:此窗口不属于任何核算项目,不能存储新条码"));
}

// Nothing is stored, so row 2 is the entry row. Whatever the window does with the typed barcode,
// the caller finds the same vector in g_vecResult as before, compared by pointer.
TEST_F(ClientWindowsTest, DisplayAllIDPutsTheEarlierChangeSetBack) {
  auto earlier = HostBarcodes({"69A"});
  g_vecResult = earlier;
  g_lMode = kModeVectorReturn;
  TypeAndConfirm(2, "69N");
  cls.DisplayAllID();
  EXPECT_EQ(g_vecResult, earlier);
}

// The context has to be restored on the error path as well, before the error goes on to the host.
TEST_F(ClientWindowsTest, DisplayAllIDFailureReachesTheHostAndTheContextComesBack) {
  g_lItemID = kItem;
  auto earlier = HostBarcodes({"69A"});
  g_vecResult = earlier;
  suite.failing.emplace("GetAllIDSet", Error(13, "Sarnix.clsServerBarCodeInfo", "类型不匹配"));
  EXPECT_THAT(
      [&] { cls.DisplayAllID("x"); },
      ErrorIs(
          13,
          "Sarnix.clsServerBarCodeInfo->Tolvane.clsClientBarCode.clsClidnetBarCode_DisplayAllID",
          "类型不匹配"));
  EXPECT_THAT(user.WindowsOpened(), IsEmpty());
  EXPECT_EQ(g_lItemID, kItem);
  EXPECT_EQ(g_vecResult, earlier);
}

// ---- saveIDs --------------------------------------------------------------------

TEST_F(ClientWindowsTest, SaveIDsStoresTheVectorUnderTheWaitCursor) {
  auto vec = HostBarcodes({"69A", "69B"});
  EXPECT_TRUE(cls.saveIDs(vec));
  ASSERT_EQ(suite.saved_sets.size(), 1u);
  // The service gets the host's vector itself and not a copy.
  EXPECT_EQ(suite.saved_sets[0], vec);
  EXPECT_THAT(user.PointerChanges(), ElementsAre(kPointerHourglass, kPointerDefault));
  EXPECT_THAT(user.MessageBoxes(), IsEmpty());
}

// Unlike the display methods, saveIDs does not raise. The box shows source and description joined
// by a colon, and the source is the service's own, without a link for this method.
TEST_F(ClientWindowsTest, SaveIDsShowsAnErrorInTheBoxAndAnswersFalse) {
  suite.failing.emplace("saveIDs", Error(-2147217873, "Sarnix.clsServerBarCodeUpdate", "条码重复"));
  EXPECT_FALSE(cls.saveIDs(HostBarcodes({"69A"})));

  // Pointer on, the box, pointer back: the hourglass stays over the box.
  const std::vector<HostEvent>& events = user.Host().Events();
  // The exact count matters as much as the order: a pointer reset before the box would show up as
  // a different sequence.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<PointerRecord>(events[0]).pointer, kPointerHourglass);
  const auto& box = std::get<MessageBoxRecord>(events[1]);
  EXPECT_EQ(box.text, "Sarnix.clsServerBarCodeUpdate:条码重复");
  EXPECT_EQ(box.flags, kMbOkOnly | kMbExclamation);
  EXPECT_EQ(box.title, "Arvenza提示");
  EXPECT_EQ(std::get<PointerRecord>(events[2]).pointer, kPointerDefault);
}

TEST_F(ClientWindowsTest, SaveIDsWithoutAServiceShowsTheBox) {
  suite.uncreatable.insert(kProgIdBarCodeUpdate);
  EXPECT_FALSE(cls.saveIDs(HostBarcodes({"69A"})));
  ASSERT_EQ(user.MessageBoxes().size(), 1u);
  // An error that starts in the component itself has "Tolvane" as its source, so that is what
  // stands before the colon.
  EXPECT_THAT(user.MessageBoxes()[0].text, ::testing::StartsWith("Tolvane:"));
}

// Only True is a completed save: an answer of False (or anything that is not
// True) is a failure, though there is no error to show.
TEST_F(ClientWindowsTest, SaveIDsAnswersTrueOnlyWhenTheServiceDid) {
  // The service answers with a variant, so True may also arrive as the number -1. Null and Empty
  // must be taken for failure without raising a conversion error.
  struct Case {
    const char* name;
    Variant answer;
    bool saved;
  };
  const Case cases[] = {
      {"True", true, true},         {"-1", int32_t{-1}, true}, {"False", false, false},
      {"0", int32_t{0}, false},     {"Null", Variant::Null(), false},
      {"Empty", Variant(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suite.save_answer = c.answer;
    EXPECT_EQ(cls.saveIDs(HostBarcodes({"69A"})), c.saved);
  }
  EXPECT_THAT(user.MessageBoxes(), IsEmpty());
}

// The service may replace the vector it was given; the host's stays its own.
TEST_F(ClientWindowsTest, SaveIDsKeepsAReplacedVectorToItself) {
  // It puts an empty vector into the reference it receives, so a saveIDs that passed the caller's
  // own pointer on would leave the host with no records.
  class ReplacingUpdate : public IBarcodeUpdate {
   public:
    Variant saveIDs(const std::string&, std::shared_ptr<RecordVector>& changes) override {
      changes = RecordVector::New();
      return true;
    }
    Variant DeleteIDs(const std::string&, int32_t&, int32_t&) override { return true; }
  };
  // For the rest of the test this takes the place of the fake suite's update service under the
  // same ProgID.
  ScopedRegistration replacing(kProgIdBarCodeUpdate,
                               [] { return std::make_shared<ReplacingUpdate>(); });
  auto vec = HostBarcodes({"69A"});
  auto mine = vec;
  EXPECT_TRUE(cls.saveIDs(vec));
  EXPECT_EQ(vec, mine);
  EXPECT_EQ(vec->UBound(), 1);
}

}  // namespace
}  // namespace tolvane::testing
