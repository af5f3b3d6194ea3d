// CSV under arbitrary bytes, and CSV as export writes it. Oracles: a text
// is read or refused with an input error, nothing else; the fields of what
// it was read as, written as export writes them (a header line, then three
// or four fields to a record), read back to the same fields, record by
// record.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "app/csv.h"
#include "app/import_rules.h"
#include "app/input_error.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvane;
  using namespace tolvane::fuzz;
  std::vector<app::CsvRecord> records;
  try {
    records = app::ParseCsv(AsText(data, size));
  } catch (const app::InputError& error) {
    FUZZ_CHECK(error.Line() >= 1 && error.Column() >= 1, error.what());
    return 0;
  }
  int previous_line = 0;
  std::vector<std::string> fields;
  for (const app::CsvRecord& record : records) {
    FUZZ_CHECK(record.line > previous_line, "records come in line order");
    previous_line = record.line;
    fields.insert(fields.end(), record.fields.begin(), record.fields.end());
  }

  // Export writes item, barcode and remark, with the item class in front
  // when it exports more than one.
  for (std::size_t width : {3, 4}) {
    std::vector<std::vector<std::string>> rows = {
        {std::begin(app::kItemColumns), std::end(app::kItemColumns)}};
    if (width == 4) rows.front().insert(rows.front().begin(), app::kTypeColumn);
    for (std::size_t i = 0; i < fields.size(); i += width) {
      std::vector<std::string> row(width);
      for (std::size_t f = 0; f < width && i + f < fields.size(); ++f) row[f] = fields[i + f];
      rows.push_back(std::move(row));
    }
    std::string text;
    for (const auto& row : rows) text += app::FormatCsvRecord(row);
    std::vector<app::CsvRecord> back;
    try {
      back = app::ParseCsv(text);
    } catch (const app::InputError& error) {
      Fail("what export writes reads back", text + " -> " + error.what());
    }
    FUZZ_CHECK(back.size() == rows.size(), text);
    for (std::size_t i = 0; i < rows.size(); ++i) FUZZ_CHECK(back[i].fields == rows[i], text);
  }
  return 0;
}
