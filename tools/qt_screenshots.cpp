// tolvane_qt_screenshots: saves pictures of the maintenance window and of
// the search dialog, in one language, as a clerk sees them on the screen.
//
//   tolvane_qt_screenshots --lang chs|cht|en --out DIR
//
// It makes a small store in a temporary folder, opens the maintenance
// window of an item through the public class, saves DIR/frmBarCode.<lang>.png,
// presses Find, searches the dialog for barcodes containing "69", saves
// DIR/frmFind.<lang>.png and closes both. Both windows are shown at their
// opening size, which is their minimum size. Every action goes through the
// models' input API, as the widgets' own do. Exit status 0 when both
// pictures were written.
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "component/cls_client_bar_code.h"
#include "platform/error.h"
#include "platform/object_registry.h"
#include "qt/form_dialog.h"
#include "qt/qt_ui_host.h"
#include "search_dialog/frm_find.h"
#include "services/barcode_store.h"
#include "services/register_services.h"
#include "services/session.h"
#include "services/store_access.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

void Seed(services::BarcodeStore& store) {
  store.PutItemClass({4, "4", "物料"});
  store.PutItems({
      {4, 1001, "01.001", "可口可乐 500ml", "饮料_碳酸饮料_可口可乐 500ml", false, 0},
      {4, 1002, "01.002", "农夫山泉 550ml", "饮料_饮用水_农夫山泉 550ml", false, 0},
      {4, 1003, "01.003", "雪碧 330ml", "饮料_碳酸饮料_雪碧 330ml", false, 0},
      {4, 1004, "02.001", "得力 A4 复印纸", "办公用品_纸张_得力 A4 复印纸 70g 500张", false, 0},
  });
  store.ImportBarcodes({
      {4, 1001, "6901234567892", std::string("单瓶")},
      {4, 1001, "6901234567908", std::string("12瓶装 箱码")},
      {4, 1001, "6901234567915", std::string("24瓶装 托盘")},
      {4, 1002, "6934567890122", std::string("单瓶")},
      {4, 1003, "6934567890139", std::string("")},
      {4, 1004, "6920000123452", std::string("包")},
  });
}

// Lets the layout that waits for a window's first showing settle.
void Settle() {
  for (int pass = 0; pass < 3; ++pass) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

int Run(int& argc, char** argv) {
  std::string lang = "chs";
  fs::path out = ".";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lang") == 0 && i + 1 < argc) {
      lang = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::cerr << "usage: tolvane_qt_screenshots --lang chs|cht|en --out DIR\n";
      return 2;
    }
  }
  if (lang != "chs" && lang != "cht" && lang != "en") {
    std::cerr << "tolvane_qt_screenshots: unknown language " << lang << "\n";
    return 2;
  }
  std::error_code error;
  fs::create_directories(out, error);

  char dir_template[] = "/tmp/tolvane-screens-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) {
    std::cerr << "tolvane_qt_screenshots: cannot make a temporary folder\n";
    return 1;
  }
  const fs::path dir = dir_template;
  int status = 1;
  {
    services::Session session;
    session.store = (dir / "store.db").string();
    session.user = "zhang";
    session.lang = lang;
    {
      std::shared_ptr<services::BarcodeStore> store = services::CreateStore(session.store);
      Seed(*store);
      store->AddUser(session.user);
    }
    services::RegisterServices();
    CreateObject<ISharedProps>(kProgIdShareProps)
        ->SetProperty(static_cast<int32_t>(::getpid()), "PropsString", session.ToPropsString());

    const fs::path bar_code_file = out / ("frmBarCode." + lang + ".png");
    const fs::path find_file = out / ("frmFind." + lang + ".png");
    bool bar_code_saved = false;
    bool find_saved = false;
    QtOptions options;
    options.language_id = lang;
    options.on_window_shown = [&](Form& form, QWidget& window) {
      auto& dialog = static_cast<FormDialog&>(window);
      Settle();
      if (auto* find = dynamic_cast<frmFind*>(&form)) {
        dialog.Forward([find] {
          find->txtbarCode.SetFocus();
          find->txtbarCode.UserSetText("69");
          find->cboMatch.UserChoose(kMatchPartial);
          find->cmdOK.UserClick();
        });
        Settle();
        find_saved = SaveWindowImage(dialog, find_file);
        dialog.Forward([find] { find->cmdCancel.UserClick(); });
      } else if (auto* bar_code = dynamic_cast<frmBarCode*>(&form)) {
        bar_code_saved = SaveWindowImage(dialog, bar_code_file);
        dialog.Forward([bar_code] { bar_code->cmdFind.UserClick(); });
        dialog.Forward([bar_code] { bar_code->cmdCancel.UserClick(); });
      }
      if (form.IsLoaded()) dialog.Forward([&form] { form.ForceUnload(); });
    };
    status = RunWithQt(
        argc, argv,
        [&] {
          try {
            clsClientBarCode component;
            component.DisplayIDs(4, 1001, kModeDirect);
          } catch (const Error& failure) {
            std::cerr << "tolvane_qt_screenshots: " << failure.Source() << ": "
                      << failure.Description() << "\n";
            return 1;
          }
          return 0;
        },
        options);
    for (const auto& [saved, file] :
         {std::pair{bar_code_saved, bar_code_file}, std::pair{find_saved, find_file}}) {
      if (saved) {
        std::cout << file.string() << "\n";
      } else {
        std::cerr << "tolvane_qt_screenshots: " << file.string() << " was not written\n";
        status = 1;
      }
    }
    services::ReleaseThreadStores();
  }
  fs::remove_all(dir, error);
  return status;
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) { return tolvane::Run(argc, argv); }
