// change_rules.h
//
// The rules every BarcodeStore applies to a change set and to a bulk
// import, written once over a few small questions that a store answers
// (ChangeLookup). A store's ApplyChanges opens its write transaction, runs
// CheckChangeSet over its ChangeLookup, writes the records and commits; its
// ImportBarcodes uses the row checks and refusals at the end of this file.
// The refusal texts are made here and nowhere else.
//
// Pure functions over the lookup they are given; not thread-safe beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/barcode_store.h"
#include "services/change_set.h"
#include "services/store_options.h"

namespace tolvane::services {

// A stored barcode row, as the change rules need it.
struct StoredBarcode {
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::string barcode;
};

// A stored row that holds one of the barcodes asked about.
struct BarcodeHolder {
  std::string barcode;
  int64_t fid = 0;
};

// The code (FNumber) and name (FName) of an item.
struct ItemLabel {
  std::string number;
  std::string name;
};

// What the change rules ask a store while it applies a change set. Every
// answer is read inside the store's write transaction, and the store must
// keep it true until that transaction commits: from the first question on,
// no other connection, thread or process may add, change or delete a
// barcode (or an item the set names) until the set is written or refused.
// The SQLite store gets this from BEGIN IMMEDIATE, which takes the file's
// write lock before the first read; a server database needs a lock of the
// same reach (a table lock or a lock that every barcode writer takes), as
// row locks do not stop another writer from inserting the same barcode.
//
// Errors: a method raises only the store's own errors (kErrStoreBusy,
// kErrStoreFailed); "not found" is an answer, never an error.
class ChangeLookup {
 public:
  virtual ~ChangeLookup() = default;
  ChangeLookup(const ChangeLookup&) = delete;
  ChangeLookup& operator=(const ChangeLookup&) = delete;

  // The system options (the same answer as BarcodeStore::Options).
  virtual StoreOptions Options() = 0;
  // True when one barcode may be stored more than once in an item class.
  bool RepeatsAllowed() { return Options().repeats_allowed; }
  // True when a wrong check digit of a new or changed barcode is refused.
  bool CheckDigitsRequired() { return Options().check_digits_required; }
  // True when equivalent GTINs are one product code.
  bool GtinEquivalence() { return Options().gtin_equivalence; }

  // The code and name of item `item_id` of item class `type_id`, or nullopt
  // when the class holds no such item. Deleted or checked items count.
  virtual std::optional<ItemLabel> FindItem(int32_t type_id, int32_t item_id) = 0;

  // The stored barcode row whose FID is `fid`, or nullopt when there is none.
  virtual std::optional<StoredBarcode> FindStoredBarcode(int64_t fid) = 0;

  // Every stored row of item class `type_id` whose FBarCode equals one of
  // `barcodes` exactly (byte for byte: no case folding, no trimming), once
  // each, in any order. `barcodes` holds no duplicates and is never empty.
  virtual std::vector<BarcodeHolder> BarcodeHolders(int32_t type_id,
                                                    const std::vector<std::string>& barcodes) = 0;

  // The rights on the fields of item class `type_id` of the user who saves
  // the set (BarcodeStore::UserFieldRights; a server store: its login), or
  // nullopt when none are set: a refusal shows only what that user may see
  // of the item it names. A lookup that knows no user answers nullopt.
  virtual std::optional<FieldRights> SaverFieldRights(int32_t /*type_id*/) {
    return std::nullopt;
  }

