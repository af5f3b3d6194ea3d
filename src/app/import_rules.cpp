#include "app/import_rules.h"

#include "platform/text.h"
#include "services/messages.h"
#include "suite/barcode_record.h"
#include "suite/barcode_text.h"

namespace tolvane::app {

ImportVerdict CheckImportLine(const CsvRecord& record, const ImportFacts& facts,
                              const std::unordered_map<std::string, int>& earlier) {
  auto refuse = [&record](std::string reason) {
    return ImportRefusal{record.line, std::move(reason)};
  };
  const std::size_t fields = record.fields.size();
  if (fields < 2 || fields > 3) {
    return refuse("expected item code, barcode and remark, found " + std::to_string(fields) +
                  " field" + (fields == 1 ? "" : "s"));
  }
  std::string code(TrimSpaces(record.fields[0]));
  auto item = facts.items.find(code);
  if (item == facts.items.end()) {
    return refuse("item class " + std::to_string(facts.type_id) + " has no item with the code '" +
                  code + "'");
  }
  if (item->second.deleted || item->second.checked) {
    return refuse("the item " + code + " is " + (item->second.deleted ? "deleted" : "checked") +
                  "; its barcodes cannot be changed");
  }
  std::string barcode = NormalBarcode(record.fields[1]);
  std::string remark = fields > 2 ? record.fields[2] : "";
  if (barcode.empty()) return refuse("the barcode is empty");
  if (std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(barcode)) {
    return refuse("the barcode " + services::DescribeBarcodeFlaw(*flaw));
  }
  if (Utf8Length(barcode) > kBarcodeMaxChars) {
    return refuse("the barcode is longer than " + std::to_string(kBarcodeMaxChars) +
                  " characters");
  }
  if (Utf8Length(remark) > kRemarkMaxChars) {
    return refuse("the remark is longer than " + std::to_string(kRemarkMaxChars) + " characters");
  }
  if (!facts.repeats_allowed) {
    auto before = earlier.find(barcode);
    if (before != earlier.end()) {
      return refuse("the barcode " + barcode + " is on line " + std::to_string(before->second) +
                    " already");
    }
  }
  return ImportLine{record.line, item->second.id, std::move(barcode), std::move(remark)};
}

std::optional<ImportRefusal> CheckHeldBarcode(
    const ImportLine& line, const ImportFacts& facts,
    const std::unordered_map<std::string, std::string>& holders) {
  if (facts.repeats_allowed) return std::nullopt;
  auto holder = holders.find(line.barcode);
  if (holder == holders.end()) return std::nullopt;
  return ImportRefusal{line.line, "the barcode " + line.barcode +
                                      " is stored already, for the item " + holder->second};
}

}  // namespace tolvane::app
