/*
 * Sets up what a Qt test of the program's windows needs: a small store with a session pointing at
 * it, a UI host that hands shown windows to test scripts, and helpers that click, type and
 * measure. A test creates the session and the host, queues scripts with When, then starts the code
 * under test, and the host's on_window_shown hook runs the queued script inside that call. Message
 * boxes block in their own event loop, so timers answer them from within it. The counter
 * pending_answers links those timers to a watchdog, which closes a box nobody has claimed and
 * fails the test.
 */
#include "qt_test_env.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <stdexcept>
#include <vector>

#include "platform/form.h"
#include "platform/grid.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "qt/grid_view.h"
#include "qt/list_view_widget.h"
#include "services/register_services.h"
#include "services/session.h"
#include "services/store_access.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "ui_support/mdl_language.h"

namespace tolvane::qt_testing {
namespace {

constexpr int kWaitMs = 5000;
// How often the watchdog looks for a box that nobody answers.
constexpr int kWatchdogMs = 100;

// Boxes that AnswerNextBox has been asked to answer and not answered yet.
int pending_answers = 0;

// Throws instead of returning null, so the helpers below can use the view without a check of their
// own.
GridView& ViewOf(FormDialog& dialog, Grid& grid) {
  GridView* view = dialog.GridViewFor(grid);
  if (!view) throw std::logic_error("the window has no view of this grid");
  return *view;
}

}  // namespace

// ---- StoreSession --------------------------------------------------------------

StoreSession::StoreSession(const std::string& lang, const std::string& user) : dir_("qt") {
  // The same path goes into the session below, so code that opens the store named by the session
  // reads the rows put in here.
  const std::string location = (dir_.Path() / "store.db").string();
  store_ = services::CreateStore(location);
  store_->PutItemClass({4, "04", "物料"});
  store_->PutItems({
      {4, 1001, "01.001", "可口可乐", "饮料/可口可乐", false, 0},
      {4, 1002, "01.002", "雪碧", "饮料/雪碧", false, 0},
      {4, 1003, "01.003", "芬达", "饮料/芬达", false, 0},
      {4, 1005, "01.005", "旧货", "旧货", true, 0},
  });
  store_->ImportBarcodes({
      {4, 1001, "6901234567892", std::string("单瓶")},
      {4, 1001, "6901234567908", std::string("12瓶装")},
      {4, 1002, "6934567890122", std::string("")},
      {4, 1003, "6934567890139", std::string("")},
      {4, 1005, "4000417020048", std::string("")},
  });
  store_->AddUser(user);
  services::RegisterServices();
  services::Session session;
  session.store = location;
  session.user = user;
  session.lang = lang;
  // The session is kept under the process ID, so it holds for the whole process: a second
  // StoreSession writes to the same key.
  auto shared = CreateObject<ISharedProps>(kProgIdShareProps);
  shared->SetProperty(static_cast<int32_t>(::getpid()), "PropsString", session.ToPropsString());
}

// This body runs before the members are destroyed, so the stores are let go while the temporary
// directory still exists.
StoreSession::~StoreSession() {
  store_.reset();
  services::ReleaseThreadStores();
}

// Gives one "barcode/remark" string per row, such as "6901234567892/单瓶". A null remark and an
// empty one look alike: both leave nothing after the slash, as in "6934567890122/".
std::vector<std::string> StoreSession::BarcodesOf(int32_t type_id, int32_t item_id) {
  std::vector<std::string> out;
  auto rs = store_->ItemBarcodes(type_id, item_id, services::Order{});
  while (!rs->Eof()) {
    const Variant remark = rs->Field("FRemark");
    out.push_back(rs->Field("FBarCode").ToText() + "/" + (remark.IsNull() ? "" : remark.ToText()));
    rs->MoveNext();
  }
  return out;
}

// ---- Boxes ---------------------------------------------------------------------

void AnswerNextBox(QMessageBox::StandardButton button, BoxSeen* seen) {
  // Counted from the request on, not from the moment the box appears; otherwise the watchdog could
  // click the box away first.
  ++pending_answers;
  auto* timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(0);
  // The call that opens a box does not return until the box closes, so the answer has to come from
  // a timer running in the box's event loop. The lambda keeps the bare pointer `seen`, which must
  // stay valid until the box is answered.
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, button, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      // After 5000 ms without a box the request is withdrawn and its count given back, so the
      // watchdog guards later boxes again.
      if (clock->elapsed() > kWaitMs) {
        ADD_FAILURE() << "no message box appeared";
        --pending_answers;
        timer->stop();
        timer->deleteLater();
      }
      return;
    }
    // Stopped before the click, because the click can run code that opens another box, and this
    // timer would then answer that one too. deleteLater is used since the timer is still emitting
    // its signal.
    timer->stop();
    timer->deleteLater();
    --pending_answers;
    // Copied before the click, as the box may be gone once it has been answered.
    if (seen) {
      seen->shown = true;
      seen->text = box->text();
      seen->title = box->windowTitle();
      seen->icon = box->icon();
      for (QAbstractButton* b : box->buttons()) seen->buttons << b->text();
      if (box->defaultButton()) seen->default_button = box->defaultButton()->text();
    }
    QAbstractButton* target = box->button(button);
    if (!target) {
      ADD_FAILURE() << "the box has no such button: " << box->text().toStdString();
      // Some button is pressed even after the failure, so that the box closes and the test can go
      // on.
      target = box->buttons().value(0);
    }
    if (target) QTest::mouseClick(target, Qt::LeftButton);
  });
  timer->start();
}

