/*
 * Exercises the JSON form of a change set in both directions. Accepted text must become records
 * counted from 1 with strings and 32-bit numbers kept apart, and writing those records must give
 * text that parses back to the same entries. Refused text must raise an InputError whose line,
 * column and wording lead to the fault.
 */
#include "app/change_set_json.h"

#include <string>

#include <gtest/gtest.h>

#include "app/input_error.h"
#include "platform/record_dict.h"

namespace tolvane::app {
namespace {

// The second record reverses the key order and holds an apostrophe, a negative number and the
// largest 32-bit value, so both tests that use it cover these.
constexpr const char* kTwoRecords = R"([
  {"Mode":"0","NO":"1","FTypeID":4,"FItemID":1001,"FBarCode":"6901234567892","FRemark":"大瓶","FID":""},
  {"FID":"17","FRemark":"","FBarCode":"A'1","FItemID":-3,"FTypeID":2147483647,"NO":"2","Mode":"3"}
])";

TEST(ParseChangeSet, ReadsRecordsWithTheirTypes) {
  auto records = ParseChangeSet(kTwoRecords);
  ASSERT_EQ(records->UBound(), 2);
  auto first = records->Record(1);
  EXPECT_EQ(first->Value("Mode"), Variant("0"));
  EXPECT_EQ(first->Value("FTypeID"), Variant(int32_t{4}));
  EXPECT_EQ(first->Value("FItemID"), Variant(int32_t{1001}));
  EXPECT_EQ(first->Value("FRemark"), Variant("大瓶"));
  EXPECT_EQ(first->Value("FID"), Variant(""));
  auto second = records->Record(2);
  EXPECT_EQ(second->Value("FTypeID"), Variant(int32_t{2147483647}));
  EXPECT_EQ(second->Value("FItemID"), Variant(int32_t{-3}));
  EXPECT_EQ(second->Entries().front().first, "FID");  // the file's key order
  EXPECT_EQ(ParseChangeSet(" [ ] ")->UBound(), 0);
}

TEST(ChangeSetJson, WritesWhatItReads) {
  auto records = ParseChangeSet(kTwoRecords);
  std::string text = WriteChangeSet(*records);
  auto again = ParseChangeSet(text);
  ASSERT_EQ(again->UBound(), 2);
  for (int32_t i = 1; i <= 2; ++i) {
    // Comparing Entries() covers the order of the keys as well as their values.
    EXPECT_EQ(again->Record(i)->Entries(), records->Record(i)->Entries());
  }
  EXPECT_NE(text.find(R"("FTypeID":4,"FItemID":1001)"), std::string::npos) << text;
  EXPECT_EQ(WriteChangeSet(RecordVector()), "[]\n");
}

TEST(ParseChangeSet, RefusesWithThePositionOfTheFault) {
  // All the keys of a record but "FID", so that a case can complete it, leave it incomplete or add
  // a surplus key. It is 71 characters long: after "[{" it ends at column 73, and the added "FID"
  // pair ends at 82.
  const std::string ok = R"("Mode":"0","NO":"1","FTypeID":4,"FItemID":1,"FBarCode":"b","FRemark":"")";
  struct Case {
    std::string text;
    int line;
    // Columns count characters, not bytes: in the case with 条码 as a value, the 1 after "Mode"
    // stands at 27, though each of the two characters takes three bytes. A wrong value is reported
    // where the value starts, an unknown or repeated key where the key starts, and a missing key
    // at the record's opening brace.
    int column;
    const char* words;
  } cases[] = {
      {"", 1, 1, "not JSON"},
      {"[\n  {\"Mode\":\"0\",}\n]", 2, 15, "not JSON"},
      {"[{" + ok + ",\"FID\":\"\"}] x", 1, 86, "not JSON"},
      {"{}", 1, 1, "JSON array"},
      {"[1]", 1, 2, "element 1"},
      {"[{" + ok + ",\"FID\":\"\"},\n []]", 2, 2, "element 2"},
      {"[{" + ok + ",\"FID\":\"\",\"Extra\":1}]", 1, 84, "unknown key \"Extra\""},
      {"[{" + ok + ",\"FID\":\"\",\"NO\":\"2\"}]", 1, 84, "\"NO\" twice"},
      {"[\n\n  {" + ok + "}]", 3, 3, "record 1 has no key \"FID\""},
      {"[{\"Mode\":0}]", 1, 10, "\"Mode\" of record 1 must be a string, not a number"},
      {"[{\"FTypeID\":\"4\"}]", 1, 13, "must be a whole number, not a string"},
      {"[{\"FTypeID\":4.5}]", 1, 13, "whole number"},
      {"[{\"FItemID\":2147483648}]", 1, 13, "32-bit"},
      {"[{\"FItemID\":-2147483649}]", 1, 13, "32-bit"},
      {"[{\"FRemark\":null}]", 1, 13, "not null"},
      {"[{\"FRemark\":[\"x\"]}]", 1, 13, "not an array"},
      {"[{\"FRemark\": {}}]", 1, 14, "not an object"},
      {"[{\"FRemark\":true}]", 1, 13, "Boolean"},
      {"[{\"条码\":\"x\"}]", 1, 3, "unknown key"},
      {"[{\"FBarCode\":\"条码\", \"Mode\":1}]", 1, 27, "\"Mode\""},
      // Columns count from after a byte-order mark.
      {"\xEF\xBB\xBF[{\"FTypeID\":\"4\"}]", 1, 13, "must be a whole number, not a string"},
      {"\xEF\xBB\xBF[{" + ok + ",\"FID\":\"\"}] x", 1, 86, "not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseChangeSet(c.text);
      // Reached only when nothing was raised; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.Line(), c.line);
      EXPECT_EQ(error.Column(), c.column);
      EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace tolvane::app
