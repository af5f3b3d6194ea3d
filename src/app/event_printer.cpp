/*
 * Turns the events of a headless UI host into JSON objects, one per output line. OnHostEvent picks
 * the form by the kind of event: opening a window hooks its grids' hint callbacks through Watch,
 * and closing it prints the final content before Unwatch puts the earlier callbacks back. The
 * static builders only read what they are given and return JSON, while Print is the one place that
 * writes to the stream, so redaction and flushing apply to every event.
 */
#include "app/event_printer.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>

#include "app/change_set_json.h"
#include "barcode_window/frm_bar_code.h"
#include "platform/ui_host.h"

namespace tolvane::app {
namespace {

using Json = nlohmann::ordered_json;

std::string IconName(int32_t flags) {
  switch (DecodeMessageBoxIcon(flags)) {
    case MessageBoxIcon::kNone: return "none";
    case MessageBoxIcon::kCritical: return "critical";
    case MessageBoxIcon::kQuestion: return "question";
    case MessageBoxIcon::kExclamation: return "exclamation";
    case MessageBoxIcon::kInformation: return "information";
    case MessageBoxIcon::kOther: break;
  }
  // An icon outside the named ones appears as the number left by the mask, so the button bits do
  // not show up in it.
  return std::to_string(flags & kMbIconMask);
}

// What the box showed, by the buttons' English names.
Json ButtonNames(int32_t flags) {
  Json names = Json::array();
  for (int32_t answer : DecodeMessageBoxButtons(flags).answers) names.push_back(AnswerName(answer));
  return names;
}

// The answer by its button's name; a number that is no answer as itself.
std::string AnswerText(int32_t answer) {
  const std::string name = AnswerName(answer);
  return name.empty() ? std::to_string(answer) : name;
}

std::string CellText(Grid& grid, int32_t row, int32_t col) {
  // A grid with fewer columns yields an empty text instead of a read past its last column. The row
  // is not checked, so callers must pass one that exists.
  if (col > grid.Columns().Count()) return "";
  return grid.Cell(row, col).Text();
}

}  // namespace

Json EventPrinter::MessageBoxEvent(const MessageBoxRecord& box) {
  Json event;
  event["event"] = "msgbox";
  event["icon"] = IconName(box.flags);
  event["buttons"] = ButtonNames(box.flags);
  event["title"] = box.title;
  event["text"] = box.text;
  event["answer"] = AnswerText(box.answer);
  event["answeredBy"] = box.answered_by_script ? "script" : "default";
  return event;
}

Json EventPrinter::GridRows(Grid& grid) {
  Json rows = Json::array();
  // Row 1 is left out, so a grid with a single row gives an empty array. Hidden rows are listed
  // too, with visible set to false.
  for (int32_t row = 2; row <= grid.Rows().Count(); ++row) {
    Json item;
    item["row"] = row;
    item["mark"] = CellText(grid, row, colMark);
    item["no"] = CellText(grid, row, colNo);
    item["barcode"] = CellText(grid, row, colBarCode);
    item["remark"] = CellText(grid, row, colRemark);
    item["state"] = CellText(grid, row, colState);
    item["fid"] = CellText(grid, row, colFID);
    item["visible"] = grid.Rows().Item(row).Visible();
    // The column count is tested first because Cell is called directly here, without the guard in
    // CellText. A grid that lacks the barcode column reports locked as false.
    item["locked"] = colBarCode <= grid.Columns().Count() && grid.Cell(row, colBarCode).Locked();
    if (colBarCode <= grid.Columns().Count() && !grid.Cell(row, colBarCode).Hint().empty()) {
      item["hint"] = grid.Cell(row, colBarCode).Hint();
    }
    rows.push_back(std::move(item));
  }
  return rows;
}

Json EventPrinter::HintEvent(const Form& window, Grid& grid, int32_t row, int32_t col) {
  Json event;
  event["event"] = "hint";
  event["window"] = window.Name();
  event["row"] = row;
  event["no"] = CellText(grid, row, colNo);
  event["barcode"] = CellText(grid, row, colBarCode);
  event["hint"] = grid.Cell(row, col).Hint();
  return event;
}

Json EventPrinter::ListRows(const ListView& list) {
  static constexpr const char* kKeys[] = {"code", "name", "fullName", "barcode"};
  Json rows = Json::array();
  for (int32_t index = 1; index <= list.ItemCount(); ++index) {
    const ListItem& entry = list.Item(index);
    Json item;
    item["row"] = index;
    // At least four columns are read, so code, name, fullName and barcode appear in each row even
    // when the list is narrower. A fifth column gets the key column5.
    int32_t columns = std::max<int32_t>(list.ColumnCount(), 4);
    for (int32_t c = 1; c <= columns; ++c) {
      std::string key = c <= 4 ? kKeys[c - 1] : "column" + std::to_string(c);
      item[key] = entry.Column(c);
    }
    rows.push_back(std::move(item));
  }
  return rows;
}

void EventPrinter::OnHostEvent(const HostEvent& event, Form* window) {
  if (const auto* box = std::get_if<MessageBoxRecord>(&event)) {
    Print(MessageBoxEvent(*box));
  } else if (const auto* help = std::get_if<HelpRecord>(&event)) {
    Json out;
    out["event"] = "help";
    out["topic"] = help->topic;
    Print(out);
  } else if (const auto* shown = std::get_if<WindowRecord>(&event)) {
    if (window && shown->opened) {
      Watch(*window);
    } else if (window) {
      PrintContent(*window, shown->forced);
      Unwatch(*window);
    }
  } else if (std::holds_alternative<DumpRecord>(event)) {
    if (window) PrintContent(*window, false);
  }
  // Pointer changes (the wait cursor) are not something the windows showed.
}

void EventPrinter::PrintContent(Form& window, bool forced) {
  for (Control* control : window.Controls()) {
    Json out;
    if (auto* grid = dynamic_cast<Grid*>(control)) {
      out["event"] = "grid";
      out["window"] = window.Name();
      out["rows"] = GridRows(*grid);
    } else if (auto* list = dynamic_cast<ListView*>(control)) {
      out["event"] = "list";
      out["window"] = window.Name();
      out["rows"] = ListRows(*list);
    } else {
      continue;
    }
    if (forced) out["forced"] = true;
    Print(out);
  }
}

void EventPrinter::Watch(Form& window) {
  for (Control* control : window.Controls()) {
    auto* grid = dynamic_cast<Grid*>(control);
    if (!grid) continue;
    // What the window loaded before it was shown.
    for (int32_t row = 1; row <= grid->Rows().Count(); ++row) {
      for (int32_t col = 1; col <= grid->Columns().Count(); ++col) {
        if (!grid->Cell(row, col).Hint().empty()) Print(HintEvent(window, *grid, row, col));
      }
    }
    auto before = grid->on_hint_changed;
    // A window that was never told closed (an error left its run) may have
    // left its grid's address behind: the grid here is a new one.
    saved_hint_notices_.insert_or_assign(grid, before);
    // The callback holds the window by reference and the grid by pointer, so it must not be called
    // once either is destroyed; Unwatch removes it on close. The earlier callback runs first, and
    // a hint that was cleared prints nothing.
    grid->on_hint_changed = [this, &window, grid, before](int32_t row, int32_t col) {
      if (before) before(row, col);
      if (!grid->Cell(row, col).Hint().empty()) Print(HintEvent(window, *grid, row, col));
    };
  }
}

void EventPrinter::Unwatch(Form& window) {
  for (Control* control : window.Controls()) {
    auto* grid = dynamic_cast<Grid*>(control);
    // Controls that are not grids get the end iterator, and so are skipped together with grids
    // that were never watched.
    auto saved = grid ? saved_hint_notices_.find(grid) : saved_hint_notices_.end();
    if (saved == saved_hint_notices_.end()) continue;
    // Replacing the callback drops the one set by Watch, with its reference to the window. The
    // entry is erased afterwards, so a second Unwatch changes nothing.
    grid->on_hint_changed = std::move(saved->second);
    saved_hint_notices_.erase(saved);
  }
}

void EventPrinter::PrintResult(const RecordVector& vecBarCode) {
  Json out;
  out["event"] = "result";
  out["vecBarCode"] = ChangeSetToJson(vecBarCode);
  Print(out);
}

void EventPrinter::PrintError(const Error& error) {
  Json out;
  out["event"] = "error";
  out["number"] = error.Number();
  out["source"] = error.Source();
  out["description"] = error.Description();
  Print(out);
}

void EventPrinter::Print(const Json& event) {
  // The compact dump keeps an event on one line, since line breaks inside strings are escaped.
  // Invalid UTF-8 becomes replacement characters, where the default handler would throw. Redaction
  // works on the serialized text and so covers keys and values alike; the flush lets a reader
  // follow the run while it is still going.
  out_ << redactor_.Apply(event.dump(-1, ' ', false, Json::error_handler_t::replace)) << '\n';
  out_.flush();
}

}  // namespace tolvane::app
