// help_window.h
//
// HelpWindow shows one help page of the product (an HTML file of the help
// folder of the resources) in a window of its own beside the modal windows.
// Help pages are named "<topic>.<language id>.html"; a topic without a page
// in the asked language shows its simplified-Chinese page. GUI thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <string>

class QTextBrowser;

namespace tolvane {

// The page of `topic` in `language_id` in `help_dir`, the simplified-Chinese
// page when there is none in that language, or an empty path when the topic
// has no page. `language_id` must be a plain name ("chs", "en", "cht"); any
// other text counts as "chs".
std::filesystem::path FindHelpPage(const std::filesystem::path& help_dir, int32_t topic,
                                   const std::string& language_id);

class HelpWindow : public QDialog {
 public:
  explicit HelpWindow(QWidget* parent);

  // Shows `page` and brings the window to the front; its title is the
  // page's title.
  void ShowPage(const std::filesystem::path& page);

  const std::filesystem::path& Page() const { return page_; }
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
  std::filesystem::path page_;
};

}  // namespace tolvane
