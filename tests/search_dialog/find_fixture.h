// find_fixture.h
//
// The fixture of the search dialog's tests: the dialog over the fake suite
// with a small catalogue, driven by a scripted user (WindowTest), and
// readers that turn the result list and the host's record into plain values
// that tests compare. The item class of the call context is 4 for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/headless_host.h"
#include "platform/list_view.h"
#include "search_dialog/frm_find.h"
#include "suite/call_context.h"
#include "support/fake_suite.h"
#include "support/scripted_user.h"
#include "support/window_fixture.h"

namespace tolvane::testing {

using Rows = std::vector<std::vector<std::string>>;

// Every row of `list`: its text and its three sub-items.
inline Rows RowsOf(const ListView& list) {
  Rows rows;
  for (const ListItem& item : list.Items()) {
    rows.push_back({item.text, item.SubItem(1), item.SubItem(2), item.SubItem(3)});
  }
  return rows;
}

// The pointer changes and message boxes that the host recorded, in order:
// "pointer 11", "box 48 <text> | <title>".
inline std::vector<std::string> PointerAndBoxLog(const HeadlessHost& host) {
  std::vector<std::string> log;
  for (const HostEvent& event : host.Events()) {
    if (const auto* pointer = std::get_if<PointerRecord>(&event)) {
      log.push_back("pointer " + std::to_string(pointer->pointer));
    } else if (const auto* box = std::get_if<MessageBoxRecord>(&event)) {
      log.push_back("box " + std::to_string(box->flags) + " " + box->text + " | " + box->title);
    }
  }
  return log;
}

// Rows of the catalogue as the dialog lists them unmasked.
inline const std::vector<std::string> kApple1 = {"A01", "Apple", "Apple Inc.", "6901001"};
inline const std::vector<std::string> kApple2 = {"A01", "Apple", "Apple Inc.", "6901002"};
inline const std::vector<std::string> kBanana = {"B02", "banana", "Banana Ltd.", "6902001"};
inline const std::vector<std::string> kCherry = {"C03", "Cherry", "Cherry Co.", "AB'12"};

class FindTest : public WindowTest<frmFind> {
 protected:
  FindTest() {
    g_lTypeID = 4;
    suite.AddItem(4, 1, "A01", "Apple", "Apple Inc.");
    suite.AddItem(4, 2, "B02", "banana", "Banana Ltd.");
    suite.AddItem(4, 3, "C03", "Cherry", "Cherry Co.");
    suite.AddItem(5, 1, "Z99", "Zed", "Zed Corp.");
    suite.AddBarcode(4, 1, "6901001");
    suite.AddBarcode(4, 2, "6902001");
    suite.AddBarcode(4, 1, "6901002");
    suite.AddBarcode(4, 3, "AB'12");
    suite.AddBarcode(5, 1, "6901003");  // another item class: never listed
    suite.item_classes[4] = nullptr;    // known, with no field rights
    suite.item_classes[5] = nullptr;
  }

  // Queues a search as a person does it: the text, the match mode, OK.
  void Search(const std::string& text, int32_t match = kMatchExact) {
    user.Set("txtbarCode", text).Choose("cboMatch", match).Press("cmdOK");
  }
  // Shows the dialog modally; the queued script plays against it.
  void Open() { find_.ShowModal(); }
  Rows Listed() const { return RowsOf(find_.lvwResult); }

  frmFind find_;
};

}  // namespace tolvane::testing
