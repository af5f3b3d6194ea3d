/*
 * Decides for one CSV record at a time whether it can become a barcode row, and words the reason
 * when it cannot. A record with an item class column first goes through SplitTypeColumn, which
 * leaves the fields CheckImportLine expects; an accepted line can then be tested by
 * CheckHeldBarcode against barcodes already stored. The functions keep no state: the maps of
 * earlier lines and of holders are passed in, and filling them is the caller's part.
 */
#include "app/import_rules.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/program_text.h"
#include "platform/text.h"
#include "services/change_rules.h"
#include "services/messages.h"
#include "suite/barcode_record.h"
#include "suite/barcode_text.h"
#include "suite/gtin.h"

namespace tolvane::app {

// The first failed check returns, so a line gets a single reason. An accepted line is not added to
// the map of earlier lines here; the caller must enter it under its ImportRepeatKey, or later
// repeats go unnoticed.
ImportVerdict CheckImportLine(const CsvRecord& record, const ImportFacts& facts,
                              const std::unordered_map<std::string, int>& earlier) {
  auto refuse = [&record](std::string reason) {
    return ImportRefusal{record.line, std::move(reason)};
  };
  const std::size_t fields = record.fields.size();
  if (fields < 2 || fields > 3) {
    return refuse(TrN("expected item code, barcode and remark, found {count} field",
                      "expected item code, barcode and remark, found {count} fields", fields,
                      {{"count", std::to_string(fields)}}));
  }
  std::string code(TrimSpaces(record.fields[0]));
  auto item = facts.items.find(code);
  if (item == facts.items.end()) {
    return refuse(Tr("item class {type} has no item with the code '{code}'",
                     {{"type", std::to_string(facts.type_id)}, {"code", code}}));
  }
  // An item that is both deleted and checked is reported as deleted.
  if (item->second.deleted || item->second.checked) {
    return refuse(item->second.deleted
                      ? Tr("the item {code} is deleted; its barcodes cannot be changed",
                           {{"code", code}})
                      : Tr("the item {code} is checked; its barcodes cannot be changed",
                           {{"code", code}}));
  }
  // Normalized first, so that the tests for emptiness, flaws, length and repeats see the same text
  // that the ImportLine will carry. The remark is kept as written, and a line with two fields gets
  // an empty one.
  std::string barcode = NormalBarcode(record.fields[1]);
  std::string remark = fields > 2 ? record.fields[2] : "";
  if (barcode.empty()) return refuse(Tr("the barcode is empty"));
  if (std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(barcode)) {
    return refuse(Tr("the barcode {flaw}", {{"flaw", services::DescribeBarcodeFlaw(*flaw)}}));
  }
  // The limits count characters, not bytes: 物 takes three bytes in UTF-8 but counts once.
  if (Utf8Length(barcode) > kBarcodeMaxChars) {
    return refuse(Tr("the barcode is longer than {limit} characters",
                     {{"limit", std::to_string(kBarcodeMaxChars)}}));
  }
  if (Utf8Length(remark) > kRemarkMaxChars) {
    return refuse(Tr("the remark is longer than {limit} characters",
                     {{"limit", std::to_string(kRemarkMaxChars)}}));
  }
  // The file is UTF-8 already, so what no store holds is a NUL; stored, a
  // window could not save the row again, the character being invisible.
  if (!StorableRemark(remark)) return refuse(Tr("the remark holds a NUL character"));
  if (!facts.repeats_allowed) {
    // Lines are compared by key, not by raw text, so forms that the equivalence rule treats as one
    // code collide. A key that differs from the barcode selects the wording that also allows for
    // another form.
    const std::string key = ImportRepeatKey(barcode, facts);
    auto before = earlier.find(key);
    if (before != earlier.end()) {
      return RefuseRepeatedLine(record.line, barcode, before->second, key == barcode);
    }
  }
  std::string check_digit = WrongCheckDigitReason(barcode);
  // A wrong check digit refuses the line only when the facts demand valid ones; otherwise the
  // reason travels along in the accepted line.
  if (!check_digit.empty() && facts.check_digits_required) return refuse(std::move(check_digit));
  return ImportLine{record.line,        facts.type_id,     item->second.id,
                    std::move(barcode), std::move(remark), std::move(check_digit)};
}

std::string ImportRepeatKey(const std::string& barcode, const ImportFacts& facts) {
  return services::ComparedBarcode(barcode, facts.gtin_equivalence);
}

std::string WrongCheckDigitReason(const std::string& barcode) {
  const GtinCheck check = CheckGtin(barcode);
  // Empty both for a code that is no GTIN and for a valid one. For 6901234567890 the reason would
  // name 2 as expected and 0 as found.
  if (check.kind == GtinKind::kNone || check.valid) return {};
  return Tr("the check digit of this {kind} code should be {expected}, not {found}",
            {{"kind", GtinKindName(check.kind)},
             {"expected", std::string(1, check.expected)},
             {"found", std::string(1, barcode.back())}});
}

CsvHeader RecognizeCsvHeader(const CsvRecord& record) {
  const std::vector<std::string>& fields = record.fields;
  auto names = [&fields](std::size_t from, const char* name) {
    return from < fields.size() && ToLowerAscii(TrimSpaces(fields[from])) == name;
  };
  const bool typed = names(0, kTypeColumn);
  const std::size_t first = typed ? 1 : 0;
  // The subtraction cannot wrap, because typed is true only when field 0 exists. An empty record
  // gives 0 and is no header.
  const std::size_t count = fields.size() - first;
  if (count < 2 || count > 3) return CsvHeader::kNone;
  for (std::size_t i = 0; i < count; ++i) {
    if (!names(first + i, kItemColumns[i])) return CsvHeader::kNone;
  }
  return typed ? CsvHeader::kTypeItem : CsvHeader::kItem;
}

// Looser than RecognizeCsvHeader: the order, number and repetition of columns do not matter, so a
// heading line with swapped columns, which that function rejects, can still be told from data.
bool NamesOnlyColumns(const CsvRecord& record) {
  if (record.fields.empty()) return false;
  for (const std::string& field : record.fields) {
    const std::string name = ToLowerAscii(TrimSpaces(field));
    if (name != kTypeColumn && std::find(std::begin(kItemColumns), std::end(kItemColumns), name) ==
                                   std::end(kItemColumns)) {
      return false;
    }
  }
  return true;
}

std::variant<TypedLine, ImportRefusal> SplitTypeColumn(const CsvRecord& record) {
  const std::size_t fields = record.fields.size();
  if (fields < 3 || fields > 4) {
    return ImportRefusal{
        record.line, TrN("expected item class, item code, barcode and remark, found {count} field",
                         "expected item class, item code, barcode and remark, found {count} fields",
                         fields, {{"count", std::to_string(fields)}})};
  }
  const std::string text(TrimSpaces(record.fields[0]));
  int32_t type_id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), type_id);
  // Parsing stops at the first character that does not fit, so the end must be reached as well: 4x
  // and 4.0 are refused, as are +4 and values beyond int32_t, while -4 passes.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return ImportRefusal{record.line,
                         Tr("the item class '{text}' is not a whole number", {{"text", text}})};
  }
  TypedLine typed;
  typed.type_id = type_id;
  // The line number is carried over so that later refusals still point into the file. Three or
  // four fields become the two or three that CheckImportLine accepts.
  typed.rest.line = record.line;
  typed.rest.fields.assign(record.fields.begin() + 1, record.fields.end());
  return typed;
}

