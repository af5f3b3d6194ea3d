// frm_bar_code.h
//
// frmBarCode is the modal window "条形码管理" in which a clerk maintains the
// barcodes of one item (or browses all barcodes): the grid Tav (row number,
// barcode, remark; hidden state and id columns) that always ends with the
// entry row "*", and the buttons OK, Cancel, Delete and Find. It is a
// headless form model: the Qt host and the headless host show it and feed
// the user's actions in through the platform's input API.
//
// Life: the public class creates it, calls Load() (start-up), sets the
// public fields, calls one loader (DisplayIDs or DisplayAllID) and shows it
// modally; the user closes it with OK, Cancel or the close box. It reads the
// thread's call context (g_lTypeID, g_lItemID, g_lMode) and, in a vector
// mode, leaves the confirmed change set in g_vecResult.
//
// Per-thread (the UI thread). Implementation by concern:
//   frm_bar_code.cpp        start-up, F1, Cancel, Unload, loaders, rows, layout
//   frm_bar_code_edit.cpp   cell editing and barcode validation
//   frm_bar_code_save.cpp   change set and saving, OK, QueryUnload
//   frm_bar_code_find.cpp   the Find button
//   frm_bar_code_labels.cpp the labels of the selected rows (context menu)
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/control.h"
#include "platform/form.h"
#include "labels/barcode_label.h"
#include "platform/grid.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/ui_host.h"
#include "suite/barcode_text.h"

namespace tolvane {

// Grid columns.
inline constexpr int32_t colMark = 1;
inline constexpr int32_t colNo = 2;
inline constexpr int32_t colBarCode = 3;
inline constexpr int32_t colRemark = 4;
inline constexpr int32_t colState = 5;
inline constexpr int32_t colFID = 6;

// Row states, kept as text in colState.
inline constexpr int32_t rsNew = 0;
inline constexpr int32_t rsStored = 1;
inline constexpr int32_t rsChanged = 2;
inline constexpr int32_t rsDeleted = 3;

// The most barcodes one load shows: their row numbers fit a 16-bit count.
inline constexpr int32_t kMaxGridRows = 32767;

class frmBarCode : public Form {
 public:
  // One barcode as its source (the services or the host's vector) gave it.
  struct SourceRow {
    Variant barcode;
    Variant remark;
    Variant fid;
  };

  frmBarCode();
  ~frmBarCode() override;

  // Public fields set by the public class before a loader runs.
  bool m_bSelAll = false;
  std::string m_sFilter;
  std::shared_ptr<RecordVector> m_vecBarCode;

  // Loaders: rebuild the grid from the source with `sOrder` ("" means
  // "0FBarCode"). Raise what the services raise. A failure before the
  // source answered (a service that cannot be created, a failing query)
  // leaves the grid as it was; one while the source is read (no recordset,
  // a failing read, no vector, more than kMaxGridRows barcodes) leaves the
  // empty grid, nothing of the source shown; one while a row is written
  // keeps the rows written before it.
  void DisplayIDs(std::string sOrder);
  void DisplayAllID(std::string sOrder);

  // Controls.
  Grid Tav;
  Button cmdOK;
  Button cmdCancel;
  Button cmdDelete;
  Button cmdFind;

  // Read-only views of the window's state, for hosts and tests.
  bool Cancelled() const { return m_bCancel; }
  bool RepeatFound() const { return m_bRepeatFound; }
  bool AllowOK() const { return m_bAllowOK; }
  bool AllowRepeat() const { return m_bAllowRepeat; }
  bool Locked() const { return m_bLocked; }

  // The labels of the selected rows, top to bottom: every visible data row
  // of the grid's selected block whose barcode is not empty (the entry row
  // is not one), under its item's code and name as the clerk may see them
  // (labels/item_labels.h). The item is the window's own; in the browse
  // view it is the one that holds the stored barcode (read by its FID), and
  // a row without one gets no code and name. The grid's context menu
  // prints these labels, or saves them as a PDF file, on A4 sheets. Raises
  // what the services raise.
  std::vector<labels::BarcodeLabel> SelectedLabels();

 protected:
  void OnLoad() override;
  void OnResize() override;
  void OnKeyDown(int16_t& key_code, int16_t shift) override;
  void OnQueryUnload(bool& cancel, int16_t unload_mode) override;
  void OnUnload() override;

 private:
  // Start-up.
  // Reads the store's options through the barcode info service: whether a
  // barcode may repeat (a failure is shown in the error box, and repeats
  // stay checked), then whether a wrong check digit is refused as typed
  // (a failure leaves it a hint, silently).
  void GetBarCodeOptions();
  void CheckItemLock();
  void SetColumnWidths();

  // Loading and rows.
  // Fills the grid with `rows` after an entry row (ResetGrid), in `state`,
  // their cells locked when `lock_cells`; FillBarcodeRow gives the cells
  // of row `n` for one of them (`state_text`: the state as text). The
  // host's rows (state rsNew) show their barcodes as they will be stored,
  // full-width forms folded, as a typed one shows once its edit ends: the
  // grid's repeat check then compares like with like.
  void LoadRows(const std::vector<SourceRow>& rows, int32_t state, bool lock_cells);
  void FillBarcodeRow(GridRowCells& cells, int32_t n, const Variant& barcode,
                      const Variant& remark, const Variant& fid, const std::string& state_text,
                      bool lock_cells, bool fold_barcode);
  void AppendEntryRow(bool WithCursor);
  // Numbers the visible data rows 1, 2, ... (hidden rows keep their text).
  void RenumberRows();
  // The same, for a grid whose rows changed only by rows appended since
  // the last numbering: numbers just the rows after the numbered ones.
  void NumberAppendedRows();

