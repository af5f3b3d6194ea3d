// change_set.h
//
// The change set that saveIDs receives, read into plain values and checked
// for what needs no database: each record's mode, its integers, and the
// lengths of its texts. The store checks the rest (items, stored records,
// uniqueness) inside its transaction.
//
// A new barcode record (suite/barcode_record.h) lands in the item class and
// item it names. Changed and deleted records are found by "FID"; when such
// a record names an item ("FItemID" not 0) it must also name its item class,
// and the store refuses it unless that item holds the FID, so a record can
// neither move a barcode to another item nor touch a barcode of an item it
// did not load. "FItemID" 0 (or none) names no item: such a record (the
// browse-all window's) is matched by "FID" alone. New records ignore "FID";
// "NO" is optional.
//
// Values; pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/record_vector.h"
#include "suite/barcode_record.h"

namespace tolvane::services {

enum class ChangeKind { kNew, kChanged, kDeleted };

struct BarcodeChange {
  ChangeKind kind = ChangeKind::kNew;
  int32_t index = 0;      // position in the change set, from 1
  std::string row_no;     // "NO", when the record has one
  int32_t type_id = 0;    // new records; changed and deleted ones that name an item
  int32_t item_id = 0;    // 0: a changed or deleted record that names no item
  std::string barcode;    // new and changed records, as NormalBarcode gives it
  std::optional<std::string> remark;  // new and changed; nullopt: Null
  int64_t fid = 0;        // changed and deleted records

  // "record 2 (row 5)": how descriptions name the record.
  std::string Describe() const;
};

// Reads and checks every record of `changes`, in order. Raises
// kErrChangeRefused, naming the first bad record and the reason: a record
// that is no RecordDict, an unknown mode, an integer that is missing or no
// number (the item class of a changed or deleted record is read only when
// it names an item), an empty barcode, one with a character that no barcode
// may hold (suite/barcode_text.h) or one over kBarcodeMaxChars characters, a
// remark over kRemarkMaxChars, an "FID" that is missing or no stored id for
// a changed or deleted record, or an "FID" that two records name.
std::vector<BarcodeChange> ReadChangeSet(const RecordVector& changes);

// Raises error `number` for `change`: "The change set was not stored:
// record 2 (row 5) <reason>." Every refusal of a change set reads so.
[[noreturn]] void RefuseChange(int32_t number, const BarcodeChange& change,
                               const std::string& reason);

// `description` without the opening that every refusal of a change set
// starts with ("The change set was not stored: ", in whichever of the
// catalogues' languages it was made), for a host whose line says so itself;
// any other description comes back whole.
std::string WithoutRefusalOpening(const std::string& description);

}  // namespace tolvane::services
