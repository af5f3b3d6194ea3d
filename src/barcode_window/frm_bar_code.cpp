#include "barcode_window/frm_bar_code.h"

#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/attempt.h"
#include "platform/error.h"
#include "platform/keys.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "suite/barcode_record.h"
#include "suite/barcode_text.h"
#include "suite/call_context.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "ui_support/mdl_language.h"
#include "ui_support/show_error_box.h"

namespace tolvane {
namespace {

// Design geometry (twips; positions relative to the client area).
constexpr double kClientWidth = 7065;
constexpr double kClientHeight = 4995;
constexpr double kMinOuterWidth = 7185;
constexpr double kMinOuterHeight = 5400;
constexpr double kGridLeft = 120;
constexpr double kGridTop = 120;
constexpr double kButtonWidth = 1080;
constexpr double kButtonHeight = 315;
constexpr double kButtonLeft = 5850;
// The buttons keep this distance from the outer right edge.
constexpr double kButtonRightOffset = 1335;
// The grid leaves this much of the client width to the buttons and margins.
constexpr double kGridWidthMargin = 1620;
// The window's vertical scale: its client area of 4995 twips is 5280 units
// high, and the grid leaves 250 of those units below and above itself.
constexpr double kTwipsPerVerticalUnit = kClientHeight / 5280.0;
constexpr double kGridHeightMargin = 250 * kTwipsPerVerticalUnit;

constexpr double kMarkColumnWidth = 200;
constexpr int32_t kTextCellKind = 1;
constexpr int32_t kOptionAfterFill = 8;
constexpr int32_t kOptionBrowse = 2;
constexpr int32_t kBrowseStyle = 4;

// The most barcodes one load may show: row numbers are 16-bit.
constexpr int32_t kMaxBarcodes = kMaxGridRows;

const char* const kDefaultOrder = "0FBarCode";

using SourceRow = frmBarCode::SourceRow;

// `found`: how many barcodes the source holds, when it is known.
[[noreturn]] void RaiseTooManyBarcodes(std::optional<int32_t> found) {
  std::string text;
  if (found) {
    text = TranslateText(
        "溢出：条码窗口最多显示 {max} 个条码，而数据源中有 {found} 个；没有加载任何条码。");
    text = ReplaceAll(text, "{found}", std::to_string(*found));
  } else {
    text =
        TranslateText("溢出：条码窗口最多显示 {max} 个条码，而数据源中有更多；没有加载任何条码。");
  }
  text = ReplaceAll(text, "{max}", std::to_string(kMaxBarcodes));
  RaiseInternal(kErrOverflow, text);
}

// Reads the recordset to its end. Raises before anything is kept beyond the
// limit, so that a load never shows part of its source.
std::vector<SourceRow> ReadRecordset(Recordset& rs) {
  // A source that can count says so before a row is read.
  std::optional<int64_t> count = rs.CountUpTo(int64_t{kMaxBarcodes} + 1);
  if (count && *count > kMaxBarcodes) RaiseTooManyBarcodes(std::nullopt);
  std::vector<SourceRow> rows;
  if (count) rows.reserve(static_cast<std::size_t>(*count));
  while (!rs.Eof()) {
    if (static_cast<int32_t>(rows.size()) == kMaxBarcodes) RaiseTooManyBarcodes(std::nullopt);
    rows.push_back({rs.Field("FBarCode"), rs.Field("FRemark"), rs.Field("FID")});
    rs.MoveNext();
  }
  return rows;
}

std::vector<SourceRow> ReadVector(const RecordVector* vec) {
  if (!vec) RaiseObjectVariableNotSet();
  const int32_t count = vec->UBound();
  if (count > kMaxBarcodes) RaiseTooManyBarcodes(count);
  std::vector<SourceRow> rows;
  rows.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (int32_t i = 1; i <= count; ++i) {
    std::shared_ptr<RecordDict> record = vec->Record(i);
    rows.push_back({record->Value(kFieldFBarCode), record->Value(kFieldFRemark),
                    record->Value(kFieldFID)});
  }
  return rows;
}

// Room for the decimal text of any int32_t.
constexpr std::size_t kDecimalChars = 12;

// The decimal text of `value`, written into `buffer`.
std::string_view DecimalText(int32_t value, char (&buffer)[kDecimalChars]) {
  const auto result = std::to_chars(buffer, buffer + kDecimalChars, value);
  return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// A cell text or tag read as a number; empty reads as 0.
double NumberOf(const Variant& value) { return value.IsEmpty() ? 0 : value.ToDouble(); }

}  // namespace

frmBarCode::frmBarCode()
    : Form("frmBarCode", "条形码管理", kClientWidth, kClientHeight),
      Tav(*this, "Tav"),
      cmdOK(*this, "cmdOK"),
      cmdCancel(*this, "cmdCancel"),
      cmdDelete(*this, "cmdDelete"),
      cmdFind(*this, "cmdFind") {
  Tav.Move(kGridLeft, kGridTop, 5565, 4755);
  Tav.SetTabIndex(0);
  struct ButtonDesign {
    Button& button;
    const char* caption;
    double top;
  };
  const ButtonDesign buttons[] = {{cmdOK, "确定(&O)", 120},
                                  {cmdCancel, "取消(&C)", 600},
                                  {cmdDelete, "删除(&D)", 1080},
                                  {cmdFind, "查找(&F)", 1560}};
  int tab_index = 1;
  for (const ButtonDesign& design : buttons) {
    design.button.SetCaption(design.caption);
    design.button.Move(kButtonLeft, design.top, kButtonWidth, kButtonHeight);
    design.button.SetTabIndex(tab_index++);
  }
  cmdOK.SetDefault(true);

  Tav.on_key_press = [this](int16_t& key_ascii) { Tav_KeyPress(key_ascii); };
  Tav.on_key_up = [this](int16_t& key_code, int16_t shift) { Tav_KeyUp(key_code, shift); };
  Tav.on_cell_notify = [this](int32_t action, int32_t row, int32_t col) {
    Tav_CellNotify(action, row, col);
  };
  Tav.on_edit_notify = [this](int32_t action, int32_t row, int32_t col, int32_t reserved) {
    Tav_EditNotify(action, row, col, reserved);
  };
  Tav.on_cell_change = [this](int32_t reserved1, int32_t row, int32_t col, int32_t reserved2) {
    Tav_CellChange(reserved1, row, col, reserved2);
  };
  Tav.on_context_menu = [this] { return Tav_ContextMenu(); };
  cmdOK.on_click = [this] { cmdOK_Click(); };
  cmdCancel.on_click = [this] { cmdCancel_Click(); };
  cmdDelete.on_click = [this] { cmdDelete_Click(); };
  cmdFind.on_click = [this] { cmdFind_Click(); };
}

frmBarCode::~frmBarCode() = default;

// ---- Start-up, F1, Cancel, Unload -------------------------------------------

void frmBarCode::OnLoad() {
  SetKeyPreview(true);
  LoadFormTexts(*this);

  Tav.Columns().SetCount(6);
  Tav.Rows().SetCount(2);
  Tav.Columns().SetFixedCount(1);
  Tav.Rows().SetFixedCount(1);
  SetColumnWidths();
  Tav.Columns().Item(colState).SetWidth(0);
  Tav.Columns().Item(colFID).SetWidth(0);

  Tav.Cell(2, colMark).SetText("*");
  // The label starts the messages about a row too, and may end in the
  // space that parts it from the number there ("No. 4: ..."); the header
  // shows it without.
  Tav.Cell(1, colNo).SetText(std::string(TrimSpaces(TranslateText("序号"))));
  Tav.Cell(1, colBarCode).SetText(TranslateText("条形码"));
  Tav.Cell(1, colRemark).SetText(TranslateText("备注"));
  Tav.Cell(2, colNo).SetLocked(true);
  Tav.SetOption(kOptionAfterFill, true);

  cmdDelete.SetEnabled(false);
  m_dictOldRow = RecordDict::New();
  m_bRepeatFound = false;
  m_bAllowOK = true;
  GetBarCodeOptions();
  if (g_lItemID == 0) return;
  CheckItemLock();
}

void frmBarCode::GetBarCodeOptions() {
  std::shared_ptr<IBarcodeInfo> info;
  try {
    info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    m_bAllowRepeat = info->getisrepeated(GetPropsString()).ToBool();
    // Refusing a wrong check digit as it is typed only spares the clerk a
    // refusal at the save, which the update service makes all the same: an
    // option that cannot be read leaves the hint, and shows nothing.
    try {
      m_bCheckDigitsRequired = info->GetCheckDigitsRequired(GetPropsString()).ToBool();
    } catch (const Error&) {
      m_bCheckDigitsRequired = false;
    }
    info.reset();
  } catch (const Error& error) {
    // The uniqueness check stays on, a wrong check digit stays a hint, and
    // start-up goes on.
    info.reset();
    ShowErrorBox(error);
  }
}

void frmBarCode::CheckItemLock() {
  auto item_info = CreateObject<IItemInfo>(kProgIdItemInfo);
  // Both values are numbers of the call context, never text a user typed.
  const std::string sql =
      "select 1 from t_Item where (FDeleted =1 or IsNull(FChkUserID,0) <>0) and FItemClassID =" +
      std::to_string(g_lTypeID) + " and FItemID =" + std::to_string(g_lItemID);
  std::shared_ptr<Recordset> rs = item_info->GetAnyRecordset(GetPropsString(), sql);
  if (rs) {
    if (!rs->Eof()) m_bLocked = true;
    if (rs->State() == kStateOpen) rs->Close();
  }
}

void frmBarCode::SetColumnWidths() {
  const double w = Tav.Width();
  GridColumns& columns = Tav.Columns();
  columns.Item(colMark).SetWidth(kMarkColumnWidth);
  columns.Item(colNo).SetWidth(w / 6 - 400);
  columns.Item(colBarCode).SetWidth(w / 3);
  columns.Item(colRemark).SetWidth(w * 2 / 3 + 200 - w / 6);
}

void frmBarCode::OnKeyDown(int16_t& key_code, int16_t shift) {
  (void)shift;
  try {
    ShowHelpByKey(key_code, kHelpTopicBarCode, "", 0, "", 0);
  } catch (const Error& error) {
    // A help service that is missing or fails must not take the window, or
    // the host, down with it.
    ShowErrorBox(error);
  }
}

void frmBarCode::cmdCancel_Click() {
  m_bCancel = true;
  Unload();
}

void frmBarCode::OnUnload() { m_dictOldRow.reset(); }

// ---- Loaders ----------------------------------------------------------------

void frmBarCode::ResetGrid() {
  stored_items_.clear();
  m_lNumberedRows = 1;
  m_lNumberedVisible = 0;
  Tav.Rows().SetCount(2);
  Tav.Rows().Item(2).SetVisible(true);
  for (int32_t col = 1; col <= Tav.Columns().Count(); ++col) {
    GridCell cell = Tav.Cell(2, col);
    cell.SetText("");
    cell.SetLocked(false);
    cell.SetTag(Variant());
    cell.SetCellTypeKind(0);
    cell.SetEditFormatMaxLength(0);
    cell.SetHint("");
  }
  Tav.Cell(2, colMark).SetText("*");
  Tav.Cell(2, colNo).SetLocked(true);
}

void frmBarCode::DisplayIDs(std::string sOrder) {
  std::string order = sOrder.empty() ? kDefaultOrder : std::move(sOrder);
  std::vector<SourceRow> rows;
  const bool direct = g_lMode == kModeDirect;
  if (direct) {
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    int32_t type_id = g_lTypeID;
    int32_t item_id = g_lItemID;
    std::shared_ptr<Recordset> rs = info->GetIDSet(GetPropsString(), type_id, item_id, order);
    info.reset();
    try {
      if (!rs) RaiseObjectVariableNotSet();
      rows = ReadRecordset(*rs);
      rs->Close();
    } catch (const Error&) {
      ResetGrid();
      throw;
    }
  } else {
    try {
      rows = ReadVector(m_vecBarCode.get());
    } catch (const Error&) {
      ResetGrid();
      throw;
    }
  }

  LoadRows(rows, direct ? rsStored : rsNew, m_bLocked);
  Tav.SetOption(kOptionAfterFill, true);
  // No barcode can be added to a locked item.
  if (direct && m_bLocked) Tav.Rows().SetCount(Tav.Rows().Count() - 1);
}

void frmBarCode::DisplayAllID(std::string sOrder) {
  std::string order = sOrder.empty() ? kDefaultOrder : std::move(sOrder);
  auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
  std::string filter = m_sFilter;
  std::shared_ptr<Recordset> rs = info->GetAllIDSet(GetPropsString(), filter, order);
  info.reset();
  std::vector<SourceRow> rows;
  try {
    if (!rs) RaiseObjectVariableNotSet();
    rows = ReadRecordset(*rs);
  } catch (const Error&) {
    ResetGrid();
    throw;
  }
  rs.reset();

  LoadRows(rows, rsStored, false);
  Tav.SetSettingsStyle(kBrowseStyle);
  Tav.SetOption(kOptionBrowse, false);
  Tav.SetOption(kOptionAfterFill, true);
}

void frmBarCode::LoadRows(const std::vector<SourceRow>& rows, int32_t state, bool lock_cells) {
  // One load: the views take the grid anew at its end, not cell by cell.
  GridLoad load(Tav);
  ResetGrid();
  if (rows.empty()) return;
  // The rows go in before the entry row, which moves to the end: row 2,
  // the entry row of the empty grid, takes the first barcode.
  const int32_t first = Tav.Rows().Count();
  const auto count = static_cast<int32_t>(rows.size());
  const int32_t entry_row = first + count;
  const std::string state_text = std::to_string(state);
  try {
    Tav.FillRows(first, count + 1, [&](int32_t n, GridRowCells& cells) {
      if (n == entry_row) {
        cells.Add("*").Add("", 0, 0, true);
        return;
      }
      const SourceRow& row = rows[static_cast<std::size_t>(n - first)];
      FillBarcodeRow(cells, n, row.barcode, row.remark, row.fid, state_text, lock_cells,
                     state == rsNew);
    });
  } catch (const Error&) {
    // A row that could not be written keeps what it got, the rows after it
    // are empty, and the entry row is the last, as ever.
    Tav.Cell(entry_row, colMark).SetText("*");
    Tav.Cell(entry_row, colNo).SetLocked(true);
    throw;
  }
}

void frmBarCode::FillBarcodeRow(GridRowCells& cells, int32_t n, const Variant& barcode,
                                const Variant& remark, const Variant& fid,
                                const std::string& state_text, bool lock_cells,
                                bool fold_barcode) {
  // The cells in column order: mark, number, barcode, remark, state, FID.
  char number[kDecimalChars];
  cells.Add(std::string_view()).Add(DecimalText(n - 1, number), 0, 0, true);
  // Loaded rows are all visible, so n - 1 is the row's number.
  if (m_lNumberedRows == n - 1 && m_lNumberedVisible == n - 2) {
    m_lNumberedRows = n;
    m_lNumberedVisible = n - 1;
  }
  std::string code_text = barcode.IsNull() ? std::string() : barcode.ToText();
  if (fold_barcode) code_text = FoldBarcodeText(code_text);
  std::string hint = CheckDigitHintOf(code_text);  // MarkCheckDigit, from the text at hand
  cells.Add(std::move(code_text), kTextCellKind, kBarcodeMaxChars, lock_cells)
      .Hint(std::move(hint));
  if (remark.IsNull()) {
    cells.Add(std::string_view(), kTextCellKind, kRemarkMaxChars, lock_cells);
  } else {
    cells.Add(remark.ToText(), kTextCellKind, kRemarkMaxChars, lock_cells);
  }
  cells.Add(std::string_view(state_text));
  if (fid.IsNull()) {
    cells.Add(std::string_view());
  } else if (fid.Type() == VarType::kLong) {
    cells.Add(DecimalText(fid.ToLong(), number));  // as ToText spells it
  } else {
    cells.Add(fid.ToText());
  }
}

// ---- Rows -------------------------------------------------------------------

void frmBarCode::AppendEntryRow(bool WithCursor) {
  const int32_t n = Tav.Rows().Count();
  Tav.Cell(n, colMark).SetText("");
  Tav.Cell(n, colState).SetText(rsNew);
  Tav.Cell(n, colNo).SetLocked(true);
  Tav.Cell(n, colState).SetLocked(true);
  Tav.Cell(n, colBarCode).SetCellTypeKind(kTextCellKind);
  Tav.Cell(n, colRemark).SetCellTypeKind(kTextCellKind);
  Tav.Cell(n, colState).SetCellTypeKind(kTextCellKind);
  Tav.Cell(n, colBarCode).SetEditFormatMaxLength(kBarcodeMaxChars);
  Tav.Cell(n, colRemark).SetEditFormatMaxLength(kRemarkMaxChars);

  Tav.Rows().SetCount(n + 1);
  Tav.Cell(n + 1, colNo).SetLocked(true);
  if (WithCursor) Tav.Editor().BeginEdit(n, colBarCode);
  Tav.Cell(n + 1, colMark).SetText("*");
  if (WithCursor) Tav.SelectRange(n, colBarCode, n, colBarCode);
  NumberAppendedRows();
}

void frmBarCode::RenumberRows() {
  m_lNumberedRows = 1;
  m_lNumberedVisible = 0;
  NumberAppendedRows();
}

void frmBarCode::NumberAppendedRows() {
  const int32_t last_data_row = Tav.Rows().Count() - 1;
  if (m_lNumberedRows > last_data_row) {
    // Rows went away since: number them all again.
    m_lNumberedRows = 1;
    m_lNumberedVisible = 0;
  }
  for (int32_t i = m_lNumberedRows + 1; i <= last_data_row; ++i) {
    if (Tav.Rows().Item(i).Visible()) {
      Tav.Cell(i, colNo).SetText(m_lNumberedVisible + 1);
      ++m_lNumberedVisible;
    }
    m_lNumberedRows = i;
  }
}

void frmBarCode::Tav_KeyUp(int16_t& KeyCode, int16_t Shift) {
  (void)Shift;
  if (KeyCode != kKeyReturn || m_bRepeatFound || m_bLocked) return;
  if (Tav.Rows().Current() == Tav.Rows().Count() - 1) AppendEntryRow(true);
}

void frmBarCode::Tav_CellNotify(int32_t Action, int32_t Row, int32_t Col) {
  if (Action == kCellEntered && Row == Tav.Rows().Count() && m_bRepeatFound && !m_bLocked) {
    AppendEntryRow(false);
  }
  if (Action == kCellEntered && Row != Tav.Rows().Count() && Row != 1) {
    cmdDelete.SetEnabled(!m_bLocked);
  }
  if (Row != 1 || Action != kCellClicked) return;

  GridCell header = Tav.Cell(1, Col);
  const int32_t toggle = NumberOf(header.Tag()) == 0 ? 1 : 0;
  header.SetTag(toggle);
  std::string field;
  if (Col == colBarCode) {
    field = "FBarCode";
  } else if (Col == colRemark) {
    field = "FRemark";
  } else {
    return;
  }
  ReloadInOrder(std::to_string(toggle) + field);
}

void frmBarCode::ReloadInOrder(const std::string& sOrder) {
  // An error must not escape the grid's event into the host's event loop:
  // the window shows it and stays open with what the loader left.
  try {
    if (m_bSelAll) {
      DisplayAllID(sOrder);
    } else {
      DisplayIDs(sOrder);
    }
  } catch (const Error& error) {
    ShowErrorBox(error);
  }
}

void frmBarCode::cmdDelete_Click() {
  const int32_t cur = Tav.Rows().Current();
  // Only a data row can be deleted: on the header, on the entry row (whose
  // state cell is empty) or with no current row the grid stays as it is.
  if (cur < 2 || cur > Tav.Rows().Count() - 1) return;
  const std::string state = Tav.Cell(cur, colState).Text();
  if (state.empty()) return;
  if (NumberOf(Variant(state)) != rsNew) {
    Tav.Cell(cur, colState).SetText(rsDeleted);
    Tav.Rows().Item(cur).SetVisible(false);
  } else {
    Tav.Rows().Remove(cur);
  }
  RenumberRows();
  if (cur > Tav.Rows().Count() - 1) {
    cmdDelete.SetEnabled(false);
  } else {
    Tav.SelectRange(cur, colNo, cur, colNo);
    cmdDelete.SetEnabled(!m_bLocked);
  }
}

// ---- Layout -----------------------------------------------------------------

void frmBarCode::OnResize() {
  Attempt([&] {
    if (Width() < kMinOuterWidth) SetWidth(kMinOuterWidth);
  });
  Attempt([&] {
    if (Height() < kMinOuterHeight) SetHeight(kMinOuterHeight);
  });
  Attempt([&] { cmdOK.SetLeft(Width() - kButtonRightOffset); });
  Attempt([&] { cmdCancel.SetLeft(cmdOK.Left()); });
  Attempt([&] { cmdDelete.SetLeft(cmdOK.Left()); });
  Attempt([&] { cmdFind.SetLeft(cmdOK.Left()); });
  Attempt([&] {
    Tav.Move(kGridLeft, kGridTop, ClientWidth() - kGridWidthMargin,
             ClientHeight() - kGridHeightMargin);
  });
  Attempt([&] { SetColumnWidths(); });
}

}  // namespace tolvane
