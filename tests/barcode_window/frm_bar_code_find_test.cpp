// The Find button of frmBarCode: it opens the search dialog modally over the
// window, for the item class of the call context, fresh on every press.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "barcode_window/bar_code_window_fixture.h"
#include "search_dialog/frm_find.h"

namespace tolvane::testing {
namespace {

TEST_F(BarCodeWindowTest, FindOpensAFreshSearchDialogModally) {
  suite.AddItem(kType, kItem, "P-1", "Pen", "Blue pen");
  suite.AddBarcode(kType, kItem, "4711");
  suite.item_classes[kType] = nullptr;  // known, no field rights
  LoadDirect();

  user.Press("cmdFind");
  user.Set("txtbarCode", "4711").Press("cmdOK");
  user.On<frmFind>([](frmFind& find) {
    ASSERT_EQ(find.lvwResult.ItemCount(), 1);
    EXPECT_EQ(find.lvwResult.Item(1).Column(4), "4711");
  });
  user.Press("cmdCancel");  // the dialog's
  Check([](frmBarCode& window) { EXPECT_TRUE(window.IsLoaded()); });
  user.Press("cmdFind");
  user.On<frmFind>([](frmFind& find) { EXPECT_EQ(find.lvwResult.ItemCount(), 0); });
  user.Escape();
  user.Close();  // the window's close box
  Show();

  EXPECT_EQ(user.WindowsOpened(), (std::vector<std::string>{"frmBarCode", "frmFind", "frmFind"}));
  EXPECT_EQ(suite.SearchFilters(),
            std::vector<std::string>{"where FTypeID=7 and FBarCode='4711' "});
  EXPECT_EQ(suite.CountCalls("GetItemClass"), 2);  // the rights are read on every opening
  EXPECT_TRUE(user.ScriptDone());
}

}  // namespace
}  // namespace tolvane::testing
