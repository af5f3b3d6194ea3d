// frmBarCode: the labels of the selected rows, printed or saved as PDF from
// the grid's context menu.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "labels/item_labels.h"
#include "labels/label_error.h"
#include "labels/label_layout.h"
#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "platform/ui_host.h"
#include "suite/barcode_text.h"
#include "suite/box_title.h"
#include "suite/call_context.h"
#include "suite/filter_limits.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "ui_support/mdl_language.h"
#include "ui_support/show_error_box.h"

namespace tolvane {
namespace {

using ItemKey = std::pair<int32_t, int32_t>;  // item class, item

// The ids looked up in one filter: a filter's list holds at most so many
// values, and a browse view may have many more rows selected.
constexpr std::size_t kFidsPerLookup = kMaxFilterInValues;

std::string CellBarcode(Grid& grid, int32_t row) {
  return NormalBarcode(grid.Cell(row, colBarCode).Text());
}

}  // namespace

std::vector<int32_t> frmBarCode::SelectedLabelRows() {
  const GridRange selection = Tav.Selection();
  std::vector<int32_t> rows;
  if (selection.row1 == 0) return rows;
  const int32_t count = Tav.Rows().Count();
  const int32_t first = std::max(std::min(selection.row1, selection.row2), 2);
  const int32_t last = std::min(std::max(selection.row1, selection.row2), count);
  // A barcode being typed counts as typed: a print ends the edit first,
  // and on a row just begun the cell has no text until then.
  const GridEditor& editor = Tav.Editor();
  for (int32_t row = first; row <= last; ++row) {
    if (!Tav.Rows().Item(row).Visible()) continue;     // deleted
    if (Tav.Cell(row, colMark).Text() == "*") continue;  // the entry row
    const bool typed = editor.IsOpen() && editor.Row() == row && editor.Col() == colBarCode;
    if ((typed ? NormalBarcode(editor.Text()) : CellBarcode(Tav, row)).empty()) continue;
    rows.push_back(row);
  }
  return rows;
}

std::map<int32_t, ItemKey> frmBarCode::StoredItemsOfRows(const std::vector<int32_t>& rows) {
  std::map<int32_t, ItemKey> item_of_row;
  // FID -> the rows that show it, for the FIDs not looked up before (a
  // stored barcode stays with its item: what was found once is kept until
  // the grid is loaded again).
  std::map<std::string, std::vector<int32_t>> rows_of_fid;
  std::vector<std::string> fids;
  for (int32_t row : rows) {
    const std::string fid(TrimSpaces(Tav.Cell(row, colFID).Text()));
    if (fid.empty() || fid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto known = stored_items_.find(fid); known != stored_items_.end()) {
      item_of_row[row] = known->second;
      continue;
    }
    std::vector<int32_t>& showing = rows_of_fid[fid];
    if (showing.empty()) fids.push_back(fid);
    showing.push_back(row);
  }
  if (fids.empty()) return item_of_row;
  auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
  for (std::size_t first = 0; first < fids.size(); first += kFidsPerLookup) {
    std::string filter;
    for (std::size_t i = first; i < std::min(fids.size(), first + kFidsPerLookup); ++i) {
      filter += (filter.empty() ? "FID in (" : ",") + fids[i];
    }
    filter += ")";
    std::string order = "0FID";
    std::shared_ptr<Recordset> rs = info->GetAllIDSet(GetPropsString(), filter, order);
    try {
      for (; rs && !rs->Eof(); rs->MoveNext()) {
        const std::string fid = rs->Field("FID").ToText();
        auto at = rows_of_fid.find(fid);
        if (at == rows_of_fid.end()) continue;
        const ItemKey item{rs->Field("FTypeID").ToLong(), rs->Field("FItemID").ToLong()};
        stored_items_[fid] = item;
        for (int32_t row : at->second) item_of_row[row] = item;
      }
    } catch (const Error& error) {
      // A source of the three fields alone names no items.
      if (error.Number() != kErrFieldNotFound) throw;
      item_of_row.clear();
      return item_of_row;
    }
  }
  return item_of_row;
}

std::vector<labels::BarcodeLabel> frmBarCode::SelectedLabels() {
  const std::vector<int32_t> rows = SelectedLabelRows();
  std::vector<labels::BarcodeLabel> out;
  if (rows.empty()) return out;

  // The item of each row: the window's own item, or in the browse view the
  // item that holds the stored barcode (rows without an id have none).
  std::map<int32_t, ItemKey> item_of_row;
  if (!m_bSelAll) {
    if (g_lItemID != 0) {
      for (int32_t row : rows) item_of_row[row] = {g_lTypeID, g_lItemID};
    }
  } else {
    item_of_row = StoredItemsOfRows(rows);
  }

  std::map<ItemKey, labels::ItemCaption> captions;
  for (int32_t row : rows) {
    labels::BarcodeLabel label;
    label.barcode = CellBarcode(Tav, row);
    if (auto item = item_of_row.find(row); item != item_of_row.end()) {
      auto caption = captions.find(item->second);
      if (caption == captions.end()) {
        caption = captions
                      .emplace(item->second,
                               labels::ReadItemCaption(item->second.first, item->second.second))
                      .first;
      }
      label.item_code = caption->second.code;
      label.item_name = caption->second.name;
    }
    out.push_back(std::move(label));
  }
  return out;
}

std::vector<MenuEntry> frmBarCode::Tav_ContextMenu() {
  const bool any = !SelectedLabelRows().empty();
  return {
      {TranslateText("打印标签(&P)..."), any, [this] { PrintSelectedLabels(PrintTarget::kPrinter); }},
      {TranslateText("标签另存为 PDF(&S)..."), any,
       [this] { PrintSelectedLabels(PrintTarget::kPdfFile); }},
  };
}

void frmBarCode::PrintSelectedLabels(PrintTarget target) {
  // The labels show what the grid holds: an open edit is ended first, and
  // a value the window refuses stops here.
  if (Tav.Editor().IsOpen()) {
    Tav.Editor().EndEdit(true);
    if (Tav.Editor().IsOpen()) return;
  }
  try {
    const std::vector<labels::BarcodeLabel> wanted = SelectedLabels();
    if (wanted.empty()) return;
    labels::SheetOptions sheet;
    sheet.label.family = labels::LabelFontFamily(GetLanguageID());
    const std::vector<Drawing> pages = labels::LayOutSheet(wanted, sheet);
    CurrentUiHost().PrintDrawings(pages, target, TranslateText("条形码标签"));
  } catch (const labels::LabelError& error) {
    MsgBox(TranslateText("无法打印标签：") + error.Text(TranslateText(error.Key())),
           kMbOkOnly | kMbExclamation, TranslateText(kBoxTitle));
  } catch (const Error& error) {
    ShowErrorBox(error);
  }
}

}  // namespace tolvane
