// csv.h
//
// CSV as the barcode import and export use it: fields separated by commas,
// records by LF or CR LF; a field in double quotes may hold commas, quotes
// (doubled) and line breaks. A UTF-8 byte-order mark at the start is
// skipped. Thread-compatible.
#pragma once

#include <cstddef>
#include <functional>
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

// The records of a CSV text read piece by piece, so that a file of any size
// takes a few blocks of memory: the same records, lines and refusals as
// ParseCsv, except that a record is checked for UTF-8 when it is reached
// (a broken record before a byte that is not UTF-8 is named first).
class CsvReader {
 public:
  // Fills `buffer` with up to `size` bytes and answers how many, 0 at the
  // end of the text; what it raises, Next raises.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit CsvReader(Source source);

  // The next record into `record`; false at the end of the text. Raises
  // InputError as ParseCsv does.
  bool Next(CsvRecord& record);

 private:
  enum class Step { kRecord, kEmptyLine, kMore, kEnd };
  Step Parse(CsvRecord& record);
  bool Fill();
  [[noreturn]] void Fail(std::size_t offset, const std::string& message) const;

  Source source_;
  std::string buffer_;
  std::size_t pos_ = 0;  // the first byte not read yet, at the start of a line
  int line_ = 1;         // the line at pos_
  bool end_ = false;     // source_ has nothing more
  bool started_ = false;
};

// One record as a line ending in LF; fields that hold a comma, a quote, a
// line break or leading or trailing spaces are quoted.
std::string FormatCsvRecord(const std::vector<std::string>& fields);

}  // namespace tolvane::app
