// Cell editing and barcode validation of frmBarCode: the grid's EditNotify,
// CellChange and KeyPress handlers, the checks of a typed barcode's
// characters and check digit, and its uniqueness check.
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "barcode_window/frm_bar_code.h"
#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "platform/ui_host.h"
#include "platform/variant.h"
#include "suite/barcode_text.h"
#include "suite/box_title.h"
#include "suite/call_context.h"
#include "suite/gtin.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "ui_support/mdl_language.h"
#include "ui_support/show_error_box.h"

namespace tolvane {
namespace {

constexpr int16_t kKeyAsciiOpenParen = 40;

// Keys of m_dictOldRow.
constexpr const char* kOldBarCode = "FBarCode";
constexpr const char* kOldRemark = "FRemark";

std::string Trimmed(const std::string& text) { return std::string(TrimSpaces(text)); }

// A field of the search answer as message text; a Null adds nothing.
std::string FieldText(const Recordset& rs, const char* name) {
  Variant value = rs.Field(name);
  if (value.IsNull()) return {};
  return value.ToText();
}

// A field the search answer need not carry; nullopt where it has none.
std::optional<std::string> OptionalFieldText(const Recordset& rs, const char* name) {
  try {
    return FieldText(rs, name);
  } catch (const Error& error) {
    if (error.Number() != kErrFieldNotFound) throw;
    return std::nullopt;
  }
}

// What the barcode info service knows about a barcode: nothing, or the
// code and name of the item that holds it, and the stored record's FID
// where the service names it.
struct StoredOwner {
  std::string number;
  std::string name;
  std::optional<std::string> fid;
};

// The exact-match filter of the uniqueness check, the same shape as the
// search dialog's: the barcode stands in it as a quoted literal with every
// apostrophe doubled, so no typed text changes the clause.
std::string BarCodeRepeatFilter(int32_t type_id, const std::string& barcode) {
  return "where FTypeID=" + std::to_string(type_id) + " and FBarCode='" +
         ReplaceAll(barcode, "'", "''") + "' ";
}

}  // namespace

bool frmBarCode::RowStateIs(int32_t row, int32_t state) {
  std::optional<double> value = ParseNumber(Tav.Cell(row, colState).Text());
  return value && *value == state;
}

void frmBarCode::RemoveApostrophes(int32_t row, int32_t col) {
  GridCell cell = Tav.Cell(row, col);
  const std::string text = cell.Text();
  if (text.find('\'') != std::string::npos) cell.SetText(ReplaceAll(text, "'", ""));
}

void frmBarCode::FoldBarCode(int32_t row) {
  GridCell cell = Tav.Cell(row, colBarCode);
  const std::string text = cell.Text();
  std::string folded = FoldBarcodeText(text);
  if (folded != text) cell.SetText(folded);
}

std::string frmBarCode::CheckDigitHint(const std::string& barcode) {
  const GtinCheck check = CheckGtin(barcode);
  if (check.kind == GtinKind::kNone || check.valid) return {};
  std::string hint = TranslateText("此{kind}条码的校验位应为{expected}，而不是{found}。");
  hint = ReplaceAll(hint, "{kind}", GtinKindName(check.kind));
  hint = ReplaceAll(hint, "{expected}", std::string(1, check.expected));
  return ReplaceAll(hint, "{found}", std::string(1, barcode.back()));
}

void frmBarCode::MarkCheckDigit(int32_t row) {
  GridCell cell = Tav.Cell(row, colBarCode);
  cell.SetHint(CheckDigitHintOf(cell.Text()));
}

std::string frmBarCode::CheckDigitHintOf(std::string_view text) {
  // A window may load tens of thousands of rows, so the usual cases are
  // the cheap ones. A GTIN of digits alone is normal as it is.
  if (const GtinCheck check = CheckGtin(text); check.kind != GtinKind::kNone) {
    return check.valid ? std::string() : CheckDigitHint(std::string(text));
  }
  // Other text with nothing to fold (no full-width form starts with
  // another byte) is normal once the spaces around it are gone.
  for (char c : text) {
    if (c == '\xEF' || c == '\xE3') return CheckDigitHint(NormalBarcode(text));
  }
  const std::string_view plain = TrimSpaces(text);
  const GtinCheck check = CheckGtin(plain);
  if (check.kind == GtinKind::kNone || check.valid) return {};
  return CheckDigitHint(std::string(plain));
}

bool frmBarCode::RejectUnstorableBarCode(int32_t row) {
  std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(NormalBarcode(Tav.Cell(row, colBarCode).Text()));
  if (!flaw) return false;
  RejectBarCode(row, UnstorableBarCodeMessage(Tav.Cell(row, colNo).Text(), *flaw));
  return true;
}

bool frmBarCode::RejectWrongCheckDigit(int32_t row) {
  if (!m_bCheckDigitsRequired) return false;
  // Judged as it will be stored: the apostrophes go from the cell after
  // this check (RemoveApostrophes), and 690123456789'1 is 6901234567891.
  const std::string barcode = ReplaceAll(NormalBarcode(Tav.Cell(row, colBarCode).Text()), "'", "");
  if (barcode == m_sOldBarCode) return false;
  const std::string hint = CheckDigitHint(barcode);
  if (hint.empty()) return false;
  RejectBarCode(row, hint);
  return true;
}

std::string frmBarCode::UnstorableBarCodeMessage(const std::string& number,
                                                 const BarcodeFlaw& flaw) {
  std::string message = RowLabel(number) +
                        TranslateText("条码含有不可见字符或控制字符,不能存储,请修改。");
  if (flaw.kind != BarcodeFlaw::Kind::kNotUtf8) {
    char code[16];
    std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(flaw.code_point));
    message += code;
  }
  return message;
}