 protected:
  ChangeLookup() = default;
};

// A record of a change set with what the store holds for it.
struct ResolvedChange {
  const BarcodeChange* change = nullptr;  // borrowed from the set
  int32_t type_id = 0;  // the item class the record lands in (stored one when changed)
  int32_t item_id = 0;  // the item that holds it afterwards
  // changed and deleted: the barcode stored now (nullopt: a deleted record
  // whose row is gone already)
  std::optional<std::string> stored_barcode;
};

// Finds, in order, what every record of `changes` refers to: the item of a
// new record, the stored row of a changed or deleted one (which then lands
// in the stored row's item class, whatever the record names). A deleted
// record whose FID no longer exists is done already (another session
// deleted the row): it is not refused, and resolves to no stored row
// (stored_barcode nullopt) in the item class and item it names. Raises
// kErrChangeRefused for the first record whose item does not exist in its
// item class ("names item 99, which does not exist in item class 4"), a
// changed record whose FID no longer exists (telling the clerk to delete
// the row or open the window again), or a record that names an item
// (item_id not 0) other than the item and item class that hold its FID.
// Answers one entry per record, pointing into `changes`.
std::vector<ResolvedChange> ResolveChanges(ChangeLookup& lookup,
                                           const std::vector<BarcodeChange>& changes);

// Checks, for a store whose repeats are off, that no item class would hold
// a barcode twice once `resolved` is written: it counts the stored rows that
// the set leaves in place (deleted rows and rows changed to another barcode
// no longer hold theirs) and the records placed before in the set. A record
// whose barcode stays as stored (a remark-only change) is not checked
// itself, but still holds its barcode against the others. Raises
// kErrDuplicateBarcode for the first record that would repeat a barcode,
// naming the barcode and the code and name of the item that holds it (an
// earlier record of the set, or else the remaining stored row with the
// lowest FID); a code or name that the saving user may not see
// (SaverFieldRights, item_field_masks.h) is kMaskedFieldText, and both are
// when the rights cannot be read. Asks `lookup` for holders once per item
// class.
// With `equivalence` on, valid GTINs of one normal form count as one
// barcode (ComparedBarcode below), and the refusal names the form held.
void CheckUniqueness(ChangeLookup& lookup, const std::vector<ResolvedChange>& resolved,
                     bool equivalence = false);

// Raises kErrChangeRefused for the first new or changed record whose
// barcode is a GTIN with a wrong check digit, naming the digit due; a
// record whose barcode stays as stored is not checked.
void CheckCheckDigits(const std::vector<ResolvedChange>& resolved);

// The whole check of a change set read by ReadChangeSet: ResolveChanges,
// then, when the store requires check digits, CheckCheckDigits, and unless
// it allows repeats, CheckUniqueness (with its GTIN equivalence). Raises as
// they do and changes nothing; the caller writes the records when it
// returns (a deleted record whose row is gone already writes nothing: no
// deletion and no audit entry).
void CheckChangeSet(ChangeLookup& lookup, const std::vector<BarcodeChange>& changes);

// --- Bulk import (BarcodeStore::ImportBarcodes) ----------------------------
//
// A store imports under the same write lock as ApplyChanges, so that its
// own repeat check (in whatever form suits a bulk load) holds against other
// writers, and refuses with these texts.

// Checks row `number` (from 1) for what needs no database and answers its
// barcode as NormalBarcode (suite/barcode_text.h) gives it, which is what
// the store writes and checks for repeats. Raises kErrChangeRefused for an
// empty barcode, one with a character that no barcode may hold, one over
// kBarcodeMaxChars or a remark over kRemarkMaxChars characters.
std::string ImportRowBarcode(std::size_t number, const BarcodeRow& row);

// Refuse the import: row `number` names an item that does not exist in its
// item class, or `barcode` would be held twice in item class `type_id`
// while repeats are off. kErrChangeRefused.
[[noreturn]] void RefuseImportUnknownItem(std::size_t number, const BarcodeRow& row);
[[noreturn]] void RefuseImportRepeat(int64_t type_id, std::string_view barcode);
// Refuse the import: `barcode` and `other` are one product code (GTIN
// equivalence), which item class `type_id` would then hold twice.
[[noreturn]] void RefuseImportEquivalentRepeat(int64_t type_id, std::string_view barcode,
                                               std::string_view other);

// Refuses row `number` when `barcode` is a GTIN (8, 12, 13 or 14 digits)
// whose check digit is wrong, for a store that requires check digits
// (kErrChangeRefused, naming the row, the barcode and the digit due).
void CheckImportCheckDigit(std::size_t number, std::string_view barcode);

// --- GTIN equivalence ------------------------------------------------------

// What `barcode` is compared as for uniqueness and lookup: with
// `equivalence` on, a valid GTIN compares as its normal form
// (GtinNormalForm, suite/gtin.h: fourteen digits); anything else, and
// everything with `equivalence` off, as the text it is.
std::string ComparedBarcode(std::string_view barcode, bool equivalence);

// The texts that a store may hold for the product code of `barcode`: with
// `equivalence` on and a valid GTIN, every form of its normal form that
// drops only leading zeros (GTIN-14, EAN-13, UPC-A, EAN-8, in that order,
// as far as the zeros go), which holds `barcode` itself; otherwise
// `barcode` alone.
std::vector<std::string> EquivalentBarcodes(std::string_view barcode, bool equivalence);

// --- System options (BarcodeStore::SetOption) -------------------------------

// An item class and a text its rows hold more than once.
struct RepeatGroup {
  int32_t type_id = 0;
  std::string text;
};

// A stored row with its item (nullopt when the item is gone).
struct HeldBarcode {
  int64_t fid = 0;
  int32_t item_id = 0;
  std::string barcode;
  std::optional<ItemLabel> item;
};

// What the option rules ask a store, inside the write transaction that
// sets the option (and that keeps every writer of barcodes waiting).
class RepeatLookup {
 public:
  virtual ~RepeatLookup() = default;
  RepeatLookup(const RepeatLookup&) = delete;
  RepeatLookup& operator=(const RepeatLookup&) = delete;

