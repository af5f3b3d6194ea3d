// qt_test_env.h
//
// What the Qt front-end tests share:
//  - StoreSession: a SQLite store in a temporary folder with a small
//    catalogue, the real services registered and the property string of
//    the session set for this process;
//  - QtWindows: a QtUiHost installed for the test with per-window scripts
//    that run once a window is on the screen (a window its script leaves
//    open is closed by force, and the test fails; so is a message box that
//    nobody answers);
//  - BoxAnswer: answers the next message box with one of its buttons and
//    records what it showed;
//  - input helpers that send real key, mouse and input-method events.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "qt/form_dialog.h"
#include "qt/qt_ui_host.h"
#include "services/barcode_store.h"
#include "support/temp_dir.h"

class QTimer;
class QWidget;

namespace tolvane::qt_testing {

// Item class 4 "物料": items 1001 "01.001" 可口可乐 (barcodes 6901234567892
// "单瓶", 6901234567908 "12瓶装"), 1002 "01.002" 雪碧 (6934567890122), 1003
// "01.003" 芬达 (6934567890139), 1005 deleted (4000417020048). Repeats off.
class StoreSession {
 public:
  explicit StoreSession(const std::string& lang, const std::string& user = "tester");
  ~StoreSession();
  StoreSession(const StoreSession&) = delete;
  StoreSession& operator=(const StoreSession&) = delete;

  services::BarcodeStore& Store() { return *store_; }
  // The barcodes of an item through the store, "barcode/remark", ascending.
  std::vector<std::string> BarcodesOf(int32_t type_id, int32_t item_id);

 private:
  testing::TempDir dir_;  // outlives the store
  std::shared_ptr<services::BarcodeStore> store_;
};

// A message box as it was shown.
struct BoxSeen {
  bool shown = false;
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // texts, in order
  QString default_button;
};

// Answers the next message box that opens with `button`, from inside its
// modal loop; `seen` (which must outlive the box) records it.
void AnswerNextBox(QMessageBox::StandardButton button, BoxSeen* seen = nullptr);

// While it lives, the test answers the boxes that open itself (the
// watchdog leaves them alone).
class BoxesAnsweredByTest {
 public:
  BoxesAnsweredByTest();
  ~BoxesAnsweredByTest();
  BoxesAnsweredByTest(const BoxesAnsweredByTest&) = delete;
  BoxesAnsweredByTest& operator=(const BoxesAnsweredByTest&) = delete;
};

class QtWindows {
 public:
  using Script = std::function<void(FormDialog&)>;

  explicit QtWindows(QtOptions options = {});
  ~QtWindows();

  QtUiHost& Host() { return *host_; }
  // Queues the script of the next window named `form_name`.
  void When(const std::string& form_name, Script script);

 private:
  std::unique_ptr<QtUiHost> host_;
  std::unique_ptr<ScopedUiHost> scope_;
  std::unique_ptr<QTimer> watchdog_;
  std::map<std::string, std::deque<Script>> scripts_;
};

// The widget that gets keys in `dialog`: its focus widget, else the dialog.
QWidget* KeyTarget(FormDialog& dialog);
// Waits (spinning the event loop, at most a few seconds) until `done`.
bool WaitFor(const std::function<bool()>& done);

void ClickCell(FormDialog& dialog, Grid& grid, int32_t row, int32_t col);
void DoubleClickCell(FormDialog& dialog, Grid& grid, int32_t row, int32_t col);
void ClickHeader(FormDialog& dialog, Grid& grid, int32_t col);
void ClickButton(FormDialog& dialog, Button& button);
// ASCII keys, one key press each, to the focus widget.
void TypeKeys(FormDialog& dialog, const QString& text);
void PressKey(FormDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Text committed by an input method (Chinese).
void CommitText(FormDialog& dialog, const QString& text);

// Fails the test for any caption of the window that its widget cuts off:
// button and label texts, frame titles, grid and list header texts.
void ExpectNothingCutOff(FormDialog& dialog);

// The text shown by the view in grid cell (row, col).
QString ShownCell(FormDialog& dialog, Grid& grid, int32_t row, int32_t col);

}  // namespace tolvane::qt_testing