void frmBarCode::Tav_EditNotify(int32_t Action, int32_t Row, int32_t Col, int32_t Reserved) {
  (void)Reserved;
  if (Action == kEditBegin) m_sOldBarCode = NormalBarcode(Tav.Cell(Row, colBarCode).Text());

  if (Row == Tav.Rows().Count() && !m_bRepeatFound && !m_bLocked) AppendEntryRow(true);

  // The cell shows what will be stored: full-width forms become ASCII.
  if (Action == kEditEnd && Col == colBarCode) FoldBarCode(Row);

  if (RowStateIs(Row, rsStored)) {
    if (Action == kEditBegin) {
      m_dictOldRow->SetValue(kOldBarCode, Tav.Cell(Row, colBarCode).Text());
      m_dictOldRow->SetValue(kOldRemark, Tav.Cell(Row, colRemark).Text());
    } else if (Action == kEditEnd) {
      GridCell state = Tav.Cell(Row, colState);
      if (NormalBarcode(Tav.Cell(Row, colBarCode).Text()) !=
          NormalBarcode(m_dictOldRow->Value(kOldBarCode).ToText())) {
        state.SetText(rsChanged);
      }
      if (Trimmed(Tav.Cell(Row, colRemark).Text()) !=
          Trimmed(m_dictOldRow->Value(kOldRemark).ToText())) {
        state.SetText(rsChanged);
      }
    }
  }

  if (Action == kEditEnd && !m_bCancel && Col == colBarCode && !RejectUnstorableBarCode(Row) &&
      !RejectWrongCheckDigit(Row)) {
    CheckBarCodeRepeat(Row);
  }

  RemoveApostrophes(Row, Col);
  // After every rule above had its say: a refused barcode was erased, so
  // its hint goes with it.
  if (Action == kEditEnd && Col == colBarCode) MarkCheckDigit(Row);
}

void frmBarCode::Tav_CellChange(int32_t Reserved1, int32_t Row, int32_t Col, int32_t Reserved2) {
  (void)Reserved1;
  (void)Reserved2;
  RemoveApostrophes(Row, Col);
}

void frmBarCode::Tav_KeyPress(int16_t& KeyAscii) {
  if (KeyAscii == kKeyAsciiOpenParen) KeyAscii = 0;
}

void frmBarCode::RejectBarCode(int32_t row, const std::string& message) {
  Tav.Cell(row, colBarCode).SetText("");
  m_bRepeatFound = true;
  Tav.SetFocus();
  MsgBox(message, kMbOkOnly | kMbInformation, TranslateText(kBoxTitle));
  m_bAllowOK = false;
  Tav.Editor().BeginEdit(row, colBarCode);
}