  // Grid events.
  void Tav_KeyUp(int16_t& KeyCode, int16_t Shift);
  void Tav_CellNotify(int32_t Action, int32_t Row, int32_t Col);
  void Tav_EditNotify(int32_t Action, int32_t Row, int32_t Col, int32_t Reserved);
  void Tav_CellChange(int32_t Reserved1, int32_t Row, int32_t Col, int32_t Reserved2);
  void Tav_KeyPress(int16_t& KeyAscii);
  void CheckBarCodeRepeat(int32_t Row);

  // Buttons.
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdDelete_Click();
  void cmdFind_Click();

  // Change set and saving.
  bool HasChanges();
  bool SaveChanges();
  bool CollectChanges();
  void MarkRowsSaved();

  // The labels of the selected rows (frm_bar_code_labels.cpp).
  std::vector<int32_t> SelectedLabelRows();
  std::vector<MenuEntry> Tav_ContextMenu();
  // Lays the labels out and hands them to the UI host; a failure is shown
  // in a box.
  void PrintSelectedLabels(PrintTarget target);

  // Private helpers of frm_bar_code.cpp (declare new ones here).
  // Makes the grid the empty grid: the header and row 2 as a clean, visible
  // entry row.
  void ResetGrid();
  // A header click's reload in `sOrder`; a failure is shown in the error box.
  void ReloadInOrder(const std::string& sOrder);

  // Private helpers of frm_bar_code_edit.cpp and frm_bar_code_save.cpp
  // (declare new ones here).
  // "序号" and the row number `number`, as messages about a row start,
  // written together as the translated label gives them ("序号4"; the
  // English label ends in a space: "No. 4").
  static std::string RowLabel(const std::string& number);
  // True when the state cell of `row` reads as the number `state`. An empty
  // or unreadable state (the entry row's) is no state: it matches none.
  bool RowStateIs(int32_t row, int32_t state);
  // Writes the cell back without apostrophes when it holds any.
  void RemoveApostrophes(int32_t row, int32_t col);
  // Erases the barcode of `row`, shows `message`, makes the next OK click
  // stop once and reopens the editor on the barcode cell.
  void RejectBarCode(int32_t row, const std::string& message);
  // Writes the barcode cell of `row` back with full-width forms folded
  // (suite/barcode_text.h) when it holds any.
  void FoldBarCode(int32_t row);
  // The hint on a barcode (a NormalBarcode) whose check digit is wrong: all
  // digits, as many as an EAN-8, UPC-A, EAN-13 or GTIN-14 code has, and the
  // last is not the check digit of the others. "" for any other barcode.
  static std::string CheckDigitHint(const std::string& barcode);
  // Gives the barcode cell of `row` the hint of its barcode, or clears it:
  // the grid marks the cell and shows why. A hint never stops the clerk
  // (a store that requires check digits refuses the typed barcode first:
  // RejectWrongCheckDigit).
  void MarkCheckDigit(int32_t row);
  // The hint MarkCheckDigit gives a cell that holds `text`.
  static std::string CheckDigitHintOf(std::string_view text);
  // Rejects (RejectBarCode) the barcode of `row` when it holds a character
  // that no barcode may hold; true when it did.
  bool RejectUnstorableBarCode(int32_t row);
  // When the store requires check digits: rejects the barcode of `row`
  // with its CheckDigitHint when it has one and the edit that ends changed
  // it (a barcode the row held already is kept, as the update service
  // keeps it); true when it did.
  bool RejectWrongCheckDigit(int32_t row);
  // "序号" + `number` + the translated reason, and the character's code.
  static std::string UnstorableBarCodeMessage(const std::string& number,
                                              const BarcodeFlaw& flaw);
  // Ends the open edit and builds the change set of the data rows into a
  // new `changes`, each barcode as NormalBarcode gives it. False after the
  // empty-barcode or unstorable-barcode message (the row's number cell
  // selected); raises what reading the grid raises.
  bool BuildChangeSet(std::shared_ptr<RecordVector>& changes);
  // A window of no item (the browse window) stores changes to stored rows
  // only: false after the message that names the first new row (its number
  // cell selected), which belongs in an item's own window.
  bool NewRowsHaveAnItem();
  // Vector mode: the host handed records in and no data row is left, so
  // the empty list is the clerk's change (every row deleted).
  bool HostRowsAllDeleted();
  // The browse view's stored rows among `rows`: row -> the item (item
  // class, item) that holds its barcode, looked up by the row's FID in lists
  // the store accepts (frm_bar_code_labels.cpp). A row without a stored id,
  // or one the service does not name, is left out, and all of them where the
  // service's rows name no items (only the three fields of the list). Raises
  // what the barcode info service raises.
  std::map<int32_t, std::pair<int32_t, int32_t>> StoredItemsOfRows(
      const std::vector<int32_t>& rows);

  std::shared_ptr<RecordDict> m_dictOldRow;
  bool m_bCancel = false;
  bool m_bRepeatFound = false;
  bool m_bAllowOK = true;
  bool m_bAllowRepeat = false;
  bool m_bCheckDigitsRequired = false;
  bool m_bLocked = false;
  std::string m_sOldBarCode;
  // Rows 2 .. m_lNumberedRows carry their numbers, m_lNumberedVisible of
  // them visible. Every change of rows other than appending one at the end
  // (a delete, a load) renumbers, or starts the count again.
  int32_t m_lNumberedRows = 1;
  int32_t m_lNumberedVisible = 0;
  // The browse view's stored rows whose items StoredItemsOfRows found: FID
  // (as the grid shows it) -> item class and item. Emptied by every load.
  std::map<std::string, std::pair<int32_t, int32_t>> stored_items_;
};

}  // namespace tolvane
