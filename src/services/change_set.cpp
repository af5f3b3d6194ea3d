#include "services/change_set.h"

#include <charconv>
#include <set>

#include "platform/error.h"
#include "platform/record_dict.h"
#include "platform/text.h"
#include "services/messages.h"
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
    Refuse(change, ServiceText("has a value under \"{key}\" that is no text", {{"key", key}}));
  }
}

int32_t IntegerOf(const BarcodeChange& change, const RecordDict& record, const char* key) {
  Variant value = record.Value(key);
  if (value.IsEmpty() || value.IsNull()) {
    Refuse(change, ServiceText("has no \"{key}\"", {{"key", key}}));
  }
  try {
    return value.ToLong();
  } catch (const Error&) {
    Refuse(change, ServiceText("has an \"{key}\" that is not a whole number", {{"key", key}}));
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
  if (text.empty()) {
    Refuse(change, ServiceText("has no \"FID\", so there is no stored barcode to change"));
  }
  int64_t fid = 0;
  auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), fid);
  if (ec != std::errc() || stop != text.data() + text.size() || fid <= 0) {
    Refuse(change, ServiceText("has an \"FID\" that is not the id of a stored barcode"));
  }
  return fid;
}

}  // namespace

std::string BarcodeChange::Describe() const {
  if (row_no.empty()) return ServiceText("record {index}", {{"index", std::to_string(index)}});
  return ServiceText("record {index} (row {row})",
                     {{"index", std::to_string(index)}, {"row", Utf8Truncate(row_no, 12)}});
}

namespace {
constexpr const char* kRefusal =
    ServiceTextLater("The change set was not stored: {record} {reason}.");
}  // namespace

void RefuseChange(int32_t number, const BarcodeChange& change, const std::string& reason) {
  Raise(number, "",
        ServiceText(kRefusal, {{"record", change.Describe()}, {"reason", reason}}));
}

std::string WithoutRefusalOpening(const std::string& description) {
  for (const char* language : {"en", "chs", "cht"}) {
    const std::string pattern = Messages(language).Text(kServicesContext, kRefusal);
    const std::string opening = pattern.substr(0, pattern.find("{record}"));
    if (!opening.empty() && description.compare(0, opening.size(), opening) == 0) {
      return description.substr(opening.size());
    }
  }
  return description;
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
      Refuse(change, ServiceText("is not a barcode record"));
    }
    if (!record) Refuse(change, ServiceText("is not a barcode record"));
    change.row_no = std::string(TrimSpaces(TextOf(change, *record, kFieldNO)));
    std::string mode(TrimSpaces(TextOf(change, *record, kFieldMode)));
    if (mode == kBarcodeModeNew) {
      change.kind = ChangeKind::kNew;
    } else if (mode == kBarcodeModeChanged) {
      change.kind = ChangeKind::kChanged;
    } else if (mode == kBarcodeModeDeleted) {
      change.kind = ChangeKind::kDeleted;
    } else {
      Refuse(change, ServiceText("has the mode \"{mode}\"; a change set holds only 0 (new), "
                                 "2 (changed) and 3 (deleted)",
                                 {{"mode", Utf8Truncate(mode, 12)}}));
    }

    if (change.kind == ChangeKind::kNew) {
      change.type_id = IntegerOf(change, *record, kFieldFTypeID);
      change.item_id = IntegerOf(change, *record, kFieldFItemID);
    } else {
      change.item_id = OptionalIntegerOf(change, *record, kFieldFItemID);
      if (change.item_id != 0) change.type_id = IntegerOf(change, *record, kFieldFTypeID);
      change.fid = FidOf(change, *record);
      if (!fids.insert(change.fid).second) {
        Refuse(change, ServiceText("names the stored barcode {fid} that an earlier record of "
                                   "the set names too",
                                   {{"fid", std::to_string(change.fid)}}));
      }
    }

    if (change.kind != ChangeKind::kDeleted) {
      change.barcode = NormalBarcode(TextOf(change, *record, kFieldFBarCode));
      if (change.barcode.empty()) Refuse(change, ServiceText("has an empty barcode"));
      if (std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(change.barcode)) {
        Refuse(change, ServiceText("has a barcode that {flaw}",
                                   {{"flaw", DescribeBarcodeFlaw(*flaw)}}));
      }
      if (Utf8Length(change.barcode) > static_cast<std::size_t>(kBarcodeMaxChars)) {
        Refuse(change, ServiceText("has a barcode longer than {limit} characters",
                                   {{"limit", std::to_string(kBarcodeMaxChars)}}));
      }
      Variant remark = record->Value(kFieldFRemark);
      if (!remark.IsNull()) {
        change.remark = TextOf(change, *record, kFieldFRemark);
        if (!StorableRemark(*change.remark)) {
          Refuse(change, ServiceText("has a remark that holds a NUL character or bytes that are "
                                     "no UTF-8"));
        }
        if (Utf8Length(*change.remark) > static_cast<std::size_t>(kRemarkMaxChars)) {
          Refuse(change, ServiceText("has a remark longer than {limit} characters",
                                     {{"limit", std::to_string(kRemarkMaxChars)}}));
        }
      }
    }
    out.push_back(std::move(change));
  }
  return out;
}

}  // namespace tolvane::services