// Holds the watchdog off for as long as the object lives. It is a count, not a flag, so such
// objects may overlap with each other and with AnswerNextBox.
BoxesAnsweredByTest::BoxesAnsweredByTest() { ++pending_answers; }
BoxesAnsweredByTest::~BoxesAnsweredByTest() { --pending_answers; }

// ---- Windows -------------------------------------------------------------------

QtWindows::QtWindows(QtOptions options) {
  // As the program does: boxes and help in the language of the session.
  if (options.language_id.empty() && !options.language) {
    // Evaluated when the host asks, so a language set after construction still counts.
    options.language = [] { return GetLanguageID(); };
  }
  // Scripts are queued by form name: two When calls for one name serve its first and second
  // showing, in that order. The hook captures `this`, so the object has to stay at its address
  // while the host exists.
  options.on_window_shown = [this](Form& form, QWidget& window) {
    auto& dialog = static_cast<FormDialog&>(window);
    auto it = scripts_.find(form.Name());
    if (it == scripts_.end() || it->second.empty()) {
      ADD_FAILURE() << "no script for the window " << form.Name();
    } else {
      // Taken off the queue before it runs, so a script that shows the same form again gets the
      // next entry and not itself.
      Script script = std::move(it->second.front());
      it->second.pop_front();
      // Key presses go to the focused widget, and Qt reports one only in an active window. A
      // timeout is recorded as a failure, but the script still runs.
      if (!QTest::qWaitForWindowActive(&dialog)) ADD_FAILURE() << form.Name() << " not active";
      script(dialog);
    }
    // Also reached when there was no script: the window is unloaded here so that it does not stay
    // open waiting for a user.
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the script left " << form.Name() << " open";
      dialog.Forward([&form] { form.ForceUnload(); });
    }
  };
  host_ = std::make_unique<QtUiHost>(std::move(options));
  scope_ = std::make_unique<ScopedUiHost>(*host_);
  // A box that the test does not answer fails the test instead of hanging it.
  watchdog_ = std::make_unique<QTimer>();
  QObject::connect(watchdog_.get(), &QTimer::timeout, [] {
    // Only message boxes are handled; another kind of modal dialog left open is not closed here.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || pending_answers > 0) return;
    ADD_FAILURE() << "a message box nobody answers: " << box->text().toStdString();
    QAbstractButton* button = box->defaultButton();
    if (!button) button = box->buttons().value(0);
    if (button) button->click();
  });
  watchdog_->start(kWatchdogMs);
}

QtWindows::~QtWindows() {
  // Reverse order of creation: the scope refers to the host and must go before it.
  watchdog_.reset();
  scope_.reset();
  host_.reset();
  for (const auto& [name, queue] : scripts_) {
    // A queued script is thus also an expectation that its window appears, checked when this
    // object is destroyed.
    if (!queue.empty()) ADD_FAILURE() << "the window " << name << " was never shown";
  }
}

void QtWindows::When(const std::string& form_name, Script script) {
  scripts_[form_name].push_back(std::move(script));
}

// ---- Input ---------------------------------------------------------------------

QWidget* KeyTarget(FormDialog& dialog) {
  // Prefers the application's focus if it lies in this dialog, then the child the dialog remembers
  // as focused, which it keeps even while inactive, and last the dialog itself.
  QWidget* focused = QApplication::focusWidget();
  if (focused && (focused == &dialog || dialog.isAncestorOf(focused))) return focused;
  if (QWidget* child = dialog.focusWidget()) return child;
  return &dialog;
}

bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }

