// The maintenance window's design geometry and its Resize rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode_window/bar_code_window_fixture.h"

namespace tolvane::testing {
namespace {

// Everything that Resize decides, in twips.
struct Layout {
  // Both button arrays follow the order cmdOK, cmdCancel, cmdDelete, cmdFind that LayoutOf reads
  // them in.
  double button_left[4];
  double button_top[4];
  double grid[4];  // left, top, width, height
  // Widths of grid columns 1 to 6, so column n sits at index n - 1.
  double columns[6];
  // Outer width and height of the window, frame included.
  double outer[2];
};

// Copies the live geometry into plain numbers. A layout taken in the middle of the script can
// therefore still be compared after Show has returned and the window has changed.
Layout LayoutOf(frmBarCode& window) {
  Layout layout{};
  Button* buttons[] = {&window.cmdOK, &window.cmdCancel, &window.cmdDelete, &window.cmdFind};
  for (int i = 0; i < 4; ++i) {
    layout.button_left[i] = buttons[i]->Left();
    layout.button_top[i] = buttons[i]->Top();
  }
  layout.grid[0] = window.Tav.Left();
  layout.grid[1] = window.Tav.Top();
  layout.grid[2] = window.Tav.Width();
  layout.grid[3] = window.Tav.Height();
  for (int32_t col = 1; col <= 6; ++col) layout.columns[col - 1] = window.Tav.Columns().Item(col).Width();
  layout.outer[0] = window.Width();
  layout.outer[1] = window.Height();
  return layout;
}

// The grid height leaves 250 of the window's vertical units (4995 twips of
// client are 5280 units) below the grid's top.
constexpr double kGridHeightMargin = 250 * 4995.0 / 5280.0;

// Derives the whole expected layout from the outer size alone. The frame takes 120 by 405, so 7185
// x 5400 leaves a client area of 7065 x 4995 and a grid 7065 - 1620 = 5445 wide. A change to a
// Resize rule has to be repeated here.
void ExpectLayout(const Layout& got, double outer_width, double outer_height) {
  const double client_width = outer_width - 120;
  const double client_height = outer_height - 405;
  const double w = client_width - 1620;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Measured from the right edge, so the buttons move with it: 7185 - 1335 = 5850.
    EXPECT_DOUBLE_EQ(got.button_left[i], outer_width - 1335);
    EXPECT_DOUBLE_EQ(got.button_top[i], 120 + 480 * i);
  }
  EXPECT_DOUBLE_EQ(got.grid[0], 120);
  EXPECT_DOUBLE_EQ(got.grid[1], 120);
  EXPECT_DOUBLE_EQ(got.grid[2], w);
  // The margin is about 236.506 twips and has no exact binary form, so the height is compared with
  // a tolerance.
  EXPECT_NEAR(got.grid[3], client_height - kGridHeightMargin, 1e-9);
  // The same rule as at start-up, for the new width.
  const double columns[] = {200, w / 6 - 400, w / 3, w / 2 + 200, 0, 0};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_NEAR(got.columns[i], columns[i], 1e-9);
  }
  // The sixth, third and half add up to w, and 200 - 400 + 200 cancels out. The four visible
  // columns thus fill the grid at every width, at 5445 as 200 + 507.5 + 1815 + 2922.5.
  EXPECT_NEAR(got.columns[0] + got.columns[1] + got.columns[2] + got.columns[3], w, 1e-9);
  EXPECT_DOUBLE_EQ(got.outer[0], outer_width);
  EXPECT_DOUBLE_EQ(got.outer[1], outer_height);
}

class LayoutTest : public BarCodeWindowTest {
 protected:
  // Records the layout at this point of the script into `out`.
  void Snapshot(Layout& out) {
    // The lambda keeps a reference to `out` and runs as a step of the script, so the Layout must
    // outlive the call to Show.
    Check([&out](frmBarCode& window) { out = LayoutOf(window); });
  }
};

