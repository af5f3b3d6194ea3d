// event_printer.h
//
// EventPrinter writes what the windows of a scripted run showed as JSON
// Lines: one object a line, on the stream given, as the events happen.
//
//   {"event":"msgbox","icon":"information","buttons":["OK"],"title":…,
//    "text":…,"answer":"OK","answeredBy":"script"}     ("default" when the
//                                                        script gave none)
//   {"event":"help","topic":370094}
//   {"event":"grid","window":"frmBarCode","rows":[{"row":2,"mark":"",
//    "no":"1","barcode":…,"remark":…,"state":"1","fid":"7",
//    "visible":true,"locked":false}, …]}     on `dump` and when a window
//                                             closes ("forced":true when the
//                                             host had to unload it)
//                                             (a row whose barcode has a hint
//                                             adds "hint":…)
//   {"event":"hint","window":"frmBarCode","row":3,"no":"2","barcode":…,
//    "hint":…}   when a cell of a shown window's grid gets a hint (a barcode
//                with a wrong check digit), and for every hint the window
//                had when it was shown
//   {"event":"list","window":"frmFind","rows":[{"row":1,"code":…,"name":…,
//    "fullName":…,"barcode":…}, …]}
//   {"event":"result","vecBarCode":[records]}
//   {"event":"error","number":…,"source":…,"description":…}
//
// Every line passes through the session's Redactor. Not thread-safe; used on
// the UI thread. While a window is shown the printer holds its grids' hint
// notice (Grid::on_hint_changed, passing it on to what was there before)
// and gives it back when the window closes; a printer must outlive the
// windows it was told about.
#pragma once

#include <functional>
#include <ostream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "app/redactor.h"
#include "platform/error.h"
#include "platform/form.h"
#include "platform/grid.h"
#include "platform/headless_host.h"
#include "platform/list_view.h"
#include "platform/record_vector.h"

namespace tolvane::app {

class EventPrinter {
 public:
  EventPrinter(std::ostream& out, const Redactor& redactor) : out_(out), redactor_(redactor) {}

  // Connect to HeadlessHost::on_event.
  void OnHostEvent(const HostEvent& event, Form* window);
  void PrintResult(const RecordVector& vecBarCode);
  void PrintError(const Error& error);

  // The pieces, for tests and for other printers.
  static nlohmann::ordered_json MessageBoxEvent(const MessageBoxRecord& box);
  static nlohmann::ordered_json GridRows(Grid& grid);
  // The hint event of cell (row, col) of `grid` in `window`.
  static nlohmann::ordered_json HintEvent(const Form& window, Grid& grid, int32_t row,
                                          int32_t col);
  static nlohmann::ordered_json ListRows(const ListView& list);

 private:
  void PrintContent(Form& window, bool forced);
  // Prints the hints `window` shows now and every hint its grids get from
  // now on, until Unwatch.
  void Watch(Form& window);
  void Unwatch(Form& window);
  void Print(const nlohmann::ordered_json& event);

  std::ostream& out_;
  const Redactor& redactor_;
  // The hint notice each watched grid had before.
  std::unordered_map<Grid*, std::function<void(int32_t, int32_t)>> saved_hint_notices_;
};

}  // namespace tolvane::app
