#include "qt/message_box.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "platform/ui_host.h"

namespace tolvane {
namespace {

constexpr int32_t kMbAbortRetryIgnore = 2;
constexpr int32_t kMbRetryCancel = 5;
constexpr const char* kAnswerProperty = "tolvaneAnswer";

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int32_t answer;
};

std::vector<ButtonSpec> ButtonsOf(int32_t flags) {
  switch (flags & kMbButtonsMask) {
    case kMbOkCancel:
      return {{QMessageBox::Ok, kAnswerOk}, {QMessageBox::Cancel, kAnswerCancel}};
    case kMbAbortRetryIgnore:
      return {{QMessageBox::Abort, kAnswerAbort},
              {QMessageBox::Retry, kAnswerRetry},
              {QMessageBox::Ignore, kAnswerIgnore}};
    case kMbYesNoCancel:
      return {{QMessageBox::Yes, kAnswerYes},
              {QMessageBox::No, kAnswerNo},
              {QMessageBox::Cancel, kAnswerCancel}};
    case kMbYesNo:
      return {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}};
    case kMbRetryCancel:
      return {{QMessageBox::Retry, kAnswerRetry}, {QMessageBox::Cancel, kAnswerCancel}};
    default:
      return {{QMessageBox::Ok, kAnswerOk}};
  }
}

QMessageBox::Icon IconOf(int32_t flags) {
  switch (flags & kMbIconMask) {
    case kMbCritical:
      return QMessageBox::Critical;
    case kMbQuestion:
      return QMessageBox::Question;
    case kMbExclamation:
      return QMessageBox::Warning;
    case kMbInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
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

}  // namespace

QMessageBox* NewMessageBox(QWidget* parent, const std::string& text, int32_t flags,
                           const std::string& title) {
  auto* box = new QMessageBox(parent);
  box->setWindowTitle(QString::fromStdString(title));
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(text));
  box->setIcon(IconOf(flags));
  const std::vector<ButtonSpec> specs = ButtonsOf(flags);
  std::vector<QPushButton*> buttons;
  QPushButton* escape = nullptr;
  for (const ButtonSpec& spec : specs) {
    QPushButton* button = box->addButton(spec.button);
    button->setProperty(kAnswerProperty, spec.answer);
    buttons.push_back(button);
    if (spec.answer == kAnswerCancel) escape = button;
  }
  if (buttons.size() == 1) escape = buttons.at(0);
  const std::size_t default_index =
      static_cast<std::size_t>((flags & kMbDefaultMask) / kMbDefaultButton2);
  box->setDefaultButton(buttons.at(default_index < buttons.size() ? default_index : 0));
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
