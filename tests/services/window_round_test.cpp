// One real round through the maintenance window against the real services
// and a real store: open an item's window, refuse a barcode another item
// owns, add one, save with OK, and open the window again to see it stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "component/cls_client_bar_code.h"
#include "search_dialog/frm_find.h"
#include "service_test_env.h"
#include "suite/call_context.h"
#include "support/fake_suite.h"
#include "support/fresh_thread.h"
#include "support/scripted_user.h"

namespace tolvane::services::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolvane::testing::RunOnFreshThread;
using tolvane::testing::ScriptedUser;

using WindowRoundTest = ServicesTest;

std::vector<std::string> GridBarcodes(frmBarCode& window) {
  std::vector<std::string> out;
  for (int32_t row = 2; row < window.Tav.Rows().Count(); ++row) {
    out.push_back(window.Tav.Cell(row, colBarCode).Text());
  }
  return out;
}

TEST_P(WindowRoundTest, LoadRefuseAddSaveReload) {
  // A fresh thread: the window's language and loaders are cached per thread.
  RunOnFreshThread([this] {
    ScriptedUser user;
    clsClientBarCode component;
    user.On<frmBarCode>([](frmBarCode& window) {
      EXPECT_THAT(GridBarcodes(window), ElementsAre("6901234567892", "AB'12", "abc-1"));
      EXPECT_EQ(window.Tav.Rows().Count(), 5);  // header, three rows, entry row
    });
    user.Click(5, colBarCode).Type("6909999999999").Key(kKeyReturn);  // item 1.02 owns it
    user.Answer(kAnswerOk);
    user.Type("4006381333931").Press("cmdOK");  // the first OK after a refusal is used up
    user.Press("cmdOK");
    component.DisplayIDs(4, 1, kModeDirect);

    std::vector<MessageBoxRecord> boxes = user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].text, HasSubstr("6909999999999"));
    EXPECT_THAT(boxes[0].text, HasSubstr("1.02"));
    EXPECT_THAT(boxes[0].text, HasSubstr("Pear"));
    EXPECT_THAT(BarcodesOf(4, 1),
                ElementsAre("4006381333931", "6901234567892", "AB'12", "abc-1"));

    ScriptedUser again;
    again.On<frmBarCode>([](frmBarCode& window) {
      EXPECT_THAT(GridBarcodes(window),
                  ElementsAre("4006381333931", "6901234567892", "AB'12", "abc-1"));
    });
    again.Press("cmdCancel");
    component.DisplayIDs(4, 1, kModeDirect);
    EXPECT_TRUE(again.MessageBoxes().empty());
  });
}

TEST_P(WindowRoundTest, BothWindowsOpenInTheSessionLanguageWithTheRealLoaders) {
  RunOnFreshThread([this] {  // the session says "en"
    ScriptedUser user;
    clsClientBarCode component;
    user.On<frmBarCode>([](frmBarCode& window) {
      EXPECT_EQ(window.Caption(), "Barcode Maintenance");
      EXPECT_EQ(window.cmdOK.Caption(), "&OK");
      EXPECT_EQ(window.cmdFind.Caption(), "&Find");
      EXPECT_EQ(window.Tav.Cell(1, colBarCode).Text(), "Barcode");
      // The label's space before a row number is no part of the header.
      EXPECT_EQ(window.Tav.Cell(1, colNo).Text(), "No.");
    });
    user.Press("cmdFind");
    user.On<frmFind>([](frmFind& find) {
      EXPECT_EQ(find.Caption(), "Barcode Search");
      EXPECT_EQ(find.fraFind.Caption(), "Search Results");
      EXPECT_EQ(find.lblMatch.Caption(), "Match");
      EXPECT_DOUBLE_EQ(find.txtbarCode.Left(), 1680);
      EXPECT_EQ(find.cboMatch.Items().at(0), "Exact match");
    });
    user.Set("txtbarCode", "6901").Choose("cboMatch", 1).Press("cmdOK");
    user.On<frmFind>([](frmFind& find) {
      ASSERT_EQ(find.lvwResult.ItemCount(), 1);
      EXPECT_EQ(find.lvwResult.Item(1).Column(1), "1.01");
      EXPECT_EQ(find.lvwResult.Item(1).Column(4), "6901234567892");
    });
    user.Escape();
    user.Press("cmdCancel");
    component.DisplayIDs(4, 2, kModeDirect);
    EXPECT_EQ(user.WindowsOpened(), (std::vector<std::string>{"frmBarCode", "frmFind"}));
    EXPECT_TRUE(user.MessageBoxes().empty());
  });
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowRoundTest, ::testing::ValuesIn(AllBackends()),
                         BackendName);

}  // namespace
}  // namespace tolvane::services::testing
