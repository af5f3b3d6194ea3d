// The program speaks the clerk's language: its own answers, refusals and
// help, the services' refusals and the windows' boxes, while what machines
// read (CSV headers, JSON keys, option names) stays as it is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvane_program.h"

namespace tolvane::app {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kEmptyBarcodeSet =
    R"([{"Mode":"0","NO":"1","FTypeID":4,"FItemID":1007,"FBarCode":"","FRemark":"","FID":""}])";

TEST_F(TolvaneProgram, TheProgramAnswersInTheClerksLanguage) {
  SeedDemo();
  WriteFile(dir_ / "in.csv", "item,barcode,remark\n01.002,X-NEW-1,\nzz,X-NEW-2,\n");
  WriteFile(dir_ / "empty.json", kEmptyBarcodeSet);
  WriteFile(dir_ / "warn.csv", "01.002,6901234567891,\n");
  WriteFile(dir_ / "nobutton.txt", "press cmdNope\n");
  WriteFile(dir_ / "mode1.json",
            R"([{"Mode":"1","NO":"1","FTypeID":4,"FItemID":1007,"FBarCode":"M1","FRemark":"","FID":""}])");
  WriteFile(dir_ / "nogrid.txt", "press cmdFind\nheader 3\n");
  WriteFile(dir_ / "null.json",
            R"([{"Mode":"0","NO":"1","FTypeID":4,"FItemID":1007,"FBarCode":null,"FRemark":"","FID":""}])");
  WriteFile(dir_ / "look.txt", "click 2 4\ntype other\npress cmdOK\n");
  struct Case {
    const char* lang;
    std::vector<std::string> args;
    int status;
    bool on_err;  // the words are on standard error, else on standard output
    std::string words;
  } cases[] = {
      {"chs", {"lookup", "4", kColaBarcode}, 0, false,
       "条码 6901234567892 属于核算项目类别 4 的核算项目 1001：代码 01.001，名称 可口可乐 500ml"},
      {"cht", {"lookup", "4", "000"}, 1, false, "核算項目類別 4 中沒有核算項目擁有條碼 000。"},
      {"en", {"lookup", "4", "000"}, 1, false, "No item of item class 4 holds the barcode 000."},
      {"cht", {"lookup", "4", " "}, 2, true, "tolvane: 要查詢的條碼為空\n"},
      {"chs", {"delete", "4", "9999"}, 1, true,
       "tolvane: 核算项目类别 4 中没有核算项目 9999；没有删除任何内容"},
      {"cht", {"delete", "4", "1002"}, 0, false, "已刪除核算項目類別 4 的核算項目 1002 的 1 個條碼。"},
      {"chs", {"init", "--demo"}, 0, false, "数据库中已有演示数据；没有添加任何内容。"},
      {"chs", {"history", "4", "1002"}, 0, false, "条码编号  原条码"},
      {"cht", {"history", "4", "1002"}, 0, false, "  匯入  "},
      // A label's refusal, keyed as the windows' texts are.
      {"cht",
       {"label", "4", "1001", "--barcode", kColaBarcode, "--out", "a.png", "--label-width", "20"}, 1,
       true, "tolvane: 條碼 6901234567892 作為 EAN-13 需要至少 24.4 mm 寬的標籤；此標籤為 20 x 30 mm"},
      {"chs", {"edit", "4"}, 2, true, "tolvane: 缺少 ITEM\n用 --help 查看更多信息。\n"},
      {"cht", {"bogus"}, 2, true,
       "tolvane: 未知命令 bogus；可用的命令為 init、edit、browse、delete、lookup、save、import、"
       "export、label、history、option、recover\n"},
      {"en", {"bogus"}, 2, true, "the commands are init, edit, browse, delete, lookup, save,"},
      // Lists the program builds, joined as the language joins them.
      {"cht", {"option", "colour"}, 2, true,
       "沒有選項 colour；選項有 repeats、check-digits、gtin-equivalence"},
      {"chs", {"option", "repeats", "yes"}, 2, true, "必须是 on、off 之一，而不是 yes"},
      {"cht", {"lookup", "4", "1", "--store", "x.db"}, 2, true,
       "tolvane: --store 是全域選項，要寫在命令之前"},
      {"chs", {"import", "in.csv", "--type", "4"}, 1, true,
       "in.csv:3: 核算项目类别 4 中没有代码为“zz”的核算项目\ntolvane: 2 行中有 1 行被拒绝；"
       "没有导入任何内容\n"},
      {"cht", {"import", "warn.csv", "--type", "4"}, 0, true,
       "warn.csv:1: 警告：此 EAN-13 條碼的檢查碼應為 2，而不是 1\n"},
      // A filter refused before the session starts, in the session's language.
      {"cht", {"export", "--filter", "where"}, 2, true,
       "tolvane: --filter: 無法理解篩選條件的第 6 個字元（在末尾）：where 後面必須有條件。"},
      {"chs", {"browse", "--filter", "where", "--script", "nobutton.txt"}, 2, true,
       "tolvane: --filter: 无法理解过滤条件的第 6 个字符（在末尾）：where 后面必须有条件。"},
      // A login, a count or a JSON word set apart from the Chinese around it.
      {"cht", {"--user", "li", "export", "--filter", "FNumber like '01%'"}, 1, true,
       "li 不能看到核算項目類別 4 的代碼；"},
      {"cht", {"browse", "--look", "--script", "look.txt"}, 0, true,
       "因此對 1 列（1 筆修改）的修改被捨棄\n"},
      {"chs", {"save", "null.json"}, 2, true, "的“FBarCode”必须是字符串，而不是空值（null）\n"},
      // A script that names what the window does not have.
      {"chs", {"edit", "4", "1007", "--script", "nobutton.txt"}, 2, true,
       "nobutton.txt:1: 窗口 frmBarCode 没有名为 cmdNope 的按钮\n"},
      {"cht", {"edit", "4", "1007", "--script", "nogrid.txt"}, 2, true,
       "nogrid.txt:2: 視窗 frmFind 沒有表格\n"},
      // The services' refusal in the session's language, said once.
      {"chs", {"save", "empty.json"}, 1, true,
       "tolvane: 1 条记录（1 条新增）的变更集未保存：记录 1（第 1 行）的条码为空。\n"},
      {"en", {"save", "mode1.json"}, 1, true,
       "tolvane: the change set of 1 record was not stored: record 1 (row 1) has the mode"},
      {"en", {"save", "empty.json"}, 1, true,
       "tolvane: the change set of 1 record (1 new) was not stored: record 1 (row 1) has an empty "
       "barcode.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + ::testing::PrintToString(c.args));
    // On a server store the user is the login.
    std::string location = store_;
    if (OnServer() && c.args.size() >= 2 && c.args[0] == "--user") {
      location = services::testing::PgTestServer::AsLogin(store_, c.args[1]);
    }
    std::vector<std::string> args = {"--store", location, "--lang", c.lang};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = Tolvane(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(c.on_err ? run.err : run.out, HasSubstr(c.words)) << run.out << run.err;
  }
}

TEST_F(TolvaneProgram, HelpFollowsTheLanguageAndKeepsTheNamesOfOptionsAndCommands) {
  ProgramRun chs = Tolvane({"--lang", "chs", "--help"});
  EXPECT_EQ(chs.status, 0);
  EXPECT_THAT(chs.out, AllOf(StartsWith("tolvane 维护核算项目的条码"), HasSubstr("用法: tolvane"),
                             HasSubstr("选项:"), HasSubstr("命令:"), HasSubstr("--store PATH"),
                             HasSubstr("  import "), HasSubstr("退出状态：0 完成"),
                             HasSubstr("（[核算项目类别、]代码、条码、备注）")));
  ProgramRun cht = Tolvane({"--lang=cht", "import", "--help"});
  EXPECT_EQ(cht.status, 0);
  EXPECT_THAT(cht.out, AllOf(HasSubstr("參數:"), HasSubstr("CSV 檔案（- 表示標準輸入）"),
                             HasSubstr("--type TYPE")));
  // A command's help flag stands with its other options, under one heading.
  for (const char* command : {"import", "label"}) {
    ProgramRun help = Tolvane({"--lang=cht", command, "--help"});
    EXPECT_THAT(help.out, AllOf(HasSubstr("選項:\n  -h,--help"), Not(HasSubstr("Options"))))
        << help.out;
  }
  // Without --lang the locale decides, as for the windows.
  ProgramRun locale = Tolvane({"--help"}, "", "LC_ALL=zh_TW.UTF-8");
  EXPECT_THAT(locale.out, HasSubstr("用法:"));
  ProgramRun short_flag = Tolvane({"-h", "--lang", "en"}, "", "LC_ALL=zh_TW.UTF-8");
  EXPECT_THAT(short_flag.out, HasSubstr("Usage: tolvane"));
  // LANGUAGE's first entry in a language of the program, unless the locale is C.
  struct Case {
    const char* env;
    const char* words;
  } locales[] = {
      {"LC_ALL=zh_MO.UTF-8", "選項:"},
      {"LC_ALL=zh_Hant", "選項:"},
      {"LANGUAGE=fr:zh-Hant-HK:en", "選項:"},
      {"LANGUAGE=fr:en:zh_TW", "Options:"},
      {"LC_ALL=C LANGUAGE=zh_TW:en", "选项:"},
  };
  for (const Case& c : locales) {
    SCOPED_TRACE(c.env);
    EXPECT_THAT(Tolvane({"--help"}, "", c.env).out, HasSubstr(c.words));
  }
  ProgramRun english = Tolvane({"--help"});
  EXPECT_THAT(english.out, AllOf(HasSubstr("Usage: tolvane [OPTIONS] COMMAND"),
                                 Not(HasSubstr("用法"))));
}

TEST_F(TolvaneProgram, WhatMachinesReadStaysAsItIs) {
  SeedDemo();
  ProgramRun exported = Tolvane({"--store", store_, "--lang", "chs", "export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_THAT(exported.out, StartsWith("type,item,barcode,remark\n"));
  ProgramRun typed = Tolvane({"--store", store_, "--lang", "cht", "export", "--type", "4"});
  EXPECT_THAT(typed.out, StartsWith("item,barcode,remark\n"));
  ProgramRun history = Tolvane({"--store", store_, "--lang", "chs", "history", "4", "1001", "--csv"});
  EXPECT_THAT(history.out, AllOf(StartsWith("time (UTC),user,action,item class,item,code,name,"
                                            "barcode id,barcode before,"),
                                 HasSubstr(",imported,")));
}

// A window's refused save: the services' error reaches the box in the
// session's language, and the box title is translated as every other text.
TEST_F(TolvaneProgram, TheRefusedSaveOfAWindowSpeaksTheSessionsLanguage) {
  SeedDemo();
  struct Case {
    const char* lang;
    const char* title;
    const char* text;
    const char* verdict;
  } cases[] = {
      {"en", "Arvenza Message",
       "The change set was not stored: record 1 (row 1) names item 99999, which does not exist in "
       "item class 4.",
       "tolvane: 1 row (1 new) of the window was not stored: record 1 (row 1) names item 99999"},
      {"chs", "Arvenza提示", "变更集未保存：记录 1（第 1 行）指向的核算项目 99999 在核算项目类别 4 中不存在。",
       "tolvane: 窗口中的 1 行（1 条新增）未保存：记录 1（第 1 行）指向的核算项目 99999"},
      {"cht", "Arvenza提示", "變更集未儲存：記錄 1（第 1 列）指向的核算項目 99999 在核算項目類別 4 中不存在。",
       "tolvane: 視窗中的 1 列（1 筆新增）未儲存：記錄 1（第 1 列）指向的核算項目 99999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    ProgramRun run = Tolvane({"--store", store_, "--lang", c.lang, "edit", "4", "99999",
                              "--script", "-"},
                             "click 2 3\ntype ZZ-1\npress cmdOK\n");
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<Json> boxes = run.EventsOf("msgbox");
    ASSERT_FALSE(boxes.empty()) << run.out;
    EXPECT_EQ(boxes[0]["title"], c.title);
    EXPECT_THAT(boxes[0]["text"].get<std::string>(), StartsWith(c.text));
    // The error's source keeps its ProgID.
    EXPECT_THAT(boxes[0]["text"].get<std::string>(), HasSubstr("Sarnix.clsServerBarCodeUpdate"));
    EXPECT_THAT(run.err, HasSubstr(c.verdict));
  }
}

}  // namespace
}  // namespace tolvane::app