void frmBarCode::CheckBarCodeRepeat(int32_t Row) {
  const std::string barcode = NormalBarcode(Tav.Cell(Row, colBarCode).Text());
  if (barcode.empty()) return;
  // Every barcode checked here clears the flag of a refusal before it, and
  // only a refusal (RejectBarCode) sets it again: also where no other row
  // is there to clear it, else Enter would open no row after an accepted
  // barcode, and each later scan would type over the one before.
  m_bRepeatFound = false;
  if (m_bAllowRepeat) return;

  // The service part runs under its own handler: a service that cannot be
  // created, fails or answers nothing is shown to the clerk, and the typed
  // barcode stays in its cell (the update service checks it again on save).
  std::optional<StoredOwner> owner;
  // In the browse view, the item class of the row's own item: a barcode is
  // unique within its class only, and the view shows the rows of many (a
  // row with no stored id keeps the call context's).
  std::optional<int32_t> row_type;
  {
    std::shared_ptr<IBarcodeInfo> info;
    std::shared_ptr<Recordset> rs;
    try {
      if (m_bSelAll) {
        const auto items = StoredItemsOfRows({Row});
        if (auto item = items.find(Row); item != items.end()) row_type = item->second.first;
      }
      info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
      std::string filter = BarCodeRepeatFilter(row_type.value_or(g_lTypeID), barcode);
      rs = info->SeachBarCode(GetPropsString(), filter);
      if (!rs) {
        RaiseInternal(kErrObjectVariableNotSet, std::string("SeachBarCode of ") +
                                                    kProgIdBarCodeInfo + " answered no recordset");
      }
      if (!rs->Eof()) {
        owner = StoredOwner{FieldText(*rs, "FNumber"), FieldText(*rs, "FName"),
                            OptionalFieldText(*rs, "FID")};
      }
    } catch (const Error& error) {
      rs.reset();
      info.reset();
      ShowErrorBox(error);
      return;
    }
  }

  const std::string repeated =
      TranslateText("条码:") + barcode + TranslateText("已存在，不可重复。");
  if (owner) {
    // The row's own stored record is no repeat of itself: a refusal opens
    // the editor anew and so forgets what the row held, and the clerk could
    // never type a stored row's barcode back after one.
    const bool own_record =
        owner->fid && !owner->fid->empty() &&
        (RowStateIs(Row, rsStored) || RowStateIs(Row, rsChanged)) &&
        *owner->fid == TrimSpaces(Tav.Cell(Row, colFID).Text());
    if (barcode == m_sOldBarCode || own_record) return;
    RejectBarCode(Row, repeated + "\r\n\r\n" + TranslateText("代码") + ":" + owner->number +
                           "\r\n" + TranslateText("名称") + ":" + owner->name);
    return;
  }

  // No other row holds it: both scans would visit their rows and find
  // nothing, and the barcode is accepted. (The count covers every row,
  // header and entry row too, and the row's own text when it reads as the
  // barcode; a count that finds more runs the scans.)
  const bool own = TrimSpaces(Tav.Cell(Row, colBarCode).Text()) == barcode;
  if (Tav.CountTrimmed(colBarCode, barcode) - (own ? 1 : 0) == 0) return;

  // A stored row of another item class (the browse view) may hold the same
  // code; a row whose class is not known counts as the row's own.
  std::map<int32_t, std::pair<int32_t, int32_t>> item_of_row;
  if (row_type) {
    std::vector<int32_t> holding;
    for (int32_t r = 2; r < Tav.Rows().Count(); ++r) {
      if (r != Row && TrimSpaces(Tav.Cell(r, colBarCode).Text()) == barcode) holding.push_back(r);
    }
    try {
      item_of_row = StoredItemsOfRows(holding);
    } catch (const Error& error) {
      // As a failed search: shown, and the typed barcode stays (the update
      // service checks it again on save).
      ShowErrorBox(error);
      return;
    }
  }
  auto same_class = [&](int32_t r) {
    auto item = item_of_row.find(r);
    return item == item_of_row.end() || item->second.first == *row_type;
  };

  // Both scans run, so a barcode found above and below the row is reported
  // twice; rows added or removed by a handler meanwhile are not revisited.
  auto scan = [&](int32_t first, int32_t last) {
    for (int32_t r = first; r <= last && r < Tav.Rows().Count(); ++r) {
      if (TrimSpaces(Tav.Cell(r, colBarCode).Text()) == barcode && same_class(r)) {
        RejectBarCode(Row, repeated);
        return;
      }
      m_bRepeatFound = false;
    }
  };
  scan(2, Row - 1);
  scan(Row + 1, Tav.Rows().Count() - 1);
}

}  // namespace tolvane
