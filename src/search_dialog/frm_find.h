// frm_find.h
//
// frmFind is the modal dialog "条形码搜索" that tells a clerk which items
// carry a barcode: the clerk types a barcode or a fragment of one into
// txtbarCode, picks exact or partial match in cboMatch and presses cmdOK
// (the default button, so Enter searches too); every hit of the current
// item class (g_lTypeID of the call context) is listed in lvwResult with the
// owning item's code, name and full name and the barcode. Codes and names
// that the clerk's field rights forbid show as "*****". A click on a column
// header sorts the list by that column, descending first, then ascending,
// each column keeping its own toggle; sorted mode stays on for later
// searches. The dialog hands nothing back and closes through cmdCancel (the
// cancel button, so Esc too) or the close box.
//
// Life: create, Load() (captions and fonts of the language, the four
// columns, the two match modes, the English offset of the two inputs, the
// field rights), ShowModal(), drop. Nothing survives a closing. A headless
// form model: the Qt host and the headless host show it and feed the user's
// actions in through the platform's input API.
//
// Errors: Load, Resize and sorting report nothing (a failing step is skipped
// and the next one runs). A failing search shows the failure's description
// alone (exclamation icon): a call that fails (or answers no recordset)
// leaves the earlier rows listed; a row whose shown values are not all text
// (a database null) ends the filling, the rows before it staying. A failure
// while the field rights are read shows its description (information icon)
// and masks every field whose right was not read.
//
// Per-thread (the UI thread). Implementation by concern:
//   frm_find.cpp          set-up, Load, Resize, sorting, Cancel
//   frm_find_search.cpp   the search of cmdOK
//   frm_find_rights.cpp   LoadFieldRights
#pragma once

#include <cstdint>
#include <string>

#include "platform/control.h"
#include "platform/form.h"
#include "platform/list_view.h"
#include "suite/field_rights.h"

namespace tolvane {

class Recordset;

// Folds full-width forms (FoldBarcodeText of suite/barcode_text.h, as every
// barcode is folded), removes every CR LF pair, then every CR, then every
// LF, and doubles every apostrophe; nothing else is changed (no trimming).
std::string CleanSearchText(const std::string& text);

// The search filter for the barcode info service:
//   exact:   where FTypeID=<id> and FBarCode='<text>'
//   partial: where FTypeID=<id> and FBarCode like '%<text>%'
// each followed by one space. `sCleanText` comes from CleanSearchText, so it
// stands in the clause as one quoted literal.
std::string BuildSearchFilter(int32_t lTypeID, const std::string& sCleanText, bool bPartial);

// Match modes of cboMatch.
inline constexpr int32_t kMatchExact = 0;
inline constexpr int32_t kMatchPartial = 1;

class frmFind : public Form {
 public:
  frmFind();
  ~frmFind() override;

  // Controls, in design order.
  Label lblContent;
  TextBox txtbarCode;  // at most kBarcodeMaxChars characters
  Label lblMatch;
  ComboBox cboMatch;   // kMatchExact, kMatchPartial
  Button cmdOK;        // default button
  Button cmdCancel;    // cancel button
  Frame fraFind;
  ListView lvwResult;  // inside fraFind; columns code, name, full name, barcode

  // The visibility flags that LoadFieldRights leaves (True before Load).
  bool NumberVisible() const { return m_bNumberVisible; }
  bool NameVisible() const { return m_bNameVisible; }

 protected:
  void OnLoad() override;
  void OnResize() override;

 private:
  void cmdOK_Click();
  void cmdCancel_Click();
  void lvwResult_ColumnClick(ColumnHeader& header);

  // Reads the clerk's field rights on the current item class into the two
  // flags. Rights-free classes ask nothing; an unknown class shows
  // "核算项目类别不存在!" and leaves both flags True; a missing record or
  // key leaves that field visible. A failure while the rights are read
  // (the service cannot be created, a call raises, a value that is no
  // number) shows the failure's description and masks every field whose
  // right had not been read and allowed by then. Never raises.
  void LoadFieldRights();

  // Adds one result row from the current row of `rs`, inside a fill of
  // lvwResult (ListFill); raises, adding nothing, when a shown value cannot
  // be read as text.
  void AddResultRow(const Recordset& rs);

  bool m_bNumberVisible = true;
  bool m_bNameVisible = true;
};

}  // namespace tolvane