TEST_F(LayoutTest, DesignGeometry) {
  // The window is built but never loaded, so these are the designed figures before Resize has
  // touched them. The grid is 5565 wide here and 5445 once shown.
  frmBarCode window;
  EXPECT_EQ(window.Caption(), "条形码管理");
  EXPECT_EQ(window.Font(), (FontSpec{"宋体", 9, false}));
  EXPECT_DOUBLE_EQ(window.ClientWidth(), 7065);
  EXPECT_DOUBLE_EQ(window.ClientHeight(), 4995);
  EXPECT_EQ(window.DefaultButton(), &window.cmdOK);
  EXPECT_EQ(window.Tav.Name(), "Tav");
  EXPECT_DOUBLE_EQ(window.Tav.Left(), 120);
  EXPECT_DOUBLE_EQ(window.Tav.Top(), 120);
  EXPECT_DOUBLE_EQ(window.Tav.Width(), 5565);
  EXPECT_DOUBLE_EQ(window.Tav.Height(), 4755);
  struct Case {
    Button& button;
    const char* name;
    const char* caption;
    double top;
  };
  const Case cases[] = {{window.cmdOK, "cmdOK", "确定(&O)", 120},
                        {window.cmdCancel, "cmdCancel", "取消(&C)", 600},
                        {window.cmdDelete, "cmdDelete", "删除(&D)", 1080},
                        {window.cmdFind, "cmdFind", "查找(&F)", 1560}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.button.Name(), c.name);
    EXPECT_EQ(c.button.Caption(), c.caption);
    EXPECT_DOUBLE_EQ(c.button.Left(), 5850);
    EXPECT_DOUBLE_EQ(c.button.Top(), c.top);
    EXPECT_DOUBLE_EQ(c.button.Width(), 1080);
    EXPECT_DOUBLE_EQ(c.button.Height(), 315);
  }
}

TEST_F(LayoutTest, OpensAtItsMinimumSize) {
  LoadDirect();
  Layout shown{};
  Snapshot(shown);
  Show();
  ExpectLayout(shown, 7185, 5400);
  // The figures at that size.
  EXPECT_DOUBLE_EQ(shown.button_left[0], 5850);
  // 120 less than the design width, because Resize has already run by the time the window is seen.
  EXPECT_DOUBLE_EQ(shown.grid[2], 5445);
  EXPECT_NEAR(shown.grid[3], 4758.5, 0.01);
  EXPECT_NEAR(shown.columns[1], 507.5, 1e-9);
  EXPECT_NEAR(shown.columns[2], 1815, 1e-9);
  EXPECT_NEAR(shown.columns[3], 2922.5, 1e-9);
}

TEST_F(LayoutTest, DraggedSmallerSnapsBackToTheMinimum) {
  LoadDirect();
  Layout smaller{}, narrower{};
  // Both sides are below the minimum, so both snap back.
  user.Resize(5000, 3000);
  Snapshot(smaller);
  // Only the width is too small. Each side is limited by itself, so the height of 7000 must
  // survive.
  user.Resize(6000, 7000);
  Snapshot(narrower);
  Show();
  ExpectLayout(smaller, 7185, 5400);
  ExpectLayout(narrower, 7185, 7000);
}

TEST_F(LayoutTest, WiderAndTaller) {
  LoadDirect();
  Layout minimum{}, wider{}, taller{};
  Snapshot(minimum);
  // One side changes at a time, so a width rule that leaked into the heights would show.
  user.Resize(7185 + 600, 5400);
  Snapshot(wider);
  // The width returns from 7785 to 7185 here. The layout must follow from the current size and not
  // add up the changes since the last one.
  user.Resize(7185, 5400 + 1000);
  Snapshot(taller);
  Show();

  ExpectLayout(wider, 7785, 5400);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(wider.button_left[i], minimum.button_left[i] + 600);
  EXPECT_DOUBLE_EQ(wider.grid[2], minimum.grid[2] + 600);
  EXPECT_DOUBLE_EQ(wider.columns[0], 200);
  // Of the 600 extra twips the second column takes a sixth, the third a third and the fourth a
  // half: 100, 200 and 300.
  EXPECT_NEAR(wider.columns[1] - minimum.columns[1], 100, 1e-9);
  EXPECT_NEAR(wider.columns[2] - minimum.columns[2], 200, 1e-9);
  EXPECT_NEAR(wider.columns[3] - minimum.columns[3], 300, 1e-9);

  ExpectLayout(taller, 7185, 6400);
  EXPECT_NEAR(taller.grid[3], minimum.grid[3] + 1000, 1e-9);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(taller.button_left[i], minimum.button_left[i]);
    EXPECT_DOUBLE_EQ(taller.button_top[i], minimum.button_top[i]);
  }
}

// Minimized, nothing can be sized: every step is skipped and the layout
// stays; restored, it is what it was.
TEST_F(LayoutTest, MinimizedAndRestored) {
  LoadDirect();
  Layout before{}, minimized{}, restored{};
  // A size above the minimum, so that falling back to the minimum layout while minimized would be
  // noticed.
  user.Resize(9000, 7000);
  Snapshot(before);
  user.Minimize();
  Snapshot(minimized);
  user.Restore();
  Snapshot(restored);
  Show();
  ExpectLayout(before, 9000, 7000);
  ExpectLayout(minimized, 9000, 7000);
  ExpectLayout(restored, 9000, 7000);
}

}  // namespace
}  // namespace tolvane::testing
