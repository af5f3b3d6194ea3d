/*
 * Covers reading CSV from a whole text, reading it through a callback in small pieces, and writing
 * a record. The reading tests look at the fields, at the line on which a record starts and at the
 * place of a refusal. The piecewise test compares each run with one that is not cut up, and the
 * writing test feeds its output back to ParseCsv.
 */
#include "app/csv.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/input_error.h"

namespace tolvane::app {
namespace {

using Fields = std::vector<std::string>;

TEST(ParseCsv, ReadsQuotedFieldsAndKeepsStartLines) {
  std::vector<CsvRecord> records = ParseCsv(
      "\xEF\xBB\xBF" "01.001,6901234567892,大瓶\r\n"
      "\r\n"
      "\"01,002\",\"say \"\"hi\"\"\",\"two\nlines\"\n"
      "01.003,,\n"
      "01.004, padded ,x");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].line, 1);
  EXPECT_EQ(records[0].fields, (Fields{"01.001", "6901234567892", "大瓶"}));
  EXPECT_EQ(records[1].line, 3);
  EXPECT_EQ(records[1].fields, (Fields{"01,002", "say \"hi\"", "two\nlines"}));
  EXPECT_EQ(records[2].line, 5);
  EXPECT_EQ(records[2].fields, (Fields{"01.003", "", ""}));
  // Spaces around an unquoted field are kept, and the last record needs no line end.
  EXPECT_EQ(records[3].fields, (Fields{"01.004", " padded ", "x"}));
}

TEST(ParseCsv, RefusesBrokenQuotingAndTextThatIsNotUtf8) {
  struct Case {
    const char* text;
    int line;
    // The column is that of the offending character: in a,"b"c it is the c at 6, after the closing
    // quote. A quote that is never closed is reported where it opens.
    int column;
  } cases[] = {
      {"a,b\nc,d\"e,f\n", 2, 4},
      {"a,\"b\"c\n", 1, 6},
      {"a,b\n\"never closed,x\n", 2, 1},
      // Text that is not UTF-8, such as a file saved in GBK, is refused
      // where it starts rather than stored as broken text.
      {"01.001,\xE6\x9D\xA1,x\n01.002,B,\xB5\xA5\xC6\xBF\n", 2, 10},
      {"01.001,\"\xE6\x9D\",x\n", 1, 9},
      {"01.001,\xC0\xAF,x\n", 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseCsv(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.Line(), c.line);
      EXPECT_EQ(error.Column(), c.column);
    }
  }
}

// The reader, fed a few bytes at a time, splits records, quotes, doubled
// quotes, CR LF and UTF-8 characters across its pieces and still reads
// what ParseCsv reads from the whole text, refusals at the same place.
TEST(CsvReader, ReadsInPiecesWhatTheWholeTextHolds) {
  const std::string texts[] = {
      "\xEF\xBB\xBF" "01.001,6901234567892,大瓶\r\n\r\n\"01,002\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n"
      "01.003,,\n\n\n01.004, padded ,x\r",
      "a,\"\"\r\n\"\",b\n,\n",
      "a,b\nc,d\"e,f\n",
      "a,\"b\"c\r\n",
      "a,b\n\"never closed,x\n",
      "01.001,条,x\n01.002,B,\xB5\xA5\xC6\xBF\n",
  };
  auto read = [](const std::string& text, std::size_t piece) {
    std::size_t at = 0;
    CsvReader reader([&](char* buffer, std::size_t size) {
      // The smallest of the three limits; once the text is used up this is 0, which tells the
      // reader that the input has ended.
      const std::size_t n = std::min({size, piece, text.size() - at});
      std::copy_n(text.data() + at, n, buffer);
      at += n;
      return n;
    });
    std::vector<std::string> out;
    try {
      CsvRecord record;
      while (reader.Next(record)) {
        // A record becomes its line number and fields joined by "|". A refusal is added as a last
        // entry, so the records read before it are compared as well.
        std::string line = std::to_string(record.line);
        for (const std::string& field : record.fields) line += "|" + field;
        out.push_back(line);
      }
    } catch (const InputError& error) {
      out.push_back("refused at " + std::to_string(error.Line()) + ":" +
                    std::to_string(error.Column()));
    }
    return out;
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // A piece longer than the text never limits a read, which makes this the uncut run to compare
    // with.
    const std::vector<std::string> whole = read(text, text.size() + 1);
    EXPECT_FALSE(whole.empty());
    for (std::size_t piece = 1; piece <= 5; ++piece) EXPECT_EQ(read(text, piece), whole) << piece;
  }
  EXPECT_EQ(read(texts[0], 3).back(), "8|01.004| padded |x\r");
  EXPECT_EQ(read(texts[4], 2).back(), "refused at 2:1");
}

TEST(FormatCsvRecord, QuotesOnlyWhatNeedsItAndReadsBack) {
  EXPECT_EQ(FormatCsvRecord({"01.001", "6901234567892", ""}), "01.001,6901234567892,\n");
  Fields awkward{"a,b", "say \"hi\"", " padded", "two\nlines", "条码"};
  std::string line = FormatCsvRecord(awkward);
  // A comma, a quote, a leading space and a line break each bring quotes; the Chinese text needs
  // none.
  EXPECT_EQ(line, "\"a,b\",\"say \"\"hi\"\"\",\" padded\",\"two\nlines\",条码\n");
  std::vector<CsvRecord> back = ParseCsv(line);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].fields, awkward);
}

}  // namespace
}  // namespace tolvane::app
