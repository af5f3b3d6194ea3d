// csv.h
//
// CSV as the barcode import and export use it: fields separated by commas,
// records by LF or CR LF; a field in double quotes may hold commas, quotes
// (doubled) and line breaks. A UTF-8 byte-order mark at the start is
// skipped. Thread-compatible.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::app {

struct CsvRecord {
  int line = 0;  // the line on which the record starts, from 1
  std::vector<std::string> fields;
};

// Every record of `text`; empty lines are skipped. Raises InputError where
// the text is not UTF-8 (a file saved in a legacy code page), or where the
// quoting is broken: a quote inside an unquoted field, text after a closing
// quote, or a quoted field that is never closed (reported at its opening
// quote).
std::vector<CsvRecord> ParseCsv(std::string_view text);

// One record as a line ending in LF; fields that hold a comma, a quote, a
// line break or leading or trailing spaces are quoted.
std::string FormatCsvRecord(const std::vector<std::string>& fields);

}  // namespace tolvane::app