void ClickCell(FormDialog& dialog, Grid& grid, int32_t row, int32_t col) {
  GridView& view = ViewOf(dialog, grid);
  const QRect rect = view.CellRect(row, col);
  // The assertion leaves just this helper; the calling script carries on with the failure
  // recorded.
  ASSERT_TRUE(rect.isValid()) << "cell " << row << "," << col << " is not shown";
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void DoubleClickCell(FormDialog& dialog, Grid& grid, int32_t row, int32_t col) {
  GridView& view = ViewOf(dialog, grid);
  const QRect rect = view.CellRect(row, col);
  ASSERT_TRUE(rect.isValid());
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void ClickHeader(FormDialog& dialog, Grid& grid, int32_t col) {
  GridView& view = ViewOf(dialog, grid);
  QHeaderView* header = view.horizontalHeader();
  const int section = view.TableModel().ColumnOf(col);
  ASSERT_GE(section, 0);
  // The middle of the header section in viewport coordinates: a section starting at 80 and 100
  // wide is clicked at x = 130.
  const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void ClickButton(FormDialog& dialog, Button& button) {
  QWidget* widget = dialog.WidgetFor(button);
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton);
}

void TypeKeys(FormDialog& dialog, const QString& text) {
  // The target is looked up anew for each character, since a key can move the focus, for instance
  // into an editor it opens. toLatin1 gives 0 for characters outside Latin-1, so Chinese text has
  // to go through CommitText.
  for (QChar ch : text) QTest::keyClick(KeyTarget(dialog), ch.toLatin1());
}

void PressKey(FormDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(KeyTarget(dialog), key, modifiers);
}

// Delivers the whole text in one event, as an input method does, without any key presses.
void CommitText(FormDialog& dialog, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(KeyTarget(dialog), &event);
}

namespace {

// Drops the access key mark, which takes no room on the button: "&Save" is measured as "Save".
QString WithoutAccessKey(QString text) { return text.remove(QLatin1Char('&')); }

void ExpectHeaderFits(QHeaderView& header, const QString& window) {
  const QFontMetrics metrics(header.font());
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section)) continue;
    const QString text = header.model()->headerData(section, header.orientation()).toString();
    EXPECT_LE(metrics.horizontalAdvance(text), header.sectionSize(section))
        << window.toStdString() << " header " << text.toStdString();
  }
}

}  // namespace

// Uses EXPECT checks throughout, so one run reports every text that does not fit. Call it while
// the dialog is on screen, because the overlap check skips widgets that are not visible.
void ExpectNothingCutOff(FormDialog& dialog) {
  const QString window = dialog.objectName();
  const QRect area = dialog.rect();
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    const QFontMetrics metrics(button->font());
    EXPECT_LT(metrics.horizontalAdvance(WithoutAccessKey(button->text())), button->width())
        << window.toStdString() << " button " << button->text().toStdString();
    EXPECT_LE(metrics.height(), button->height()) << button->text().toStdString();
    // mapTo converts to dialog coordinates, as a button may sit inside a frame.
    EXPECT_TRUE(area.contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())));
  }
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    // findChildren also descends into message boxes owned by the dialog, whose labels belong to a
    // different window.
    if (label->text().isEmpty() || qobject_cast<QMessageBox*>(label->window())) continue;
    EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    // A label does not run into the control on its right.
    for (QWidget* other :
         label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == label || !other->isVisible()) continue;
      // Touching is allowed: a label at x = 10 with width 50 covers 10 to 59, so a control at 60
      // passes and one at 59 fails.
      EXPECT_FALSE(label->geometry().intersects(other->geometry()))
          << label->text().toStdString() << " runs into " << other->objectName().toStdString();
    }
  }
  for (QGroupBox* frame : dialog.findChildren<QGroupBox*>()) {
    EXPECT_LT(QFontMetrics(frame->font()).horizontalAdvance(frame->title()), frame->width());
  }
  for (GridView* grid : dialog.findChildren<GridView*>()) {
    ExpectHeaderFits(*grid->horizontalHeader(), window);
  }
  for (ListViewWidget* list : dialog.findChildren<ListViewWidget*>()) {
    ExpectHeaderFits(*list->header(), window);
  }
}

QString ShownCell(FormDialog& dialog, Grid& grid, int32_t row, int32_t col) {
  GridView& view = ViewOf(dialog, grid);
  const int section = view.TableModel().SectionOf(row);
  const int column = view.TableModel().ColumnOf(col);
  // Tells a cell the view does not have from one that is there but empty, which gives an empty
  // string.
  if (section < 0 || column < 0) return QStringLiteral("<none>");
  return view.model()->index(section, column).data().toString();
}

}  // namespace tolvane::qt_testing
