/*
 * Turns CSV text into records and fields, and writes single records back as CSV lines. Next drives
 * the reading: it asks Parse for one step at a time and calls Fill to pull another block from the
 * source when Parse cannot decide yet. Parse starts again at pos_ after each Fill, so pos_ and
 * line_ move only past a finished record or empty line. ParseCsv runs the same reader over a text
 * in memory, after checking all of it for UTF-8.
 */
#include "app/csv.h"

#include <algorithm>
#include <optional>
#include <utility>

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
  // The whole text is checked first, so that a file that is not UTF-8 is
  // named as such wherever its first bad byte is.
  if (std::size_t bad = FirstInvalidUtf8(text); bad != std::string_view::npos) {
    Fail(text, bad, Tr("this is not UTF-8 text; save the file as UTF-8"));
  }
  std::vector<CsvRecord> records;
  std::size_t offset = 0;
  // Hands out the text in consecutive slices; once offset reaches the end, n is 0, which the
  // reader takes as the end of the text.
  CsvReader whole([&](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, text.size() - offset);
    std::copy_n(text.data() + offset, n, buffer);
    offset += n;
    return n;
  });
  // Reusing the moved-from record is fine, because Parse sets its line and clears its fields
  // before filling them.
  CsvRecord record;
  while (whole.Next(record)) records.push_back(std::move(record));
  return records;
}

CsvReader::CsvReader(Source source) : source_(std::move(source)) {}

// Drops the bytes before pos_ and appends up to one block. This shifts the buffer, so offsets
// taken before the call no longer hold. A short read is not the end; only a read of 0 bytes sets
// end_.
bool CsvReader::Fill() {
  if (end_) return false;
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  if (pos_ > 0) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kBlock);
  const std::size_t got = source_(buffer_.data() + had, kBlock);
  buffer_.resize(had + got);
  if (got == 0) end_ = true;
  return got > 0;
}

void CsvReader::Fail(std::size_t offset, const std::string& message) const {
  const std::string_view rest = std::string_view(buffer_).substr(pos_);
  TextPosition at = PositionOf(rest, offset - pos_);
  throw InputError(line_ + at.line - 1, at.column, message);
}

bool CsvReader::Next(CsvRecord& record) {
  if (!started_) {
    started_ = true;
    // A source may deliver fewer than three bytes at a time, so reading goes on until the mark can
    // be compared or the text ends.
    while (buffer_.size() < 3 && Fill()) {
    }
    if (std::string_view(buffer_).substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }
  while (true) {
    switch (Parse(record)) {
      case Step::kRecord:
        return true;
      case Step::kEmptyLine:
        continue;
      case Step::kMore:
        // The result can be ignored: at the end of the text Fill sets end_, and with end_ set
        // Parse no longer answers kMore, so the loop finishes.
        Fill();
        continue;
      case Step::kEnd:
        return false;
    }
  }
}

// One record (or an empty line) from pos_ on; kMore when the buffer ends
// before the record does and the source may hold more. Leaves pos_ and
// line_ alone unless it answers kRecord or kEmptyLine.
CsvReader::Step CsvReader::Parse(CsvRecord& record) {
  const std::string_view text = buffer_;
  const std::size_t size = text.size();
  std::size_t i = pos_;
  if (i >= size) return end_ ? Step::kEnd : Step::kMore;
  // Whether the byte at `at` ends a line: LF, or CR before LF. nullopt when
  // that cannot be told before more is read.
  auto line_break = [&](std::size_t at) -> std::optional<bool> {
    if (text[at] == '\n') return true;
    if (text[at] != '\r') return false;
    if (at + 1 < size) return text[at + 1] == '\n';
    if (!end_) return std::nullopt;
    return false;
  };
  auto utf8_up_to = [&](std::size_t to) {
    std::size_t bad = FirstInvalidUtf8(text.substr(pos_, to - pos_));
    if (bad != std::string_view::npos) {
      Fail(pos_ + bad, Tr("this is not UTF-8 text; save the file as UTF-8"));
    }
  };
  // Bytes before the fault are checked first, so an earlier byte that is not UTF-8 is named
  // instead of the quoting.
  auto fail = [&](std::size_t at, const std::string& message) {
    utf8_up_to(at);
    Fail(at, message);
  };
  {
    std::optional<bool> empty = line_break(i);
    if (!empty) return Step::kMore;
    if (*empty) {  // an empty line
      pos_ = i + (text[i] == '\r' ? 2 : 1);
      ++line_;
      return Step::kEmptyLine;
    }
  }
  int line = line_;
  record.line = line_;
  record.fields.clear();
  while (true) {  // one field per turn
    std::string field;
    if (i < size && text[i] == '"') {
      std::size_t open = i++;
      while (true) {
        if (i >= size) {
          if (!end_) return Step::kMore;
          fail(open, Tr("the quoted field is never closed"));
        }
        if (text[i] == '"') {
          // A quote in the last buffered byte may close the field or begin a doubled quote; the
          // next byte decides. For example, "a""b" gives a"b.
          if (i + 1 >= size && !end_) return Step::kMore;
          if (i + 1 < size && text[i + 1] == '"') {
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
      if (i >= size && !end_) return Step::kMore;
      if (i < size && text[i] != ',') {
        std::optional<bool> ends = line_break(i);
        if (!ends) return Step::kMore;
        if (!*ends) {
          fail(i, Tr("text after the closing quote of a field (a comma or the end of the line "
                     "belongs there)"));
        }
      }
    } else {
      while (true) {
        if (i >= size) {
          if (!end_) return Step::kMore;
          break;
        }
        if (text[i] == ',') break;
        std::optional<bool> ends = line_break(i);
        if (!ends) return Step::kMore;
        if (*ends) break;
        if (text[i] == '"') {
          fail(i, Tr("a quote inside a field that does not start with one (quote the whole field "
                     "and double the quote)"));
        }
        field += text[i++];
      }
    }
    record.fields.push_back(std::move(field));
    // After a comma another field always follows, even an empty one: the line a, gives two fields.
    if (i < size && text[i] == ',') {
      ++i;
      continue;
    }
    break;
  }
  utf8_up_to(i);
  if (i < size) {  // the line break after the record
    // A CR here is known to be followed by LF, since line_break accepted it, so both bytes are
    // skipped.
    i += text[i] == '\r' ? 2 : 1;
    ++line;
  }
  pos_ = i;
  line_ = line;
  return Step::kRecord;
}

std::string FormatCsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::string& field = fields[f];
    // Tabs at either end also cause quoting. A field such as 5" x is written as "5"" x".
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