  // Every (item class, barcode) that more than one row holds, by item
  // class and barcode: GROUP BY type, barcode HAVING count(*) > 1.
  virtual std::vector<RepeatGroup> RepeatedBarcodes() = 0;
  // Every (item class, digits) such that more than one row of the class
  // holds a barcode of 8, 12, 13 or 14 ASCII digits that reads as those
  // digits once its leading zeros are dropped (the digits may be empty);
  // by item class and digits. Check digits are not looked at.
  virtual std::vector<RepeatGroup> RepeatedDigitCodes() = 0;
  // The rows of item class `type_id` that hold one of `barcodes` exactly,
  // by FID, with their items. `barcodes` is never empty.
  virtual std::vector<HeldBarcode> HeldBarcodes(int32_t type_id,
                                                const std::vector<std::string>& barcodes) = 0;

 protected:
  RepeatLookup() = default;
};

// A barcode, or with GTIN equivalence a product code, that an item class
// holds more than once.
struct StoredRepeat {
  int32_t type_id = 0;
  std::string barcode;              // the barcode, or the product code's normal form
  bool product_code = false;        // held under equivalent forms
  std::vector<std::string> texts;   // the texts to ask HeldBarcodes for
};

// Every repeat the store holds, by item class and barcode: the repeated
// barcodes, and with `equivalence` on the valid GTINs held more than once
// under one normal form (which then stand for the exact repeats of their
// texts).
std::vector<StoredRepeat> FindStoredRepeats(RepeatLookup& lookup, bool equivalence);

// How many repeats a refusal lists; the rest it counts.
inline constexpr std::size_t kListedRepeats = 10;

// Checks that the store may take `option` set to `on` while its options
// are `now`: repeats may be switched off, and GTIN equivalence on while
// repeats are off, only when no item class then holds a barcode (or a
// product code) twice. Raises kErrOptionRefused, listing the repeats (item
// class, barcode, the items that hold it; the first kListedRepeats, then
// how many more), when it may not. Changes nothing.
void CheckOptionChange(RepeatLookup& lookup, const StoreOptions& now, StoreOption option, bool on);

}  // namespace tolvane::services
