#include "app/csv.h"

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
  EXPECT_EQ(records[3].fields, (Fields{"01.004", " padded ", "x"}));
}

TEST(ParseCsv, RefusesBrokenQuotingAndTextThatIsNotUtf8) {
  struct Case {
    const char* text;
    int line;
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

TEST(FormatCsvRecord, QuotesOnlyWhatNeedsItAndReadsBack) {
  EXPECT_EQ(FormatCsvRecord({"01.001", "6901234567892", ""}), "01.001,6901234567892,\n");
  Fields awkward{"a,b", "say \"hi\"", " padded", "two\nlines", "条码"};
  std::string line = FormatCsvRecord(awkward);
  EXPECT_EQ(line, "\"a,b\",\"say \"\"hi\"\"\",\" padded\",\"two\nlines\",条码\n");
  std::vector<CsvRecord> back = ParseCsv(line);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].fields, awkward);
}

}  // namespace
}  // namespace tolvane::app
