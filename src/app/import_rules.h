// import_rules.h
//
// The checks `tolvane import` makes on each line of a CSV file before
// anything is stored: the checks the window makes on what a clerk types.
// Pure functions over what the caller read from the store; the refusal
// reasons are the texts printed after "FILE:LINE: ".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "app/csv.h"

namespace tolvane::app {

struct ImportItem {
  int32_t id = 0;
  bool deleted = false;
  bool checked = false;
};

// What the checks need to know of the item class the file is imported into.
struct ImportFacts {
  int32_t type_id = 0;
  std::unordered_map<std::string, ImportItem> items;  // by item code
  bool repeats_allowed = false;                       // the option of the barcode services
  // A wrong check digit refuses the line instead of warning about it.
  bool check_digits_required = false;
  // Valid GTINs of one normal form are one barcode (the store's option).
  bool gtin_equivalence = false;
};

// What a barcode is compared as for repeats: with GTIN equivalence, a
// valid GTIN as its normal form (services::ComparedBarcode), else as the
// text it is. `earlier` of CheckImportLine is keyed by it.
std::string ImportRepeatKey(const std::string& barcode, const ImportFacts& facts);

// A line that passed: the barcode and remark as they will be stored.
struct ImportLine {
  int line = 0;
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::string barcode;
  std::string remark;
  // Why the line is stored with a warning ("" for none): its barcode has
  // the digits of a GTIN and a wrong check digit.
  std::string warning;
};

struct ImportRefusal {
  int line = 0;
  std::string reason;
};

using ImportVerdict = std::variant<ImportLine, ImportRefusal>;

// The columns of the files, as the header line names them. Export writes
// the item class first when it exports more than one class, so that import
// can take each line's class from the file.
inline constexpr const char* kTypeColumn = "type";
inline constexpr const char* kItemColumns[] = {"item", "barcode", "remark"};

enum class CsvHeader {
  kNone,      // the record is a line of barcodes
  kItem,      // item, barcode[, remark]
  kTypeItem,  // type, item, barcode[, remark]
};

// Whether `record` is a header line (names compared without case and
// spaces around them; the remark column may be left out) and which.
CsvHeader RecognizeCsvHeader(const CsvRecord& record);

// Whether every field of `record` names a column (as above), as a header
// line whose columns stand in another order does.
bool NamesOnlyColumns(const CsvRecord& record);

// A line of a file with a type column: its item class and the rest of its
// fields (item code, barcode, remark), numbered as the line.
struct TypedLine {
  int32_t type_id = 0;
  CsvRecord rest;
};

// Splits off the item class of a line of a file with a type column: three
// or four fields, the first a whole number (spaces around it ignored).
std::variant<TypedLine, ImportRefusal> SplitTypeColumn(const CsvRecord& record);

// Checks one record of the file, first failure wins: two or three fields;
// an item of the class with that code (spaces around it ignored); the item
// neither deleted nor checked; a barcode (as NormalBarcode gives it, so
// full-width forms fold and spaces around it go) that is not empty, holds no
// character that no barcode may hold and fits kBarcodeMaxChars characters; a remark (kept as
// written) that fits kRemarkMaxChars characters; unless repeats are allowed, a barcode not on a line
// accepted before; when check digits are required, a barcode with no wrong
// check digit (else an accepted line carries the warning). `earlier` maps
// the ImportRepeatKey of each line accepted before to its line; the caller
// adds each accepted line to it.
ImportVerdict CheckImportLine(const CsvRecord& record, const ImportFacts& facts,
                              const std::unordered_map<std::string, int>& earlier);

// Why `barcode` (a NormalBarcode) has a wrong check digit: all digits, as
// many as an EAN-8, UPC-A, EAN-13 or GTIN-14 code has, and the last is not
// the check digit of the others. "" for any other barcode.
std::string WrongCheckDigitReason(const std::string& barcode);

// The last check, made once the store was asked which of the accepted
// barcodes the item class holds already: unless repeats are allowed, the
// refusal of a line whose barcode `holders` names ("CODE NAME" of the item
// that holds it, by barcode as stored), or with GTIN equivalence another
// form of its product code. Answers nothing when the line stands.
std::optional<ImportRefusal> CheckHeldBarcode(
    const ImportLine& line, const ImportFacts& facts,
    const std::unordered_map<std::string, std::string>& holders);

// The refusals of a line whose barcode an earlier line of the file holds
// (`earlier`, the first such line; `same`: as the same text, not as another
// form of its product code), or the store already holds as `held` for the
// item `holder` ("CODE NAME"): the texts CheckImportLine and
// CheckHeldBarcode give.
ImportRefusal RefuseRepeatedLine(int line, const std::string& barcode, int earlier, bool same);
ImportRefusal RefuseHeldBarcode(int line, const std::string& barcode, const std::string& held,
                                const std::string& holder);

}  // namespace tolvane::app
