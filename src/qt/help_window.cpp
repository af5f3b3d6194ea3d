/*
 * Looks up a help page by topic number and language, and displays it in a dialog filled by one
 * text browser. FindHelpPage answers an empty path when no candidate exists, and HelpWindow does
 * not test the path it is given, so a caller checks it before ShowPage. Each ShowPage replaces the
 * page shown before.
 */
#include "qt/help_window.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <system_error>

#include "qt/twips.h"

namespace tolvane {
namespace fs = std::filesystem;
namespace {

// The name becomes part of a file name, so dots and slashes are refused: "../x" fails at its first
// character.
bool IsPlainName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

bool IsFile(const fs::path& path) {
  // With the error_code overload a missing or unreadable path answers false instead of throwing.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Design size of the help window in twips.
constexpr double kHelpWidth = 9000;
constexpr double kHelpHeight = 7200;

}  // namespace

fs::path FindHelpPage(const fs::path& help_dir, int32_t topic, const std::string& language_id) {
  const std::string language = IsPlainName(language_id) ? language_id : "chs";
  const std::string stem = std::to_string(topic) + ".";
  // Topic 12 in "en" tries "12.en.html", then "12.chs.html".
  fs::path page = help_dir / (stem + language + ".html");
  if (IsFile(page)) return page;
  page = help_dir / (stem + "chs.html");
  if (IsFile(page)) return page;
  return {};
}

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  browser_->setOpenExternalLinks(false);
  browser_->setOpenLinks(true);
  const TwipsScale scale = TwipsScale::For(parent);
  resize(scale.ToPixelSize(kHelpWidth, kHelpHeight));
}

void HelpWindow::ShowPage(const fs::path& page) {
  page_ = page;
  browser_->setSearchPaths({QString::fromStdString(page.parent_path().string())});
  browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
  // setSource has loaded the document by now, so this is the new page's title.
  setWindowTitle(browser_->documentTitle());
  show();
  raise();
  activateWindow();
}

}  // namespace tolvane
