#include "app/script_parser.h"

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "app/input_error.h"
#include "platform/keys.h"
#include "platform/ui_host.h"

namespace tolvane::app {
namespace {

TEST(ParseScript, ReadsEveryActionWithItsLine) {
  std::vector<ScriptLine> lines = ParseScript(
      "# enter one barcode\n"
      "\n"
      "CLICK 3 3\n"
      "dblclick 2 4\n"
      "header 3\n"
      "type 6901234567892\n"
      "input 可口可乐 大瓶\n"
      "key enter\n"
      "key Shift+Tab\n"
      "press cmdFind\n"
      "set txtbarCode 6901\n"
      "choose cboMatch 1\n"
      "column lvwResult 2\n"
      "answer yes\n"
      "resize 9000 6000.5\n"
      "minimize\n"
      "restore\n"
      "dump\n"
      "close\n");
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0].line, 3);
  auto& click = std::get<script::ClickCell>(lines[0].action);
  EXPECT_EQ(click.row, 3);
  EXPECT_EQ(click.col, 3);
  EXPECT_EQ(std::get<script::DoubleClickCell>(lines[1].action).col, 4);
  EXPECT_EQ(std::get<script::Header>(lines[2].action).col, 3);
  EXPECT_EQ(std::get<script::Type>(lines[3].action).text, "6901234567892");
  EXPECT_EQ(std::get<script::EditorText>(lines[4].action).text, "可口可乐 大瓶");
  EXPECT_EQ(std::get<script::Key>(lines[5].action).code, kKeyReturn);
  EXPECT_EQ(std::get<script::Key>(lines[6].action).code, kKeyTab);
  EXPECT_EQ(std::get<script::Key>(lines[6].action).shift, kShiftMask);
  EXPECT_EQ(std::get<script::Press>(lines[7].action).control, "cmdFind");
  auto& set = std::get<script::SetText>(lines[8].action);
  EXPECT_EQ(set.control, "txtbarCode");
  EXPECT_EQ(set.text, "6901");
  EXPECT_EQ(std::get<script::Choose>(lines[9].action).index, 1);
  EXPECT_EQ(std::get<script::ColumnClick>(lines[10].action).column, 2);
  EXPECT_EQ(std::get<script::Answer>(lines[11].action).answer, kAnswerYes);
  EXPECT_DOUBLE_EQ(std::get<script::Resize>(lines[12].action).height, 6000.5);
  EXPECT_TRUE(std::holds_alternative<script::Minimize>(lines[13].action));
  EXPECT_TRUE(std::holds_alternative<script::Restore>(lines[14].action));
  EXPECT_TRUE(std::holds_alternative<script::Dump>(lines[15].action));
  EXPECT_TRUE(std::holds_alternative<script::Close>(lines[16].action));
  EXPECT_EQ(lines[16].line, 19);
}

TEST(ParseScript, TextIsTheRestOfTheLineOrQuoted) {
  struct Case {
    const char* line;
    const char* text;
  } cases[] = {
      {"type abc  def  ", "abc  def"},
      {"type \"  padded \"", "  padded "},
      {"type \"a \\\"q\\\" b\\\\\"", "a \"q\" b\\"},
      {"type \"\"", ""},
      {"type \"tab\\there\"  ", "tab\there"},
      {"type it's \"fine\"", "it's \"fine\""},
      {"type O'Brien\r", "O'Brien"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<ScriptLine> lines = ParseScript(c.line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::get<script::Type>(lines[0].action).text, c.text);
  }
  auto set = std::get<script::SetText>(ParseScript("set txtbarCode \" 69 \"")[0].action);
  EXPECT_EQ(set.text, " 69 ");
}

TEST(ParseScript, RefusesWithLineAndColumnOfTheFault) {
  struct Case {
    const char* script;
    int line;
    int column;
    const char* words;  // part of the message
  } cases[] = {
      {"click 2 3\nclik 2 3\n", 2, 1, "unknown action 'clik'"},
      {"click 2\n", 1, 8, "column number"},
      {"click two 3\n", 1, 7, "not 'two'"},
      {"click 0 3\n", 1, 7, "row number"},
      {"click 2 3 4\n", 1, 11, "unexpected '4'"},
      {"dump\n  key Spacebar\n", 2, 7, "unknown key 'spacebar'"},
      {"answer Maybe\n", 1, 8, "unknown button"},
      {"type\n", 1, 5, "needs the text"},
      {"type \"open\n", 1, 6, "not closed"},
      {"type \"a\" b\n", 1, 10, "unexpected 'b'"},
      {"type \"bad \\x\"\n", 1, 11, "unknown escape"},
      {"set txtbarCode\n", 1, 15, "needs the text"},
      {"choose cboMatch -1\n", 1, 17, "index"},
      {"resize 9000\n", 1, 12, "height"},
      {"resize wide 10\n", 1, 8, "width"},
      {"# 条码\n条码 1\n", 2, 1, "unknown action"},
      {"type 条码\nclick 条 2\n", 2, 7, "not '条'"},
      {"dump\ntype \xB5\xA5\xC6\xBF\n", 2, 6, "not UTF-8"},  // saved as GBK
      // Columns count from after a byte-order mark, for every fault.
      {"\xEF\xBB\xBF" "type \xB5\xA5\n", 1, 6, "not UTF-8"},
      {"\xEF\xBB\xBF" "click two 3\n", 1, 7, "not 'two'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      ParseScript(c.script);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.Line(), c.line);
      EXPECT_EQ(error.Column(), c.column);
      EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
    }
  }
}

TEST(ParseScript, SkipsCommentsBlankLinesAndAByteOrderMark) {
  EXPECT_TRUE(ParseScript("").empty());
  EXPECT_TRUE(ParseScript("\n  \n# only a comment\n\t# another\n").empty());
  std::vector<ScriptLine> lines = ParseScript("\xEF\xBB\xBF" "dump\r\nclose");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].line, 2);
}

}  // namespace
}  // namespace tolvane::app