std::optional<ImportRefusal> CheckHeldBarcode(
    const ImportLine& line, const ImportFacts& facts,
    const std::unordered_map<std::string, std::string>& holders) {
  if (facts.repeats_allowed) return std::nullopt;
  // The map is searched for each equivalent form in turn, because the code may be stored in a form
  // other than the imported one. The first hit ends the search.
  for (const std::string& form :
       services::EquivalentBarcodes(line.barcode, facts.gtin_equivalence)) {
    auto holder = holders.find(form);
    if (holder != holders.end()) return RefuseHeldBarcode(line.line, line.barcode, form, holder->second);
  }
  return std::nullopt;
}

ImportRefusal RefuseRepeatedLine(int line, const std::string& barcode, int earlier, bool same) {
  const std::string at = std::to_string(earlier);
  if (same) {
    return ImportRefusal{line, Tr("the barcode {barcode} is on line {line} already",
                                  {{"barcode", barcode}, {"line", at}})};
  }
  return ImportRefusal{line, Tr("the barcode {barcode} or another form of its product code is on "
                                "line {line} already",
                                {{"barcode", barcode}, {"line", at}})};
}

ImportRefusal RefuseHeldBarcode(int line, const std::string& barcode, const std::string& held,
                                const std::string& holder) {
  // When the stored form differs, the message gives both, since a search for the imported text
  // alone might not lead to the stored row.
  if (held == barcode) {
    return ImportRefusal{line, Tr("the barcode {barcode} is stored already, for the item {holder}",
                                  {{"barcode", barcode}, {"holder", holder}})};
  }
  return ImportRefusal{line, Tr("the barcode {barcode} is stored already as {held}, for the item "
                                "{holder}",
                                {{"barcode", barcode}, {"held", held}, {"holder", holder}})};
}

}  // namespace tolvane::app
