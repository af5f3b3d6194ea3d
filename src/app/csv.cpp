#include "app/csv.h"

#include "app/input_error.h"
#include "app/program_text.h"

namespace tolvane::app {
namespace {

[[noreturn]] void Fail(std::string_view text, std::size_t offset, const std::string& message) {
  TextPosition at = PositionOf(text, offset);
  throw InputError(at.line, at.column, message);
}

}  // namespace

std::vector<CsvRecord> ParseCsv(std::string_view text) {
  if (std::size_t bad = FirstInvalidUtf8(text); bad != std::string_view::npos) {
    Fail(text, bad, Tr("this is not UTF-8 text; save the file as UTF-8"));
  }
  std::vector<CsvRecord> records;
  std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  int line = 1;
  while (i < text.size()) {
    // An empty line.
    if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      i += text[i] == '\r' ? 2 : 1;
      ++line;
      continue;
    }
    CsvRecord record;
    record.line = line;
    while (true) {  // one field per turn
      std::string field;
      if (i < text.size() && text[i] == '"') {
        std::size_t open = i++;
        while (true) {
          if (i >= text.size()) Fail(text, open, Tr("the quoted field is never closed"));
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          Fail(text, i,
               Tr("text after the closing quote of a field (a comma or the end of the line "
                  "belongs there)"));
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
               !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          if (text[i] == '"') {
            Fail(text, i,
                 Tr("a quote inside a field that does not start with one (quote the whole field "
                    "and double the quote)"));
          }
          field += text[i++];
        }
      }
      record.fields.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    records.push_back(std::move(record));
    if (i < text.size()) {  // the line break after the record
      i += text[i] == '\r' ? 2 : 1;
      ++line;
    }
  }
  return records;
}

std::string FormatCsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::string& field = fields[f];
    bool quote = field.find_first_of(",\"\r\n") != std::string::npos ||
                 (!field.empty() && (field.front() == ' ' || field.back() == ' ' ||
                                     field.front() == '\t' || field.back() == '\t'));
    if (f > 0) out += ',';
    if (!quote) {
      out += field;
      continue;
    }
    out += '"';
    for (char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
  return out;
}

}  // namespace tolvane::app
