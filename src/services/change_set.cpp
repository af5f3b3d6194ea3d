#include "services/change_set.h"

#include <charconv>
#include <set>

#include "platform/error.h"
#include "platform/record_dict.h"
#include "platform/text.h"
#include "services/store_errors.h"
#include "suite/barcode_text.h"

namespace tolvane::services {
namespace {

[[noreturn]] void Refuse(const BarcodeChange& change, const std::string& reason) {
  RefuseChange(kErrChangeRefused, change, reason);
}

std::string TextOf(const BarcodeChange& change, const RecordDict& record, const char* key) {
  Variant value = record.Value(key);
  if (value.IsEmpty() || value.IsNull()) return {};
  try {
    return value.ToText();
  } catch (const Error&) {
    Refuse(change, std::string("has a value under \"") + key + "\" that is no text");
  }
}

int32_t IntegerOf(const BarcodeChange& change, const RecordDict& record, const char* key) {
  Variant value = record.Value(key);
  if (value.IsEmpty() || value.IsNull()) {
    Refuse(change, std::string("has no \"") + key + "\"");
  }
  try {
    return value.ToLong();
  } catch (const Error&) {
    Refuse(change, std::string("has an \"") + key + "\" that is not a whole number");
  }
}

// An item class or item that a changed or deleted record may leave out: a
// missing or empty value reads as 0, which names no item.
int32_t OptionalIntegerOf(const BarcodeChange& change, const RecordDict& record, const char* key) {
  Variant value = record.Value(key);
  if (value.IsEmpty() || value.IsNull()) return 0;
  if (value.Type() == VarType::kString && TrimSpaces(value.ToText()).empty()) return 0;
  return IntegerOf(change, record, key);
}

int64_t FidOf(const BarcodeChange& change, const RecordDict& record) {
  std::string text(TrimSpaces(TextOf(change, record, kFieldFID)));
  if (text.empty()) Refuse(change, "has no \"FID\", so there is no stored barcode to change");
  int64_t fid = 0;
  auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), fid);
  if (ec != std::errc() || stop != text.data() + text.size() || fid <= 0) {
    Refuse(change, "has an \"FID\" that is not the id of a stored barcode");
  }
  return fid;
}

}  // namespace

std::string BarcodeChange::Describe() const {
  std::string out = "record " + std::to_string(index);
  if (!row_no.empty()) out += " (row " + Utf8Truncate(row_no, 12) + ")";
  return out;
}

void RefuseChange(int32_t number, const BarcodeChange& change, const std::string& reason) {
  Raise(number, "", "The change set was not stored: " + change.Describe() + " " + reason + ".");
}

std::vector<BarcodeChange> ReadChangeSet(const RecordVector& changes) {
  std::vector<BarcodeChange> out;
  std::set<int64_t> fids;
  out.reserve(static_cast<std::size_t>(changes.UBound()));
  for (int32_t i = changes.LBound(); i <= changes.UBound(); ++i) {
    BarcodeChange change;
    change.index = i;
    std::shared_ptr<RecordDict> record;
    try {
      record = changes.Record(i);
    } catch (const Error&) {
      Refuse(change, "is not a barcode record");
    }
    if (!record) Refuse(change, "is not a barcode record");
    change.row_no = std::string(TrimSpaces(TextOf(change, *record, kFieldNO)));
    std::string mode(TrimSpaces(TextOf(change, *record, kFieldMode)));
    if (mode == kBarcodeModeNew) {
      change.kind = ChangeKind::kNew;
    } else if (mode == kBarcodeModeChanged) {
      change.kind = ChangeKind::kChanged;
    } else if (mode == kBarcodeModeDeleted) {
      change.kind = ChangeKind::kDeleted;
    } else {
      Refuse(change, "has the mode \"" + Utf8Truncate(mode, 12) +
                         "\"; a change set holds only 0 (new), 2 (changed) and 3 (deleted)");
    }

    if (change.kind == ChangeKind::kNew) {
      change.type_id = IntegerOf(change, *record, kFieldFTypeID);
      change.item_id = IntegerOf(change, *record, kFieldFItemID);
    } else {
      change.item_id = OptionalIntegerOf(change, *record, kFieldFItemID);
      if (change.item_id != 0) change.type_id = IntegerOf(change, *record, kFieldFTypeID);
      change.fid = FidOf(change, *record);
      if (!fids.insert(change.fid).second) {
        Refuse(change, "names the stored barcode " + std::to_string(change.fid) +
                           " that an earlier record of the set names too");
      }
    }

    if (change.kind != ChangeKind::kDeleted) {
      change.barcode = NormalBarcode(TextOf(change, *record, kFieldFBarCode));
      if (change.barcode.empty()) Refuse(change, "has an empty barcode");
      if (std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(change.barcode)) {
        Refuse(change, "has a barcode that " + DescribeBarcodeFlaw(*flaw));
      }
      if (Utf8Length(change.barcode) > static_cast<std::size_t>(kBarcodeMaxChars)) {
        Refuse(change, "has a barcode longer than " + std::to_string(kBarcodeMaxChars) +
                           " characters");
      }
      Variant remark = record->Value(kFieldFRemark);
      if (!remark.IsNull()) {
        change.remark = TextOf(change, *record, kFieldFRemark);
        if (Utf8Length(*change.remark) > static_cast<std::size_t>(kRemarkMaxChars)) {
          Refuse(change, "has a remark longer than " + std::to_string(kRemarkMaxChars) +
                             " characters");
        }
      }
    }
    out.push_back(std::move(change));
  }
  return out;
}

}  // namespace tolvane::services
