// The `tolvane` program on a damaged store file: what recover's copy says
// of the barcodes it lost, a copy that cannot be finished, and export of a
// row that a damaged cell left without its item class. SQLite files only
// (skipped on a server store).
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tolvane_program.h"

namespace tolvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class DamagedStoreTest : public TolvaneProgram {
 protected:
  void SetUp() override {
    if (OnServer()) GTEST_SKIP() << "a test of the SQLite store file";
  }

  // The demo store with 3000 more barcodes of item 1001, RC-10000 to
  // RC-12999: a store of some 170 pages.
  void SeedManyBarcodes() {
    SeedDemo();
    std::string csv;
    for (int i = 0; i < 3000; ++i) csv += "01.001,RC-" + std::to_string(10000 + i) + ",r\n";
    WriteFile(dir_ / "many.csv", csv);
    ASSERT_EQ(OnStore({"import", "many.csv", "--type", "4"}).status, 0);
  }

  // Overwrites the page of the store file that holds `text` first.
  void OverwritePageOf(const std::string& text) {
    const std::size_t at = ReadFile(store_).find(text);
    ASSERT_NE(at, std::string::npos) << text;
    Overwrite(static_cast<int64_t>(at / 4096) + 1);
  }

  // The files of the test's folder whose name holds `part`.
  std::vector<std::string> FilesNamed(const std::string& part) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.find(part) != std::string::npos) names.push_back(name);
    }
    return names;
  }

  ProgramRun OnCopy(std::vector<std::string> args, const std::string& lang = "en") {
    args.insert(args.begin(), {"--store", "copy.db", "--lang", lang});
    return Tolvane(args);
  }
};

// The barcodes of a page that could not be read: the copy's trail ends
// with their loss, by the user who recovered, as lookup finds no item
// holding them; a copy of a whole store adds nothing to its trail.
TEST_F(DamagedStoreTest, RecoverRecordsTheBarcodesItLostInTheCopysTrail) {
  SeedManyBarcodes();
  ProgramRun whole = OnStore({"recover", "whole.db"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_THAT(whole.out, HasSubstr("Nothing was lost."));
  for (const char* barcode : {kColaBarcode, "RC-11500"}) {
    ProgramRun before = OnStore({"history", "--barcode", barcode, "--csv"});
    ProgramRun after =
        Tolvane({"--store", "whole.db", "--lang", "en", "history", "--barcode", barcode, "--csv"});
    EXPECT_EQ(after.out, before.out) << barcode;
  }

  OverwritePageOf("RC-11500");
  ProgramRun run = OnStore({"--user", "zhang", "recover", "copy.db"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("barcodes that the audit trail held stored are not in the "
                                 "copy; the copy's trail records them as lost in recovery\n"
                                 "Check what the copy holds"));
  EXPECT_EQ(OnCopy({"lookup", "4", "RC-11500"}).status, 1);
  ProgramRun trail = OnCopy({"history", "--barcode", "RC-11500", "--csv"});
  EXPECT_EQ(trail.status, 0) << trail.err;
  EXPECT_THAT(trail.out, HasSubstr(",zhang,lost in recovery,4,1001,01.001,"));
  EXPECT_THAT(trail.out, HasSubstr(",RC-11500,r,,\n"));
  const struct {
    const char* lang;
    const char* action;
  } languages[] = {{"en", "lost in recovery"}, {"chs", "恢复时丢失"}, {"cht", "恢復時遺失"}};
  for (const auto& language : languages) {
    ProgramRun table = OnCopy({"history", "--barcode", "RC-11500"}, language.lang);
    EXPECT_THAT(table.out, HasSubstr(language.action)) << language.lang;
  }
  // A barcode that was read keeps its trail as it was.
  EXPECT_EQ(OnCopy({"history", "--barcode", "RC-10000", "--csv"}).out,
            OnStore({"history", "--barcode", "RC-10000", "--csv"}).out);
}

// Ids given out are not given again in the copy, also those of the last
// barcodes, deleted before the copy: the trail names them already.
TEST_F(DamagedStoreTest, RecoverGivesNoBarcodeIdOfTheStoreAgain) {
  SeedDemo();
  WriteFile(dir_ / "two.csv", "01.001,ID-1,\n01.001,ID-2,\n");
  ASSERT_EQ(OnStore({"import", "two.csv", "--type", "4"}).status, 0);
  Sql("DELETE FROM t_BarCode WHERE FBarCode = 'ID-2'");  // the highest id
  ASSERT_EQ(OnStore({"recover", "copy.db"}).status, 0);
  WriteFile(dir_ / "three.csv", "01.001,ID-3,\n");
  ASSERT_EQ(OnCopy({"import", "three.csv", "--type", "4"}).status, 0);
  auto id_of = [&](const std::string& store, const std::string& barcode) {
    return SqlInt("SELECT FID FROM t_BarCode WHERE FBarCode = ?1", barcode, (dir_ / store).string());
  };
  const int64_t first = id_of("copy.db", "ID-1");
  ASSERT_GT(first, 0);
  EXPECT_EQ(id_of("copy.db", "ID-3"), first + 2);
}

// A copy that fails leaves nothing that could be taken for the recovered
// store, and the same command works once there is room.
TEST_F(DamagedStoreTest, RecoverThatFailsLeavesNoFileBehind) {
  SeedManyBarcodes();
  // Room for a new store's schema (some 25 pages), not for the copy.
  shell_prefix_ = "ulimit -f 200; ";
  ProgramRun full = OnStore({"recover", "copy.db"});
  shell_prefix_.clear();
  EXPECT_EQ(full.status, 1);
  EXPECT_THAT(full.err, HasSubstr("The disk is full (or the store file "));
  EXPECT_THAT(full.err, HasSubstr("/copy.db has reached the file-size limit"));
  EXPECT_THAT(FilesNamed("copy.db"), IsEmpty());

  ProgramRun again = OnStore({"recover", "copy.db"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(FilesNamed("copy.db"), ElementsAre("copy.db"));
  EXPECT_TRUE(OnCopy({"export"}).out == OnStore({"export"}).out)
      << "the copy holds other barcodes than the store";
}

// A barcode row that holds no item class comes from a damaged cell: export
// names the damage and what to do, as any damaged read does.
TEST_F(DamagedStoreTest, ExportOfARowWithoutItsItemClassSaysTheStoreIsDamaged) {
  SeedDemo();
  // What a damaged cell reads as, written past the schema's NOT NULL.
  Sql("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, "
      "'FTypeID INTEGER NOT NULL', 'FTypeID INTEGER') WHERE name = 't_BarCode'");
  Sql("INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode) VALUES (NULL, 1001, 'NT-1')");
  Sql("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, "
      "'FTypeID INTEGER,', 'FTypeID INTEGER NOT NULL,') WHERE name = 't_BarCode'");
  ProgramRun run = OnStore({"export"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("is damaged (NULL value in t_BarCode.FTypeID)"));
  EXPECT_THAT(run.err, HasSubstr("recover NEW-FILE"));
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace tolvane::app
