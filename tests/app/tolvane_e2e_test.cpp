// End-to-end tests of the `tolvane` program: each runs the built binary (or
// the one TOLVANE_BIN names, for example an installed one) against a real
// SQLite store in a temporary folder, seeded with the demo, and reads what
// the program printed and stored.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/tolvane_program.h"
#include "services/barcode_store.h"
#include "services/store_access.h"
#include "services/store_options.h"

namespace tolvane::app {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::AnyOf;
using ::testing::StartsWith;
using Json = nlohmann::json;

// Every subcommand, and the program itself, answers --help.
TEST_F(TolvaneProgram, EverySubcommandHasHelp) {
  for (const char* command : {"init", "edit", "browse", "delete", "lookup", "save", "import",
                              "export", "label", "history", "option"}) {
    SCOPED_TRACE(command);
    ProgramRun run = Tolvane({command, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("Usage:"));
  }
  ProgramRun run = Tolvane({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, AllOf(HasSubstr("--store"), HasSubstr("Exit status")));
}

TEST_F(TolvaneProgram, UsageErrorsExitWithTwo) {
  WriteFile(dir_ / "reordered.csv", "item,type,barcode\n01.001,4,X\n");
  struct Case {
    std::vector<std::string> args;
    const char* words;
  } cases[] = {
      {{}, "a command is required"},
      {{"frobnicate"}, "unknown command frobnicate"},
      {{"edit", "4"}, "ITEM is required"},
      {{"edit", "4", "x"}, "ITEM"},
      {{"edit", "4", "99999999999"}, "ITEM"},
      {{"edit", "4", "2147483648"}, "ITEM must be a whole number from -2147483648 to 2147483647"},
      {{"lookup", "0x8", "1"}, "TYPE must be a number, not 0x8"},
      {{"--store", "a.db", "--store", "b.db", "lookup", "4", "1"}, "--store is given more than once"},
      {{"--lang", "fr", "lookup", "4", "1"}, "fr"},
      {{"lookup", "4", "1", "--store", "x.db"}, "--store is a global option and goes before"},
      {{"edit", "4", "1", "--lang=en"}, "--lang is a global option and goes before"},
      // Before the command's own words too, which it would misread.
      {{"lookup", "--lang", "en", "4", "x"}, "--lang is a global option and goes before"},
      {{"edit", "4", "--user", "li", "1"}, "--user is a global option and goes before"},
      {{"lookup", "4", ""}, "the barcode to look up is empty"},
      {{"lookup", "4", "   "}, "the barcode to look up is empty"},
      {{"lookup", "4", "\u3000"}, "the barcode to look up is empty"},  // an ideographic space
      {{"lookup", "4", "69\t01"}, "the barcode holds the control character U+0009 (character 3)"},
      {{"import", "-"}, "give the item class of the items with --type TYPE (<stdin> has no type"},
      {{"history"}, "history needs TYPE ITEM or --barcode BARCODE"},
      {{"history", "4"}, "ITEM"},
      {{"history", "4", "1001", "--barcode", "1"}, "cannot be used with"},
      {{"edit", "4", "1007"}, "--script"},                   // no display front end
      {{"edit", "4", "1007", "--mode", "0"}, "--in"},         // vector mode needs a vector
      {{"edit", "4", "1007", "--out", "o.json"}, "vector modes"},
      // A real window in mode 0 would drop the confirmed change set.
      {{"edit", "4", "1007", "--mode", "0", "--in", "in.json"}, "--out FILE"},
      // Found before the window opens, so a confirmed change set is not lost.
      {{"edit", "4", "1007", "--mode", "0", "--in", "in.json", "--out", "."}, "is a folder"},
      // A scripted run's standard output is its events, one a line.
      {{"edit", "4", "1007", "--mode", "0", "--in", "in.json", "--out", "-", "--script", "s.txt"},
       "give --out a file, not -"},
      {{"save", "missing.json"}, "cannot read the change-set file missing.json: No such file"},
      {{"import", ".", "--type", "4"}, "cannot read the CSV file .: Is a directory"},
      {{"import", "reordered.csv"}, "reordered.csv:1: a header line names the columns in this order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProgramRun run = Tolvane(c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, AllOf(StartsWith("tolvane: "), HasSubstr(c.words)));
    EXPECT_EQ(run.out, "");
  }
}

// Ids are read as a clerk writes them: leading zeros are no octal.
TEST_F(TolvaneProgram, NumbersOnTheCommandLineAreDecimal) {
  SeedDemo();
  ProgramRun lookup = OnStore({"lookup", "004", kColaBarcode});
  EXPECT_EQ(lookup.status, 0) << lookup.err;
  EXPECT_THAT(lookup.out, HasSubstr("item 1001"));
  ProgramRun del = OnStore({"delete", "+04", "01001"});
  EXPECT_EQ(del.status, 0) << del.err;
  EXPECT_THAT(del.out, HasSubstr("of item 1001 of item class 4"));
}

TEST_F(TolvaneProgram, InitCreatesTheDefaultStoreAndSeedsTheDemoOnce) {
  ProgramRun created = Tolvane({"init"});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "tolvane" / "store.db"));
  EXPECT_THAT(created.out, HasSubstr("schema version"));

  ProgramRun seeded = Tolvane({"init", "--demo"});
  ASSERT_EQ(seeded.status, 0) << seeded.err;
  EXPECT_THAT(seeded.out, HasSubstr("Seeded the demo"));
  ProgramRun again = Tolvane({"init", "--demo"});
  EXPECT_EQ(again.status, 0);
  EXPECT_THAT(again.out, HasSubstr("holds the demo already"));

  ProgramRun lookup = Tolvane({"--lang", "en", "lookup", "4", kColaBarcode});
  EXPECT_EQ(lookup.status, 0) << lookup.err;
  EXPECT_THAT(lookup.out, AllOf(HasSubstr("item 1001"), HasSubstr("01.001"),
                                HasSubstr("可口可乐 500ml")));
}

TEST_F(TolvaneProgram, CommandsOnAMissingStoreSayHowToCreateOne) {
  ProgramRun run = OnStore({"lookup", "4", kColaBarcode});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("tolvane init"));
  EXPECT_FALSE(std::filesystem::exists(store_));
}

TEST_F(TolvaneProgram, LookupDeleteAndTheFieldRightsOfTheUser) {
  SeedDemo();
  // As grep does: found nothing, exit 1.
  ProgramRun none = OnStore({"lookup", "4", "0000000000000"});
  EXPECT_EQ(none.status, 1);
  EXPECT_THAT(none.out, HasSubstr("No item of item class 4 holds the barcode 0000000000000"));
  // The answer names the barcode as it is read: folded, its spaces dropped.
  ProgramRun wide = OnStore({"lookup", "4", "\u3000６９０１ "});
  EXPECT_EQ(wide.status, 1);
  EXPECT_THAT(wide.out, HasSubstr("holds the barcode 6901."));

  ProgramRun li = OnStore({"--user", "li", "lookup", "4", kColaBarcode});
  EXPECT_THAT(li.out, AllOf(HasSubstr("code *****"), HasSubstr("name 可口可乐 500ml")));
  ProgramRun wang = OnStore({"--user", "wang", "lookup", "4", kColaBarcode});
  EXPECT_THAT(wang.out, AllOf(HasSubstr("code 01.001"), HasSubstr("name *****"),
                              Not(HasSubstr("可口可乐"))));

  EXPECT_EQ(li.status, 0);
}

// A server store knows who logged in: its field rights count, and a --user
// naming someone else is refused before anything is shown.
TEST_F(TolvaneProgram, OnAServerStoreEveryCommandRefusesAnotherUser) {
  if (!OnServer()) GTEST_SKIP() << "only a server store authenticates its users";
  SeedDemo();
  const std::string as_li = services::testing::PgTestServer::AsLogin(store_, "li");
  WriteFile(dir_ / "set.json",
            R"([{"Mode":"0","NO":"1","FTypeID":4,"FItemID":1002,"FBarCode":"AS-WANG-1","FRemark":"","FID":""}])");
  WriteFile(dir_ / "in.csv", "01.002,AS-WANG-2,\n");
  const std::vector<std::vector<std::string>> commands = {
      {"lookup", "4", kColaBarcode},
      {"lookup", "4", "0000000000000"},  // not even that no item holds it
      {"history", "4", "1001"},
      {"history", "--barcode", kColaBarcode, "--csv"},
      {"export", "--type", "4"},
      {"label", "4", "1001", "--barcode", kColaBarcode, "--out", "a.svg"},
      // Nor does it write, or open a window, under a name that is not its own.
      {"save", "set.json"},
      {"import", "in.csv", "--type", "4"},
      {"delete", "4", "1001"},
      {"option", "repeats", "on"},
      {"edit", "4", "1001", "--script", "-"},
      {"browse", "--look", "--script", "-"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(::testing::PrintToString(command));
    std::vector<std::string> args = {"--store", as_li, "--lang", "en", "--user", "wang"};
    args.insert(args.end(), command.begin(), command.end());
    ProgramRun run = Tolvane(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("names the user wang, but the store authenticated the login "
                                   "li: on a server store the field rights are those of the login"));
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.svg"));
  }
  // Naming the login itself is no claim.
  ProgramRun li = Tolvane({"--store", as_li, "--user", "li", "lookup", "4", kColaBarcode});
  EXPECT_EQ(li.status, 0) << li.err;
  EXPECT_THAT(li.out, AllOf(HasSubstr("code *****"), HasSubstr("name 可口可乐 500ml")));
  // Nothing was written.
  ProgramRun exported = OnStore({"export", "--type", "4"});
  EXPECT_THAT(exported.out, AllOf(HasSubstr(kColaBarcode), Not(HasSubstr("AS-WANG"))));
  EXPECT_THAT(OnStore({"option", "repeats"}).out, HasSubstr("off"));
}

// The audit trail: who deleted, masked as lookup masks, a table or CSV.
TEST_F(TolvaneProgram, HistoryPrintsTheStoredChangesMaskedByTheUsersRights) {
  SeedDemo();
  ASSERT_EQ(OnStore({"--user", "li", "delete", "4", "1001"}).status, 0);

  ProgramRun table = OnStore({"--user", "wang", "history", "4", "1001"});
  EXPECT_EQ(table.status, 0) << table.err;
  std::vector<std::string> lines;
  std::istringstream text(table.out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << table.out;  // header, 2 imported, 2 deleted
  EXPECT_THAT(lines[0], AllOf(StartsWith("time (UTC)"), HasSubstr("barcode id  barcode before")));
  EXPECT_THAT(lines[4], AllOf(HasSubstr("  li  "), HasSubstr("item cleared"),
                              HasSubstr("01.001"), HasSubstr("*****")));
  EXPECT_THAT(table.out, AllOf(HasSubstr(kColaBarcode), Not(HasSubstr("可口可乐"))));
  // The columns line up: "user" starts where the users do.
  EXPECT_EQ(lines[0].find("user"), lines[4].find("li  "));

  ProgramRun csv = OnStore({"--user", "li", "history", "--barcode", kColaBarcode, "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_THAT(csv.out,
              StartsWith("time (UTC),user,action,item class,item,code,name,barcode id,barcode before,"));
  EXPECT_THAT(csv.out, AllOf(HasSubstr(",li,item cleared,4,1001,*****,可口可乐 500ml,"),
                             HasSubstr(",imported,4,1001,*****,可口可乐 500ml,"),
                             Not(HasSubstr("01.001"))));

  ProgramRun none = OnStore({"history", "--barcode", "0000"});
  EXPECT_EQ(none.status, 0);
  EXPECT_THAT(none.out, HasSubstr("No stored change names the barcode 0000."));
  // A text no barcode may hold is refused, naming what it holds.
  ProgramRun tab = OnStore({"history", "--barcode", "96385074\t"});
  EXPECT_EQ(tab.status, 2);
  EXPECT_THAT(tab.err, HasSubstr("the barcode holds the control character U+0009"));
}

// The CSV keeps a text as stored; the table keeps its columns under wide
// characters.
TEST_F(TolvaneProgram, HistoryCsvKeepsLineBreaksAndTheTableAlignsWideCharacters) {
  SeedDemo();
  WriteFile(dir_ / "in.csv", "01.002,H-1,\"two\r\nlines\"\n");
  ASSERT_EQ(OnStore({"--user", "\U0001F600\U0001F600店", "import", "in.csv", "--type", "4"}).status,
            0);

  ProgramRun csv = OnStore({"history", "--barcode", "H-1", "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_THAT(csv.out, HasSubstr(",\"two\r\nlines\"\n"));

  ProgramRun table = OnStore({"history", "--barcode", "H-1"});
  EXPECT_EQ(table.status, 0) << table.err;
  std::istringstream text(table.out);
  std::string header, row;
  std::getline(text, header);
  std::getline(text, row);
  EXPECT_THAT(row, HasSubstr("two lines"));
  // Columns on a terminal up to `end`: two for the emoji and the Han
  // character, one for ASCII.
  auto columns = [](const std::string& line, std::size_t end) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < end;) {
      auto byte = static_cast<unsigned char>(line[i]);
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 1;
      width += length == 1 ? 1 : 2;
      i += length;
    }
    return width;
  };
  ASSERT_NE(row.find(" new "), std::string::npos) << table.out;
  EXPECT_EQ(columns(header, header.find("action")), columns(row, row.find("new ")))
      << table.out;
}

// A store named "file:..." is the file of that name, not a URI.
TEST_F(TolvaneProgram, AStoreFileWhoseNameBeginsWithFileIsThatFile) {
  if (OnServer()) GTEST_SKIP() << "a file store";
  ProgramRun init = Tolvane({"--store", "file:x.db", "--lang", "en", "init"});
  EXPECT_EQ(init.status, 0) << init.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "file:x.db"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.db"));
  ProgramRun option = Tolvane({"--store", "file:x.db", "--lang", "en", "option", "repeats"});
  EXPECT_EQ(option.status, 0) << option.err;
  EXPECT_THAT(option.out, HasSubstr("off"));
  // recover reads it as the file of that name too, not an x.db beside it.
  ASSERT_EQ(Tolvane({"--store", "x.db", "--lang", "en", "init"}).status, 0);
  ProgramRun recovered = Tolvane({"--store", "file:x.db", "--lang", "en", "recover", "copy.db"});
  EXPECT_EQ(recovered.status, 0) << recovered.err;
  EXPECT_THAT(recovered.out, HasSubstr("file:x.db"));
  std::filesystem::remove(dir_ / "file:x.db");
  ProgramRun gone = Tolvane({"--store", "file:x.db", "--lang", "en", "recover", "copy2.db"});
  EXPECT_NE(gone.status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "copy2.db"));
}

TEST_F(TolvaneProgram, DeleteSaysHowManyAndRefusesAnItemThatDoesNotExist) {
  SeedDemo();
  struct Case {
    const char* type;
    const char* item;
    int status;
    const char* words;  // on standard output for 0, standard error for 1
  } cases[] = {
      {"4", "1001", 0, "Deleted 2 barcodes of item 1001 of item class 4."},
      {"4", "1001", 0, "The item 1001 of item class 4 has no barcodes; nothing was deleted."},
      {"4", "1003", 0, "Deleted 1 barcode of item 1003 of item class 4."},
      {"4", "99999", 1, "tolvane: there is no item 99999 in item class 4; nothing was deleted"},
      {"8", "1001", 1, "there is no item 1001 in item class 8"},
      {"77", "1", 1, "there is no item 1 in item class 77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.item);
    ProgramRun run = OnStore({"delete", c.type, c.item});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(c.status == 0 ? run.out : run.err, HasSubstr(c.words));
  }
  EXPECT_EQ(OnStore({"lookup", "4", kColaBarcode}).status, 1);
}

// An answer that never reached standard output is no success.
TEST_F(TolvaneProgram, WriteErrorsOnStandardOutputExitWithOne) {
  SeedDemo();
  for (std::vector<std::string> args : {std::vector<std::string>{"export"},
                                        {"export", "--type", "105"},
                                        {"lookup", "4", kColaBarcode},
                                        {"--help"},
                                        {"export", "--help"},
                                        {"--version"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    args.insert(args.begin(), {"--store", store_, "--lang", "en"});
    ProgramRun run = Tolvane(args, "", "", "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("cannot write to standard output: No space left on device"));
  }
}

// A reader that has gone (a closed pipe) is output that could not be
// written: status 1 and the reason, not the end of the program by a signal.
TEST_F(TolvaneProgram, AClosedPipeOnStandardOutputExitsWithOne) {
  SeedDemo();
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  ProgramRun run = Tolvane({"--store", store_, "--lang", "en", "export"}, "", "",
                           "&" + std::to_string(pipe_ends[1]));
  ::close(pipe_ends[1]);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot write to standard output: Broken pipe"));
}

// A direct-mode window run from a script stores what it typed: the lookup
// finds the new owner and a reload shows the row as stored.
TEST_F(TolvaneProgram, ScriptedDirectEditStoresWhatItTyped) {
  SeedDemo();
  WriteFile(dir_ / "enter.txt",
            "# item 1007 has no barcode yet\n"
            "click 2 3\n"
            "type 6901234567999\n"
            "key Tab\n"
            "type \" bulk, 100 pcs \"\n"
            "press cmdOK\n");
  ProgramRun run = OnStore({"edit", "4", "1007", "--script", "enter.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.EventsOf("msgbox").empty()) << run.out;
  std::vector<Json> grids = run.EventsOf("grid");
  ASSERT_EQ(grids.size(), 1u);  // when the window closed
  EXPECT_EQ(grids[0]["rows"][0]["barcode"], "6901234567999");
  EXPECT_EQ(grids[0]["rows"][0]["state"], "1");

  EXPECT_THAT(OnStore({"lookup", "4", "6901234567999"}).out,
              AllOf(HasSubstr("item 1007"), HasSubstr("03.002")));
  ProgramRun reload = OnStore({"edit", "4", "1007", "--script", "-"}, "dump\npress cmdCancel\n");
  ASSERT_EQ(reload.status, 0) << reload.err;
  Json rows = reload.EventsOf("grid").at(0)["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["barcode"], "6901234567999");
  EXPECT_EQ(rows[0]["remark"], " bulk, 100 pcs ");
  EXPECT_EQ(rows[0]["state"], "1");
  EXPECT_NE(rows[0]["fid"], "");
  EXPECT_EQ(rows[1]["mark"], "*");
}

// The editor's text from an input method passes the window's rule for
// typed characters, which keeps '(' out of a barcode.
TEST_F(TolvaneProgram, InputIsTypedTextToTheWindow) {
  SeedDemo();
  ProgramRun run = OnStore({"edit", "4", "1007", "--script", "-"},
                           "click 2 3\nkey F2\ninput \"IN(1\"\npress cmdOK\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.EventsOf("grid").at(0)["rows"][0]["barcode"], "IN1");
  EXPECT_THAT(OnStore({"lookup", "4", "IN1"}).out, HasSubstr("item 1007"));
}

TEST_F(TolvaneProgram, DuplicateIsRefusedWithTheOwnerAndAnUnansweredBoxSaysSo) {
  SeedDemo();
  ProgramRun run = OnStore({"edit", "4", "1007", "--script", "-"},
                    "click 2 3\ntype " + std::string(kColaBarcode) + "\nkey Enter\ndump\n"
                    "press cmdCancel\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Json> boxes = run.EventsOf("msgbox");
  ASSERT_EQ(boxes.size(), 1u) << run.out;
  EXPECT_EQ(boxes[0]["icon"], "information");
  EXPECT_EQ(boxes[0]["buttons"], Json::array({"OK"}));
  EXPECT_THAT(boxes[0]["text"].get<std::string>(),
              AllOf(HasSubstr(kColaBarcode), HasSubstr("01.001"), HasSubstr("可口可乐 500ml")));
  EXPECT_EQ(boxes[0]["answeredBy"], "default");
  EXPECT_EQ(run.EventsOf("grid").at(0)["rows"][0]["barcode"], "");  // erased

  EXPECT_THAT(OnStore({"lookup", "4", kColaBarcode}).out, HasSubstr("item 1001"));

  ProgramRun answered = OnStore({"edit", "4", "1007", "--script", "-"},
                         "click 2 3\ntype " + std::string(kColaBarcode) +
                             "\nkey Enter\nanswer OK\npress cmdCancel\n");
  EXPECT_EQ(answered.EventsOf("msgbox").at(0)["answeredBy"], "script");
}

TEST_F(TolvaneProgram, DuplicateBoxShowsOnlyWhatTheUserMaySeeOfTheOwner) {
  SeedDemo();
  struct Case {
    const char* user;
    const char* shown;
    const char* hidden;
  };
  for (const Case& c : {Case{"li", "可口可乐 500ml", "01.001"}, Case{"wang", "01.001", "可口可乐"}}) {
    SCOPED_TRACE(c.user);
    ProgramRun run = OnStore({"--user", c.user, "edit", "4", "1007", "--script", "-"},
                             "click 2 3\ntype " + std::string(kColaBarcode) +
                                 "\nkey Enter\npress cmdCancel\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Json> boxes = run.EventsOf("msgbox");
    ASSERT_EQ(boxes.size(), 1u) << run.out;
    EXPECT_THAT(boxes[0]["text"].get<std::string>(),
                AllOf(HasSubstr("*****"), HasSubstr(c.shown), Not(HasSubstr(c.hidden))));
  }
}

// The row number stands apart from a Latin label, next to a Chinese one.
TEST_F(TolvaneProgram, AScriptedRunPrintsACheckDigitHintWhenARowGetsOne) {
  SeedDemo();
  ProgramRun run = OnStore({"edit", "4", "1007", "--script", "-"},
                           "click 2 3\ntype 6920000000018\nkey Enter\ndump\n"
                           "click 2 3\nkey F2\nkey Backspace\ntype 2\nkey Enter\n"
                           "press cmdCancel\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Json> events = run.Events();
  ASSERT_EQ(events.size(), 3u) << run.out;
  EXPECT_EQ(events[0], Json::parse(R"({"event":"hint","window":"frmBarCode","row":2,"no":"1",
      "barcode":"6920000000018",
      "hint":"The check digit of this EAN-13 code should be 2, not 8."})"));
  // The rows say which barcode has a hint; the fixed one has none.
  ASSERT_EQ(events[1]["event"], "grid");
  EXPECT_EQ(events[1]["rows"][0]["hint"], events[0]["hint"]);
  EXPECT_FALSE(events[1]["rows"][1].contains("hint"));
  ASSERT_EQ(events[2]["event"], "grid");
  EXPECT_EQ(events[2]["rows"][0]["barcode"], "6920000000012");
  EXPECT_FALSE(events[2]["rows"][0].contains("hint"));
}

TEST_F(TolvaneProgram, TheEmptyBarcodeMessageNamesTheRowInEachLanguage) {
  SeedDemo();
  const std::string empty = "click 2 3\ntype \"   \"\nkey Enter\npress cmdOK\npress cmdCancel\n";
  const std::string control = "click 2 3\ntype A\ninput \"A\\tB\"\nkey Enter\npress cmdCancel\n";
  struct Case {
    const char* lang;
    const std::string& script;
    const char* start;
  } cases[] = {{"en", empty, "No. 1: the barcode must not be empty."},
               {"chs", empty, "序号1条码内容不可为空"},
               {"cht", empty, "序號1的條碼內容不可為空"},
               {"en", control, "No. 1: the barcode holds an invisible or control character"},
               {"chs", control, "序号1条码含有不可见字符"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.start);
    ProgramRun run = Tolvane({"--store", store_, "--lang", c.lang, "edit", "4", "1007", "--script",
                              "-"},
                             c.script);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Json> boxes = run.EventsOf("msgbox");
    ASSERT_EQ(boxes.size(), 1u) << run.out;
    EXPECT_THAT(boxes[0]["text"].get<std::string>(), StartsWith(c.start));
  }
}

TEST_F(TolvaneProgram, LockedItemsOfferNoEntryRow) {
  SeedDemo();
  for (const char* item : {"1005", "1006"}) {  // deleted, checked
    SCOPED_TRACE(item);
    ProgramRun run = OnStore({"edit", "4", item, "--script", "-"}, "dump\nclick 2 3\ntype X\ndump\n");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const Json& grid : run.EventsOf("grid")) {
      ASSERT_FALSE(grid["rows"].empty());
      for (const Json& row : grid["rows"]) {
        EXPECT_NE(row["mark"], "*");
        EXPECT_TRUE(row["locked"].get<bool>());
        EXPECT_NE(row["barcode"], "X");
      }
    }
  }
}

// Vector mode: the host's vector comes in, the confirmed change set goes
// out, and `save` stores it.
TEST_F(TolvaneProgram, VectorModeRoundThenSave) {
  SeedDemo();
  WriteFile(dir_ / "in.json",
            R"([{"Mode":"0","NO":"1","FTypeID":4,"FItemID":1002,"FBarCode":"VEC-1","FRemark":"from host","FID":""}])");
  ProgramRun run = OnStore({"edit", "4", "1002", "--mode", "0", "--in", "in.json", "--out", "out.json",
                     "--script", "-"},
                    "click 3 3\ntype VEC-2\npress cmdOK\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Json> results = run.EventsOf("result");
  ASSERT_EQ(results.size(), 1u) << run.out;
  Json change_set = Json::parse(ReadFile(dir_ / "out.json"));
  EXPECT_EQ(change_set, results[0]["vecBarCode"]);
  ASSERT_EQ(change_set.size(), 2u);
  EXPECT_EQ(change_set[0]["FBarCode"], "VEC-1");
  EXPECT_EQ(change_set[1]["FBarCode"], "VEC-2");
  EXPECT_EQ(change_set[1]["Mode"], "0");
  EXPECT_EQ(change_set[1]["FItemID"], 1002);
  // Nothing is stored before the host saves.
  EXPECT_THAT(OnStore({"lookup", "4", "VEC-2"}).out, HasSubstr("No item"));

  ProgramRun saved = OnStore({"save", "out.json"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_THAT(saved.out, HasSubstr("2 records"));
  EXPECT_THAT(OnStore({"lookup", "4", "VEC-2"}).out, HasSubstr("item 1002"));

  // Saved twice, the barcodes are repeats: the store refuses, naming them.
  ProgramRun twice = OnStore({"save", "out.json"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_THAT(twice.err, AllOf(HasSubstr("tolvane: the change set of 2 records (2 new) was not "
                                         "stored: record 1 (row 1) has the barcode \"VEC-1\""),
                               Not(HasSubstr("The change set was not stored"))));

  // A cancelled window hands nothing back.
  ProgramRun cancelled = OnStore({"edit", "4", "1002", "--mode", "0", "--in", "in.json", "--out",
                           "none.json", "--script", "-"},
                          "press cmdCancel\n");
  EXPECT_EQ(cancelled.status, 0) << cancelled.err;
  EXPECT_TRUE(cancelled.EventsOf("result").empty());
  EXPECT_EQ(Json::parse(ReadFile(dir_ / "none.json")), Json::array());
  // Edited in place, the host's file outlives a cancel or the close box.
  const std::string host_vector = ReadFile(dir_ / "in.json");
  for (const char* closing : {"press cmdCancel\n", "close\n"}) {
    ProgramRun in_place = OnStore(
        {"edit", "4", "1002", "--mode", "0", "--in", "in.json", "--out", "in.json", "--script", "-"},
        closing);
    EXPECT_EQ(in_place.status, 0) << in_place.err;
    EXPECT_EQ(ReadFile(dir_ / "in.json"), host_vector) << closing;
  }
}

// A change set that cannot be written whole leaves the file as it was,
// and the run fails: here the host's own vector, edited in place.
TEST_F(TolvaneProgram, AnOutFileCutShortKeepsWhatItHeld) {
  SeedDemo();
  std::string vector = "[";
  for (int i = 1; i <= 3000; ++i) {
    if (i > 1) vector += ",";
    vector += R"({"Mode":"0","NO":")" + std::to_string(i) +
              R"(","FTypeID":4,"FItemID":1002,"FBarCode":"BIG-)" + std::to_string(i) +
              R"(","FRemark":"","FID":""})";
  }
  vector += "]";
  WriteFile(dir_ / "big.json", vector);
  shell_prefix_ = "ulimit -f 100; ";  // 100 KB: the change set needs more
  ProgramRun run = Tolvane({"--store", store_, "edit", "4", "1002", "--mode", "0", "--in",
                            "big.json", "--out", "big.json", "--script", "-"},
                           "press cmdOK\n", "", "/dev/null");
  shell_prefix_.clear();
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot write big.json: File too large"));
  EXPECT_EQ(ReadFile(dir_ / "big.json"), vector);
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find(".big.json"), std::string::npos)
        << entry.path();
  }
}

// The check that --out can be written, made before the window opens,
// leaves nothing behind: a dangling link stays a link, and the change set
// is written through it, as through a link to a file.
TEST_F(TolvaneProgram, AnOutFileThatIsALinkIsWrittenThroughIt) {
  SeedDemo();
  WriteFile(dir_ / "in.json", "[]");
  WriteFile(dir_ / "held.json", "old");
  std::filesystem::create_symlink("held.json", dir_ / "to-file.json");
  std::filesystem::create_symlink("made.json", dir_ / "dangling.json");
  for (const char* link : {"to-file.json", "dangling.json"}) {
    SCOPED_TRACE(link);
    ProgramRun run = OnStore(
        {"edit", "4", "1007", "--mode", "0", "--in", "in.json", "--out", link, "--script", "-"},
        "press cmdCancel\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / link));
    EXPECT_EQ(ReadFile(dir_ / link), "[]\n");
  }
  EXPECT_EQ(ReadFile(dir_ / "held.json"), "[]\n");
  EXPECT_EQ(ReadFile(dir_ / "made.json"), "[]\n");
  // A link into a folder that is not there is named as such.
  std::filesystem::create_symlink("nowhere/x.json", dir_ / "lost.json");
  ProgramRun lost = OnStore(
      {"edit", "4", "1007", "--mode", "0", "--in", "in.json", "--out", "lost.json", "--script", "-"},
      "press cmdCancel\n");
  EXPECT_EQ(lost.status, 2);
  EXPECT_THAT(lost.err, HasSubstr("cannot write lost.json: there is no folder nowhere"));
}

TEST_F(TolvaneProgram, BrowseShowsWhatTheFilterAdmits) {
  SeedDemo();
  ProgramRun run = OnStore({"browse", "--filter", "FTypeID=4 and FBarCode like 'WH-%'", "--script", "-"},
                    "dump\n");
  ASSERT_EQ(run.status, 0) << run.err;
  Json rows = run.EventsOf("grid").at(0)["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["barcode"], "WH-02-0001");
  EXPECT_EQ(rows[1]["mark"], "*");
}

// Rows the clerk confirmed that the store refused, or that a scripted
// window still held when the host had to shut it, make the run fail and
// are named; rows the clerk chose not to save do not.
TEST_F(TolvaneProgram, AWindowRunWhoseRowsWereNotStoredExitsWithOne) {
  SeedDemo();
  struct Case {
    const char* what;
    const char* item;
    std::string script;
    int status;
    const char* words;
  } cases[] = {
      {"the store refuses", "99999", "click 2 3\ntype ZZ-1\npress cmdOK\n", 1,
       "tolvane: 1 row (1 new) of the window was not stored: record 1 (row 1) names item 99999, "
       "which does not exist in item class 4."},
      {"cancelled after the refusal", "99999",
       "click 2 3\ntype ZZ-1\npress cmdOK\nanswer OK\npress cmdCancel\n", 1,
       "1 row (1 new) of the window was not stored: record 1 (row 1) names item 99999"},
      {"the window refuses at the end", "1007",
       "click 2 3\ntype ZZ-2\nkey Enter\ntype \"  \"\nkey Enter\n", 1,
       "1 row (1 new) of the window was not stored: the window refused to save it (No. 2: the "
       "barcode must not be empty."},
      {"the clerk says No", "1007", "click 2 3\ntype ZZ-3\nclose\nanswer No\n", 0, ""},
      {"stored", "1007", "click 2 3\ntype ZZ-4\npress cmdOK\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run = OnStore({"edit", "4", c.item, "--script", "-"}, c.script);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_THAT(run.err, HasSubstr(c.words));
    }
  }
  EXPECT_EQ(OnStore({"lookup", "4", "ZZ-3"}).status, 1);
  EXPECT_EQ(OnStore({"lookup", "4", "ZZ-4"}).status, 0);
}

// In mode 0 the rows of a window whose OK was refused, shut by the host
// when the script ended, were handed back to no one: the run fails and
// says so in the session's language. A clerk's Cancel or close box after
// the refusal is no failure; what the script had left then is noted.
TEST_F(TolvaneProgram, AVectorWindowShutAfterARefusedOkExitsWithOne) {
  SeedDemo();
  WriteFile(dir_ / "in.json", "[]");
  const std::string refused =
      "click 2 3\ntype V-1\nkey Enter\nclick 3 4\ntype a remark\npress cmdOK\n";
  struct Case {
    const char* lang;
    std::string script;
    int status;
    const char* words;
  } cases[] = {
      {"en", refused, 1,
       "tolvane: 1 row (1 new) of the window was not handed back: the window refused its OK "
       "(No. 2: the barcode must not be empty."},
      {"chs", refused, 1,
       "tolvane: 窗口中的 1 行（1 条新增）未交回：窗口拒绝了“确定”（序号2条码内容不可为空"},
      {"cht", refused, 1,
       "tolvane: 視窗中的 1 列（1 筆新增）未交回：視窗拒絕了「確定」（序號2的條碼內容不可為空"},
      {"en", refused + "press cmdCancel\n", 0, ""},
      {"en", refused + "close\n", 0, ""},
      {"en", refused + "close\ndump\n", 0,
       "tolvane: note: the window closed after line 7 of <stdin>; the actions after it were "
       "not run"},
      {"en", refused + "press cmdCancel\nanswer OK\n", 0, "note: the window closed after line 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + ": " + c.script);
    std::filesystem::remove(dir_ / "out.json");
    ProgramRun run = Tolvane({"--store", store_, "--lang", c.lang, "edit", "4", "1007", "--mode",
                              "0", "--in", "in.json", "--out", "out.json", "--script", "-"},
                             c.script);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.words == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_THAT(run.err, HasSubstr(c.words));
    }
    EXPECT_TRUE(run.EventsOf("result").empty()) << run.out;
    EXPECT_EQ(ReadFile(dir_ / "out.json"), "[]\n");
  }
}

// The browse window stores what the clerk changes or deletes there, refuses
// rows typed anew, and with --look stores nothing and says so.
TEST_F(TolvaneProgram, BrowseStoresChangesAndDeletionsButNoNewRows) {
  SeedDemo();
  const std::vector<std::string> browse = {"browse", "--filter", "FTypeID=105", "--script", "-"};
  ProgramRun edited = OnStore(browse, "click 2 4\ntype bulk\nclick 3 3\npress cmdDelete\npress cmdOK\n");
  ASSERT_EQ(edited.status, 0) << edited.err;
  EXPECT_TRUE(edited.EventsOf("msgbox").empty()) << edited.out;
  const std::string stored = "item,barcode,remark\nP.001,6909990000110,bulk\n";
  EXPECT_EQ(OnStore({"export", "--type", "105"}).out, stored);

  ProgramRun typed = OnStore(browse, "click 3 3\ntype NEW-1\npress cmdOK\n");
  EXPECT_EQ(typed.status, 1);
  std::vector<Json> boxes = typed.EventsOf("msgbox");
  ASSERT_FALSE(boxes.empty()) << typed.out;
  EXPECT_THAT(boxes[0]["text"].get<std::string>(),
              AllOf(StartsWith("No. 2: it is a new barcode"),
                    HasSubstr("Barcodes are added in an item's own window.")));
  EXPECT_THAT(typed.err, HasSubstr("1 row (1 new) of the window was not stored"));

  for (const char* look : {"--look", "--mode=0"}) {
    SCOPED_TRACE(look);
    std::vector<std::string> args = browse;
    args.insert(args.begin() + 1, look);
    ProgramRun looked = OnStore(args, "click 2 4\ntype other\nclick 3 3\ntype NEW-2\npress cmdOK\n");
    EXPECT_EQ(looked.status, 0) << looked.err;
    EXPECT_THAT(looked.err, HasSubstr("tolvane: note: nothing was stored: the window was opened to "
                                      "look only, so its changes to 2 rows (1 new, 1 changed) "
                                      "were dropped"));
    ProgramRun unchanged = OnStore(args, "dump\n");
    EXPECT_EQ(unchanged.err, "");
  }
  EXPECT_EQ(OnStore({"export", "--type", "105"}).out, stored);
  EXPECT_EQ(OnStore({"browse", "--look", "--mode", "1", "--script", "-"}).status, 2);
}

// A window that cannot open on the display says why in the standard box,
// not only on standard error: an unattended run saves that box as its
// picture.
TEST_F(TolvaneProgram, TooManyBarcodesForTheRealWindowShowTheErrorBox) {
#ifndef TOLVANE_APP_WITH_QT
  // Spares filling a store for a window this build cannot show.
  GTEST_SKIP() << "built without the Qt front end";
#endif
  SeedDemo();
  std::string csv = "item,barcode,remark\n";
  for (int i = 0; i < 32768; ++i) csv += "P.001,B" + std::to_string(100000 + i) + ",\n";
  WriteFile(dir_ / "many.csv", csv);
  ASSERT_EQ(OnStore({"import", "many.csv", "--type", "105"}).status, 0);

  ProgramRun run = OnStore({"browse"}, "",
                           "TOLVANE_SCREENSHOT=box.png QT_QPA_PLATFORM=offscreen");
  if (run.err.find("without a display front end") != std::string::npos) {
    GTEST_SKIP() << "built without the Qt front end";
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("at most 32767 barcodes"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "box.png")) << run.err;
}

TEST_F(TolvaneProgram, FindDialogHelpAndMaskedCodes) {
  SeedDemo();
  ProgramRun run = OnStore({"--user", "li", "edit", "4", "1001", "--script", "-"},
                    "key F1\npress cmdFind\nset txtbarCode 690123456\nchoose cboMatch 1\n"
                    "press cmdOK\ndump\npress cmdCancel\npress cmdCancel\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Json> help = run.EventsOf("help");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0]["topic"], 370094);
  std::vector<Json> lists = run.EventsOf("list");
  ASSERT_EQ(lists.size(), 2u);  // the dump and the close
  ASSERT_EQ(lists[0]["rows"].size(), 2u);
  EXPECT_EQ(lists[0]["rows"][0]["code"], "*****");
  EXPECT_EQ(lists[0]["rows"][0]["name"], "可口可乐 500ml");
  EXPECT_EQ(lists[0]["rows"][0]["barcode"], kColaBarcode);
}

TEST_F(TolvaneProgram, ImportWithOneBadLineStoresNothingAndNamesIt) {
  SeedDemo();
  WriteFile(dir_ / "bad.csv",
            "item,barcode,remark\n"
            "01.003,IMP-1,first\n"
            "03.002,IMP-2,\n"
            "99.999,IMP-3,no such item\n"
            "03.002,\"IMP-4\",\"with, comma\"\n");
  ProgramRun bad = OnStore({"import", "bad.csv", "--type", "4"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, AllOf(HasSubstr("bad.csv:4:"), HasSubstr("99.999"),
                             HasSubstr("1 of 4 lines refused"), Not(HasSubstr("bad.csv:2:"))));
  for (const char* code : {"IMP-1", "IMP-2", "IMP-4"}) {
    EXPECT_THAT(OnStore({"lookup", "4", code}).out, HasSubstr("No item")) << code;
  }

  WriteFile(dir_ / "more.csv",
            "01.003,IMP-1,first\n"
            "03.002,IMP-2,\n"
            "02.002,IMP-5,deleted item\n"
            "01.003,IMP-1,again\n"
            "01.003," + std::string(kColaBarcode) + ",stored for 01.001\n"
            "01.003,   ,\n"
            "01.003\n");
  ProgramRun many = OnStore({"import", "more.csv", "--type", "4"});
  EXPECT_EQ(many.status, 1);
  EXPECT_THAT(many.err, AllOf(HasSubstr("more.csv:3: the item 02.002 is deleted"),
                              HasSubstr("more.csv:4: the barcode IMP-1 is on line 1"),
                              HasSubstr("more.csv:5: the barcode " + std::string(kColaBarcode) +
                                        " is stored already, for the item 01.001"),
                              HasSubstr("more.csv:6: the barcode is empty"),
                              HasSubstr("more.csv:7: expected item code, barcode and remark")));
  // The holder as the importing user may see it: wang may not see names.
  ProgramRun as_wang = OnStore({"--user", "wang", "import", "more.csv", "--type", "4"});
  EXPECT_EQ(as_wang.status, 1);
  EXPECT_THAT(as_wang.err, AllOf(HasSubstr("more.csv:5: the barcode " + std::string(kColaBarcode) +
                                           " is stored already, for the item 01.001 *****"),
                                 Not(HasSubstr("可口可乐"))));
  // A line names its item by code, so li, who may not see the codes of
  // class 4, imports nothing into it, and no line tells which codes exist;
  // into class 105, whose codes li sees, the import goes on.
  WriteFile(dir_ / "typed.csv", "type,item,barcode\n105,P.001,IMP-9\n4,99.999,IMP-10\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import", "more.csv", "--type", "4"},
        std::vector<std::string>{"import", "typed.csv"}}) {
    std::vector<std::string> as_li = {"--user", "li"};
    as_li.insert(as_li.end(), args.begin(), args.end());
    ProgramRun run = OnStore(as_li);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvane: the user li may not see the item codes of item class 4; nothing "
                       "was imported\n");
  }
  EXPECT_THAT(OnStore({"lookup", "105", "IMP-9"}).out, HasSubstr("No item"));
  WriteFile(dir_ / "visible.csv", "type,item,barcode\n105,P.001,IMP-9\n");
  ProgramRun visible = OnStore({"--user", "li", "import", "visible.csv"});
  EXPECT_EQ(visible.status, 0) << visible.err;

  WriteFile(dir_ / "good.csv", "01.003,IMP-1,first\n03.002,\"IMP-4\",\"with, comma\"\n");
  ProgramRun good = OnStore({"import", "good.csv", "--type", "4"});
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_THAT(good.out, HasSubstr("Imported 2 barcodes"));

  ProgramRun exported = OnStore({"export", "--type", "4", "--filter", "FBarCode like 'IMP-%'"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "item,barcode,remark\n01.003,IMP-1,first\n03.002,IMP-4,\"with, comma\"\n");
  // What export writes, import reads.
  ProgramRun deleted = OnStore({"delete", "4", "1003"});
  ASSERT_EQ(deleted.status, 0);
  WriteFile(dir_ / "round.csv", exported.out);
  ASSERT_EQ(OnStore({"delete", "4", "1007"}).status, 0);
  ProgramRun round = OnStore({"import", "round.csv", "--type", "4"});
  EXPECT_EQ(round.status, 0) << round.err;
}

TEST_F(TolvaneProgram, ImportWarnsOfAWrongCheckDigitAndStoresTheLineAllTheSame) {
  SeedDemo();
  WriteFile(dir_ / "digits.csv",
            "item,barcode,remark\n"
            "01.003,6901234567891,wrong digit\n"
            "01.003,96385074,right digit\n"
            "03.002,036000291459,\n"
            "03.002,CD-1,no GTIN\n");
  ProgramRun run = OnStore({"import", "digits.csv", "--type", "4"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "digits.csv:2: warning: the check digit of this EAN-13 code should be 2, not 1\n"
            "digits.csv:4: warning: the check digit of this UPC-A code should be 2, not 9\n");
  EXPECT_THAT(run.out, HasSubstr("Imported 4 barcodes"));
  for (const char* code : {"6901234567891", "036000291459", "96385074"}) {
    EXPECT_THAT(OnStore({"lookup", "4", code}).out, Not(HasSubstr("No item"))) << code;
  }

  // Beside a refused line the warnings keep their place; nothing is stored.
  WriteFile(dir_ / "mixed.csv", "99.999,CD-2,\n01.003,6901234567883,\n");
  ProgramRun mixed = OnStore({"import", "mixed.csv", "--type", "4"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_THAT(mixed.err,
              StartsWith("mixed.csv:1: item class 4 has no item with the code '99.999'\n"
                         "mixed.csv:2: warning: the check digit of this EAN-13 code should be 5, "
                         "not 3\n"));
  EXPECT_THAT(OnStore({"lookup", "4", "6901234567883"}).out, HasSubstr("No item"));

  // A store that requires check digits refuses such a line instead.
  services::CreateStore(store_)->SetOption(services::StoreOption::kCheckDigitsRequired, true);
  WriteFile(dir_ / "strict.csv", "01.003,CD-3,\n01.003,6901234567883,\n");
  ProgramRun strict = OnStore({"import", "strict.csv", "--type", "4"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.err,
            "strict.csv:2: the check digit of this EAN-13 code should be 5, not 3\n"
            "tolvane: 1 of 2 lines refused; nothing was imported\n");
  EXPECT_THAT(OnStore({"lookup", "4", "CD-3"}).out, HasSubstr("No item"));
}

TEST_F(TolvaneProgram, OptionPrintsAndSetsTheStoresOptionsAndRefusesWhileRepeatsStand) {
  SeedDemo();
  ProgramRun list = OnStore({"option"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "repeats           off\ncheck-digits      off\ngtin-equivalence  off\n");
  ProgramRun set = OnStore({"option", "check-digits", "on"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "The option check-digits is on now.\n");
  EXPECT_EQ(OnStore({"option", "Check-Digits"}).out, "on\n");
  // The window refuses a wrong check digit as it is typed.
  ProgramRun typed = OnStore({"edit", "4", "1007", "--script", "-"},
                             "click 2 3\ntype 6901234567898\nkey Enter\npress cmdCancel\n");
  EXPECT_EQ(typed.status, 0) << typed.err;
  std::vector<Json> boxes = typed.EventsOf("msgbox");
  ASSERT_EQ(boxes.size(), 1u) << typed.out;
  EXPECT_THAT(boxes[0]["text"].get<std::string>(), HasSubstr("should be 2, not 8"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"option", "colour"}, {"option", "repeats", "yes"}}) {
    ProgramRun wrong = OnStore(args);
    EXPECT_EQ(wrong.status, 2) << wrong.err;
    EXPECT_THAT(wrong.err, AnyOf(HasSubstr("there is no option colour; the options are repeats, "
                                           "check-digits, gtin-equivalence"),
                                 HasSubstr("VALUE must be one of on, off, not yes")));
  }
  if (OnServer()) {
    ProgramRun clerk = OnStore({"--user", "li", "option", "repeats", "on"});
    EXPECT_EQ(clerk.status, 1);
    EXPECT_THAT(clerk.err, HasSubstr("the login li may not change the options of this store"));
  }

  // Repeats on, Cola's barcode given to a second item: repeats stay on.
  ASSERT_EQ(OnStore({"option", "repeats", "on"}).status, 0);
  WriteFile(dir_ / "repeat.csv", std::string("01.003,") + kColaBarcode + ",\n");
  ASSERT_EQ(OnStore({"import", "repeat.csv", "--type", "4"}).status, 0);
  ProgramRun refused = OnStore({"option", "repeats", "off"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "tolvane: Repeats were not switched off: 1 barcode is held more than once in its item "
            "class:\n"
            "  item class 4, barcode \"6901234567892\": item 01.001 \"可口可乐 500ml\", item "
            "01.003 \"Dove Milk Chocolate 43g\"\n"
            "Nothing was changed; remove the repeats first.\n");
  EXPECT_EQ(OnStore({"option", "repeats"}).out, "on\n");

  // GTIN equivalence: lookup finds another form; import refuses one.
  ASSERT_EQ(OnStore({"option", "gtin-equivalence", "on"}).status, 0);
  EXPECT_THAT(OnStore({"lookup", "4", "06901234567892"}).out, HasSubstr("01.001"));
  ASSERT_EQ(OnStore({"delete", "4", "1003"}).status, 0);
  ASSERT_EQ(OnStore({"option", "repeats", "off"}).status, 0);
  WriteFile(dir_ / "forms.csv", "01.003,012345678905,\n01.002,0012345678905,\n"
                                "01.003,06901234567892,\n");
  ProgramRun forms = OnStore({"import", "forms.csv", "--type", "4"});
  EXPECT_EQ(forms.status, 1);
  EXPECT_EQ(forms.err,
            "forms.csv:2: the barcode 0012345678905 or another form of its product code is on "
            "line 1 already\n"
            "forms.csv:3: the barcode 06901234567892 is stored already as 6901234567892, for the "
            "item 01.001 可口可乐 500ml\n"
            "tolvane: 2 of 3 lines refused; nothing was imported\n");
}

// The store's errors while `option` reads or sets the options name the
// service that does so, as every other command's errors name theirs.
TEST_F(TolvaneProgram, OptionErrorsNameTheServiceAsTheirSource) {
  if (OnServer()) GTEST_SKIP() << "another tool breaks the store file";
  SeedDemo();
  struct Case {
    std::vector<std::string> args;
    const char* sql;  // breaks the store as the case needs it
    const char* says;
  } cases[] = {
      {{"option", "check-digits", "on"},
       "CREATE TRIGGER refuse BEFORE UPDATE ON t_SystemOption BEGIN SELECT RAISE(ABORT, 'no "
       "writes'); END; CREATE TRIGGER refuse_new BEFORE INSERT ON t_SystemOption BEGIN SELECT "
       "RAISE(ABORT, 'no writes'); END",
       "source Sarnix.clsServerBarCodeUpdate: running a statement of the store: no writes"},
      {{"option"},
       "ALTER TABLE t_SystemOption RENAME TO t_Gone",
       "source Sarnix.clsServerBarCodeInfo: preparing a statement of the store: no such table: "
       "t_SystemOption"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Sql(c.sql);
    ProgramRun run = OnStore(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.says));
  }
}

// A file far longer than what the import checks and stores at a time: the
// repeats are found across those pieces, named by their lines, and nothing
// is stored until every line passed; the audit trail has the user's rows.
TEST_F(TolvaneProgram, ALongImportFindsRepeatsAcrossTheWholeFile) {
  SeedDemo();
  std::string csv = "item,barcode,remark\r\n";
  for (int i = 0; i < 12000; ++i) {
    csv += (i % 2 == 0 ? "P.001" : "P.002") + std::string(",L") + std::to_string(100000 + i) +
           (i == 3 ? ",\"two\nlines\"" : ",") + "\r\n";
  }
  std::string bad = csv;
  bad += "P.002,L100002,\r\n";      // line 12003: the barcode of line 4
  bad += "P.001,L111999,\r\n";      // line 12004: the barcode of line 12002 (line 5 holds two)
  bad += "P.001,PLT-1200-0001,\r\n";  // line 12005: stored for P.002
  WriteFile(dir_ / "bad.csv", bad);
  ProgramRun refused = OnStore({"--user", "wang", "import", "bad.csv", "--type", "105"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err,
              AllOf(HasSubstr("bad.csv:12003: the barcode L100002 is on line 4 already\n"
                              "bad.csv:12004: the barcode L111999 is on line 12002 already\n"
                              "bad.csv:12005: the barcode PLT-1200-0001 is stored already, for "
                              "the item P.002 Wooden Pallet"),
                    HasSubstr("3 of 12003 lines refused; nothing was imported")));
  EXPECT_EQ(OnStore({"lookup", "105", "L100000"}).status, 1);

  WriteFile(dir_ / "good.csv", csv);
  ProgramRun good = OnStore({"--user", "wang", "import", "good.csv", "--type", "105"});
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_THAT(good.out, HasSubstr("Imported 12000 barcodes into item class 105 from good.csv."));
  ProgramRun history = OnStore({"history", "--barcode", "L111999", "--csv"});
  EXPECT_THAT(history.out, HasSubstr(",wang,new,105,105002,P.002,"));
  ProgramRun exported = OnStore({"export", "--type", "105", "--filter", "FBarCode like 'L1000%'"});
  EXPECT_THAT(exported.out, HasSubstr("P.002,L100003,\"two\nlines\"\n"));
}

// Without --type each line carries its item class, and import takes it
// from there: an export imports again as it is.
TEST_F(TolvaneProgram, AnExportOfEveryClassImportsAgainAsItIs) {
  SeedDemo();
  WriteFile(dir_ / "typed.csv", "type,item,barcode\n4,03.002,RT-1\n105, P.001 ,RT-2\n");
  ProgramRun typed = OnStore({"import", "typed.csv"});
  ASSERT_EQ(typed.status, 0) << typed.err;
  EXPECT_THAT(typed.out, HasSubstr("Imported 2 barcodes into item classes 4, 105 from typed.csv."));

  ProgramRun exported = OnStore({"export", "--filter", "FBarCode like 'RT-%'"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "type,item,barcode,remark\n4,03.002,RT-1,\n105,P.001,RT-2,\n");
  ASSERT_EQ(OnStore({"delete", "4", "1007"}).status, 0);
  ASSERT_EQ(OnStore({"delete", "105", "105001"}).status, 0);
  WriteFile(dir_ / "again.csv", exported.out);
  ProgramRun again = OnStore({"import", "again.csv"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(OnStore({"lookup", "105", "RT-2"}).out, HasSubstr("item 105001"));

  // A header without the remark column is a header.
  WriteFile(dir_ / "plain.csv", "item,barcode\n03.002,RT-3\n");
  ProgramRun plain = OnStore({"import", "plain.csv", "--type", "4"});
  EXPECT_EQ(plain.status, 0) << plain.err;

  ProgramRun both = OnStore({"import", "typed.csv", "--type", "4"});
  EXPECT_EQ(both.status, 2);
  EXPECT_THAT(both.err, HasSubstr("typed.csv names the item class of every line"));

  WriteFile(dir_ / "bad.csv", "type,item,barcode,remark\n77,X,B-1\nx,03.002,B-2\n4,03.002\n4,03.002,B-3\n");
  ProgramRun bad = OnStore({"import", "bad.csv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, AllOf(HasSubstr("bad.csv:2: there is no item class 77"),
                             HasSubstr("bad.csv:3: the item class 'x' is not a whole number"),
                             HasSubstr("bad.csv:4: expected item class, item code, barcode and "
                                       "remark, found 2 fields"),
                             HasSubstr("3 of 4 lines refused; nothing was imported")));
  EXPECT_EQ(OnStore({"lookup", "4", "B-3"}).status, 1);
}

// Long imports and exports show how they go on a terminal, on standard
// error only: the checks, the storing and the export's lines.
TEST_F(TolvaneProgram, LongImportsAndExportsShowProgressOnATerminal) {
  SeedDemo();
  std::string csv = "item,barcode,remark\n";
  for (int i = 0; i < 2000; ++i) csv += "P.001,T" + std::to_string(100000 + i) + ",\n";
  WriteFile(dir_ / "many.csv", csv);
  // script(1) gives the program a terminal; standard output goes to a file.
  auto on_terminal = [&](const std::string& args, const std::string& out) {
    const std::string inner = "cd " + ShellQuote(dir_.string()) + " && HOME=" +
                              ShellQuote(dir_.string()) + " LC_ALL=C.UTF-8 " +
                              ShellQuote(Binary()) + " --store " + ShellQuote(store_) +
                              " --lang en " + args + " >" + out + " </dev/null";
    const std::string command = "cd " + ShellQuote(dir_.string()) + " && script -qec " +
                                ShellQuote(inner) + " /dev/null >terminal.txt 2>&1 </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadFile(dir_ / "terminal.txt");
  };
  const std::string imported = on_terminal("import many.csv --type 105", "imported.txt");
  EXPECT_THAT(imported, AllOf(HasSubstr("checking many.csv ["),
                              HasSubstr("storing 2000 barcodes of many.csv [")));
  EXPECT_THAT(ReadFile(dir_ / "imported.txt"), StartsWith("Imported 2000 barcodes"));

  const std::string exported = on_terminal("export --type 105", "out.csv");
  EXPECT_THAT(exported, HasSubstr("exporting ["));
  const std::string out = ReadFile(dir_ / "out.csv");
  EXPECT_THAT(out, StartsWith("item,barcode,remark\n"));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2003);  // the header, 2 + 2000 lines
}

TEST_F(TolvaneProgram, ExportRefusesCodesTheUserMayNotSee) {
  SeedDemo();
  ProgramRun li = OnStore({"--user", "li", "export", "--type", "4"});
  EXPECT_EQ(li.status, 1);
  EXPECT_THAT(li.err, HasSubstr("the user li may not see the item codes of item class 4"));
  EXPECT_EQ(li.out, "");
  if (OnServer()) {
    // Logged in as li with no --user, the refusal names the login as the
    // file store names the user.
    const std::string as_li = services::testing::PgTestServer::AsLogin(store_, "li");
    for (std::vector<std::string> args :
         {std::vector<std::string>{"export", "--type", "4"},
          {"export", "--filter", "FNumber like '01%'"}}) {
      args.insert(args.begin(), {"--store", as_li, "--lang", "en"});
      ProgramRun run = Tolvane(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.err, HasSubstr("the user li may not see the item codes"));
    }
  }
  ProgramRun packaging = OnStore({"--user", "li", "export", "--type", "105"});
  EXPECT_EQ(packaging.status, 0) << packaging.err;
  EXPECT_THAT(packaging.out, HasSubstr("P.002,PLT-1200-0001,returnable"));
}

TEST_F(TolvaneProgram, ExportJoinsTheTypeAndTheFilterAsTrees) {
  SeedDemo();
  // The filter cannot close the type's condition and open one of its own.
  ProgramRun escaped =
      OnStore({"export", "--type", "4", "--filter", "FBarCode='x') or (FTypeID=8"});
  EXPECT_EQ(escaped.status, 2);
  EXPECT_THAT(escaped.err, HasSubstr("--filter: The filter is not understood at character 13"));
  EXPECT_EQ(escaped.out, "");
  // Whatever the filter admits stays inside the type.
  ProgramRun joined = OnStore({"export", "--type", "4", "--filter", "FBarCode='x' or FTypeID=8"});
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.out, "item,barcode,remark\n");
  ProgramRun packaging =
      OnStore({"export", "--type", "105", "--filter", "where FBarCode like 'PLT%' or FTypeID=8"});
  ASSERT_EQ(packaging.status, 0) << packaging.err;
  EXPECT_EQ(packaging.out, "item,barcode,remark\nP.002,PLT-1200-0001,returnable\n");
}

TEST_F(TolvaneProgram, EveryCommandReadsWhereAlike) {
  SeedDemo();
  struct Case {
    std::string filter;
    std::string message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"where", "at character 6 (at its end): a condition must follow where"},
      {"  WHERE  ", "at character 10 (at its end): a condition must follow where"},
      {"where where FTypeID=105", "at character 7 (near \"where FTypeI\"): 'where' is not a column"},
      {"where FTypeID=105 and FBarCode like 'PLT%'", ""},
      {"WHERE(FTypeID=105) and FBarCode like 'PLT%'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    ProgramRun exported = OnStore({"export", "--filter", c.filter});
    ProgramRun browsed = OnStore({"browse", "--filter", c.filter, "--script", "-"}, "dump\n");
    if (c.message.empty()) {
      EXPECT_EQ(exported.status, 0) << exported.err;
      EXPECT_EQ(exported.out, "type,item,barcode,remark\n105,P.002,PLT-1200-0001,returnable\n");
      EXPECT_EQ(browsed.status, 0) << browsed.err;
      EXPECT_EQ(browsed.EventsOf("grid").at(0)["rows"].at(0)["barcode"], "PLT-1200-0001");
      continue;
    }
    EXPECT_EQ(exported.err, browsed.err);
    for (const ProgramRun* run : {&exported, &browsed}) {
      EXPECT_EQ(run->status, 2);
      EXPECT_THAT(run->err, AllOf(::testing::StartsWith(
                                      "tolvane: --filter: The filter is not understood " + c.message),
                                  ::testing::EndsWith("Nothing was run.\n")));
      EXPECT_EQ(run->out, "");
    }
  }
}

TEST_F(TolvaneProgram, FiltersMayNotNameFieldsTheUserMayNotSee) {
  SeedDemo();
  struct Case {
    std::string user;
    std::vector<std::string> args;
    std::string refusal;  // empty: allowed
  };
  const std::string browse_tail = "; nothing was shown";
  const std::vector<Case> cases = {
      {"li", {"browse", "--filter", "FNumber like '01.001'"},
       "the filter names FNumber, but the user li may not see the item codes of item class 4" +
           browse_tail},
      {"li", {"browse", "--filter", "FTypeID in (105, 8) and not FNumber = 'x'"},
       "the filter names FNumber, but the user li may not see the item codes of item class 8" +
           browse_tail},
      {"li", {"export", "--type", "4", "--filter", "FNumber='01.009'"},
       "the filter names FNumber, but the user li may not see the item codes of item class 4; "
       "nothing was exported"},
      {"wang", {"export", "--filter", "FTypeID=8 and FFullName like '%'"},
       "the filter names FFullName, but the user wang may not see the item names of item class 8; "
       "nothing was exported"},
      {"wang", {"browse", "--filter", "FName like '可口%'"},
       "the filter names FName, but the user wang may not see the item names of item class 4" +
           browse_tail},
      // Where the field shows, or the filter stays in an item class free of rights.
      {"li", {"browse", "--filter", "FName like '可口%'"}, ""},
      {"wang", {"export", "--filter", "FNumber = '01.001'"}, ""},
      {"li", {"export", "--type", "105", "--filter", "FNumber like 'P%'"}, ""},
      {"zhang", {"browse", "--filter", "FNumber like '01.001' or FName = 'x'"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " " + c.args.back());
    std::vector<std::string> args = {"--user", c.user};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const bool browse = c.args.front() == "browse";
    if (browse) args.insert(args.end(), {"--script", "-"});
    ProgramRun run = OnStore(args, browse ? "dump\n" : "");
    if (c.refusal.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_THAT(run.out, browse ? HasSubstr("\"grid\"") : HasSubstr("\n"));
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvane: " + c.refusal + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(TolvaneProgram, MalformedFilesAreRefusedWithThePositionAndNothingRuns) {
  SeedDemo();
  // The first record is sound; the fault on line 3 refuses the whole file.
  WriteFile(dir_ / "bad.json",
            "[\n"
            "  {\"Mode\":\"0\",\"NO\":\"1\",\"FTypeID\":4,\"FItemID\":1007,\"FBarCode\":\"J-1\","
            "\"FRemark\":\"\",\"FID\":\"\"},\n"
            "  {\"Mode\":\"0\",\"NO\":\"2\",\"FTypeID\":\"4\"}\n"
            "]\n");
  ProgramRun save = OnStore({"save", "bad.json"});
  EXPECT_EQ(save.status, 2);
  EXPECT_THAT(save.err, AllOf(HasSubstr("bad.json:3:34:"), HasSubstr("FTypeID")));
  EXPECT_THAT(OnStore({"lookup", "4", "J-1"}).out, HasSubstr("No item"));

  ProgramRun in = OnStore({"edit", "4", "1007", "--mode", "0", "--in", "bad.json", "--script", "-"},
                   "press cmdOK\n");
  EXPECT_EQ(in.status, 2);
  EXPECT_THAT(in.err, HasSubstr("bad.json:3:34:"));
  EXPECT_EQ(in.out, "");

  WriteFile(dir_ / "bad.txt", "click 2 3\ntype J-2\n  key Entr\npress cmdOK\n");
  ProgramRun script = OnStore({"edit", "4", "1007", "--script", "bad.txt"});
  EXPECT_EQ(script.status, 2);
  EXPECT_THAT(script.err, AllOf(HasSubstr("bad.txt:3:7:"), HasSubstr("unknown key")));
  EXPECT_EQ(script.out, "");  // the window never opened
  EXPECT_THAT(OnStore({"lookup", "4", "J-2"}).out, HasSubstr("No item"));

  WriteFile(dir_ / "bad.csv", "01.003,K-1,\n01.003,K\"2,\n");
  ProgramRun csv = OnStore({"import", "bad.csv", "--type", "4"});
  EXPECT_EQ(csv.status, 2);
  EXPECT_THAT(csv.err, HasSubstr("bad.csv:2:9:"));
  EXPECT_THAT(OnStore({"lookup", "4", "K-1"}).out, HasSubstr("No item"));
}

TEST_F(TolvaneProgram, ScriptActionsThatCannotRunAreUsageErrors) {
  SeedDemo();
  ProgramRun run = OnStore({"edit", "4", "1001", "--script", "-"}, "dump\npress cmdNothing\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, AllOf(HasSubstr("<stdin>:2:"), HasSubstr("cmdNothing")));

  // An answer the box has no button for, reported on one line.
  ProgramRun wrong = OnStore({"edit", "4", "1007", "--script", "-"},
                             "click 2 3\ntype " + std::string(kColaBarcode) +
                                 "\nkey Enter\nanswer Yes\n");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_THAT(wrong.err, AllOf(HasSubstr("<stdin>:4:"), HasSubstr("button")));
  EXPECT_EQ(std::count(wrong.err.begin(), wrong.err.end(), '\n'), 1) << wrong.err;

  // A cell, list entry or column that the control does not have, a column
  // hidden from the clerk (the row's state and id), or the text of an
  // editor that is not open is the script's fault, not an error of the
  // window: no error event.
  struct Case {
    const char* script;
    const char* words;
  } outside[] = {
      {"dump\nclick 9 3\n", "<stdin>:2: there is no cell at row 9, column 3"},
      {"dblclick 2 7\n", "<stdin>:1: there is no cell at row 2, column 7"},
      {"header 7\n", "<stdin>:1: there is no column 7"},
      {"dump\nclick 2 6\n", "<stdin>:2: column 6 of the grid of frmBarCode is hidden"},
      {"dblclick 2 5\n", "<stdin>:1: column 5 of the grid of frmBarCode is hidden"},
      {"header 6\n", "<stdin>:1: column 6 of the grid of frmBarCode is hidden"},
      {"click 2 3\ninput 6901\n", "<stdin>:2: 'input' replaces the text of an open editor"},
      {"press cmdFind\nchoose cboMatch 2\n", "<stdin>:2: the combo box cboMatch has no entry 2"},
      {"press cmdFind\nset txtbarCode 69\npress cmdOK\ncolumn lvwResult 5\n",
       "<stdin>:4: the list view lvwResult has no column 5"},
  };
  for (const Case& c : outside) {
    SCOPED_TRACE(c.script);
    ProgramRun bad = OnStore({"edit", "4", "1001", "--script", "-"}, c.script);
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr(c.words));
    EXPECT_TRUE(bad.EventsOf("error").empty()) << bad.out;
  }
}

// A failing call reaches the host: exit 1, one line on standard error with
// number, source and description, and in a scripted run an error event.
// The session's password appears nowhere.
TEST_F(TolvaneProgram, RaisedErrorsAreReportedWithoutSecrets) {
  WriteFile(store_, "this is not a store");
  const std::string env = "TOLVANE_PASSWORD='Pw-4f7a;x'";
  ProgramRun lookup = OnStore({"lookup", "4", kColaBarcode}, "", env);
  EXPECT_EQ(lookup.status, 1);
  EXPECT_THAT(lookup.err, AllOf(HasSubstr("tolvane: error "),
                                HasSubstr("Tolvane.clsClientBarCode.clsClientBarCode_GetItemID")));
  EXPECT_EQ(std::count(lookup.err.begin(), lookup.err.end(), '\n'), 1);
  ProgramRun del = OnStore({"delete", "4", "1001"}, "", env);
  EXPECT_EQ(del.status, 1);
  EXPECT_THAT(del.err, HasSubstr("Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs"));
  EXPECT_EQ(std::count(del.err.begin(), del.err.end(), '\n'), 1);

  ProgramRun edit = OnStore({"edit", "4", "1001", "--script", "-"}, "dump\n", env);
  EXPECT_EQ(edit.status, 1);
  std::vector<Json> errors = edit.EventsOf("error");
  ASSERT_EQ(errors.size(), 1u) << edit.out;
  EXPECT_TRUE(errors[0]["number"].is_number_integer());
  EXPECT_THAT(errors[0]["source"].get<std::string>(), HasSubstr("clsClientBarCode_DisplayIDs"));
  EXPECT_FALSE(errors[0]["description"].get<std::string>().empty());

  // A password inside a server location is not shown either.
  ProgramRun server = Tolvane({"--store", "postgresql://ann:Pw-4f7a@127.0.0.1:1/x", "init"});
  EXPECT_EQ(server.status, 1);
  EXPECT_THAT(server.err, HasSubstr("tolvane: error "));

  // Nor when the command line is wrong and the parser repeats what it got.
  const std::string url = "postgresql://ann:Pw-4f7a@127.0.0.1:1/x";
  ProgramRun misplaced = Tolvane({"lookup", "4", "1", "--store", url});
  EXPECT_EQ(misplaced.status, 2);
  EXPECT_THAT(misplaced.err, HasSubstr("--store is a global option"));
  ProgramRun extra = Tolvane({"lookup", "4", "1", url});
  EXPECT_EQ(extra.status, 2);
  EXPECT_THAT(extra.err, HasSubstr("postgresql://ann@127.0.0.1:1/x"));
  ProgramRun joined = Tolvane({"lookup", "4", "1", "--store=" + url + "?password=Pw-4f7a"});
  EXPECT_EQ(joined.status, 2);
  ProgramRun stray = Tolvane({"lookup", "4", "1", "Pw-4f7a;x"}, "", env);
  EXPECT_EQ(stray.status, 2);
  ProgramRun command = Tolvane({url});
  EXPECT_EQ(command.status, 2);

  // Connection parameters are no store location: refused, shown without
  // the password, and init makes no file named after them.
  const std::vector<std::string> parameters = {"host=h user=ann password=Pw-4f7a dbname=x",
                                               "Server=h;Database=x;Uid=ann;Pwd=Pw-4f7a;"};
  std::vector<ProgramRun> refused;
  for (const std::string& location : parameters) {
    for (const char* what : {"init", "lookup"}) {
      std::vector<std::string> args = {"--store", location, "--lang", "en", what};
      if (std::string(what) == "lookup") args.insert(args.end(), {"4", kColaBarcode});
      refused.push_back(Tolvane(args));
      EXPECT_EQ(refused.back().status, 2) << refused.back().err;
      EXPECT_THAT(refused.back().err, HasSubstr("is neither a file path nor a postgresql:// URL"));
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr("Pw-4f7a")));
  }

  std::vector<const ProgramRun*> runs = {&lookup, &edit,  &server, &misplaced,
                                         &extra,  &joined, &stray, &command};
  for (const ProgramRun& run : refused) runs.push_back(&run);
  for (const ProgramRun* run : runs) {
    EXPECT_THAT(run->out + run->err, AllOf(Not(HasSubstr("Pw-4f7a")), Not(HasSubstr("PropsString")),
                                           Not(HasSubstr("password"))));
  }
}

}  // namespace
}  // namespace tolvane::app
