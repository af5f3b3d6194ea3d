#include "qt/message_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui_host.h"

namespace tolvane {
namespace {

constexpr const char* kAnswerProperty = "tolvaneAnswer";

QMessageBox::StandardButton ButtonOf(int32_t answer) {
  switch (answer) {
    case kAnswerCancel: return QMessageBox::Cancel;
    case kAnswerAbort: return QMessageBox::Abort;
    case kAnswerRetry: return QMessageBox::Retry;
    case kAnswerIgnore: return QMessageBox::Ignore;
    case kAnswerYes: return QMessageBox::Yes;
    case kAnswerNo: return QMessageBox::No;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::Icon IconOf(int32_t flags) {
  switch (DecodeMessageBoxIcon(flags)) {
    case MessageBoxIcon::kCritical: return QMessageBox::Critical;
    case MessageBoxIcon::kQuestion: return QMessageBox::Question;
    case MessageBoxIcon::kExclamation: return QMessageBox::Warning;
    case MessageBoxIcon::kInformation: return QMessageBox::Information;
    case MessageBoxIcon::kNone:
    case MessageBoxIcon::kOther: break;
  }
  return QMessageBox::NoIcon;
}

// A box without a cancel button keeps Esc and the close box from answering
// it (Qt would pick "No" or "Ignore" for them).
class NoEscapeFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Drops the keystrokes that reach the box (or one of its buttons) while
// the box is new. It watches the whole application because a key goes to
// whichever widget of the box has the focus.
class TypeAheadGuard : public QObject {
 public:
  TypeAheadGuard(QMessageBox& box, std::chrono::milliseconds guard, std::function<void()> signal)
      : QObject(&box), box_(box), guard_ms_(guard.count()), signal_(std::move(signal)) {
    box.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        if (watched == &box_) {
          shown_.start();
          qApp->installEventFilter(this);
        }
        break;
      case QEvent::Hide:
        if (watched == &box_) qApp->removeEventFilter(this);
        break;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:  // a button's letter, found by the shortcut map
      case QEvent::InputMethod:
        if (IsNew() && InBox(watched)) {
          if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) {
            Dropped();
          }
          event->accept();
          return true;
        }
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool IsNew() const { return shown_.isValid() && shown_.elapsed() < guard_ms_; }

  bool InBox(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && widget->window() == &box_;
  }

  void Dropped() {
    const int dropped = box_.property("tolvaneDroppedKeys").toInt() + 1;
    box_.setProperty("tolvaneDroppedKeys", dropped);
    // One signal for a burst: a scanner's code is one mistake, not twenty.
    if (!last_drop_.isValid() || last_drop_.elapsed() >= guard_ms_ / 4) {
      if (signal_) {
        signal_();
      } else {
        QApplication::beep();
      }
    }
    last_drop_.start();
  }

  QMessageBox& box_;
  qint64 guard_ms_;
  std::function<void()> signal_;
  QElapsedTimer shown_;
  QElapsedTimer last_drop_;
};

}  // namespace

void GuardAgainstTypeAhead(QMessageBox& box, std::chrono::milliseconds guard,
                           std::function<void()> signal) {
  new TypeAheadGuard(box, guard, std::move(signal));
}

QMessageBox* NewMessageBox(QWidget* parent, const std::string& text, int32_t flags,
                           const std::string& title) {
  auto* box = new QMessageBox(parent);
  box->setWindowTitle(QString::fromStdString(title));
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(text));
  box->setIcon(IconOf(flags));
  const MessageBoxButtons decoded = DecodeMessageBoxButtons(flags);
  QPushButton* escape = nullptr;
  for (const int32_t answer : decoded.answers) {
    QPushButton* button = box->addButton(ButtonOf(answer));
    button->setProperty(kAnswerProperty, answer);
    if (answer == decoded.default_answer) box->setDefaultButton(button);
    if (answer == decoded.escape_answer) escape = button;
  }
  if (escape) {
    box->setEscapeButton(escape);
  } else {
    box->installEventFilter(new NoEscapeFilter(box));
  }
  return box;
}

int32_t RunMessageBox(QMessageBox& box) {
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked) {
    bool ok = false;
    const int32_t answer = clicked->property(kAnswerProperty).toInt(&ok);
    if (ok) return answer;
  }
  // Closed without a button (the box's parent went away): the cancel answer
  // when there is one, else the first button's.
  QAbstractButton* escape = box.escapeButton();
  if (escape) return escape->property(kAnswerProperty).toInt();
  const QList<QAbstractButton*> buttons = box.buttons();
  return buttons.isEmpty() ? kAnswerOk : buttons.front()->property(kAnswerProperty).toInt();
}

}  // namespace tolvane
