// The `tolvane` program on a store file in trouble: values nobody should
// have written into it, a folder it may not write, a full disk or a size
// limit, and pages overwritten. SQLite files only (skipped on a server
// store).
#include <sqlite3.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tolvane_program.h"

namespace tolvane::app {
namespace {

using ::testing::HasSubstr;

class StoreFileTest : public TolvaneProgram {
 protected:
  void SetUp() override {
    if (OnServer()) GTEST_SKIP() << "a test of the SQLite store file";
  }

  // Runs `sql` on the store file beside the program, as another tool would.
  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store_.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
};

TEST_F(StoreFileTest, AFieldRightBeyond32BitsHidesTheCodeAndSaysWhy) {
  SeedDemo();
  // 0x100040000: cut to its low 32 bits it would hold the view right.
  Sql("UPDATE t_FieldRight SET FNumberAccess = 4295229440 WHERE FItemClassID = 4 AND "
      "FUserID = (SELECT FUserID FROM t_User WHERE FName = 'li')");
  ProgramRun run = OnStore({"--user", "li", "lookup", "4", kColaBarcode});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("code *****, name *****"));
  EXPECT_THAT(run.err, HasSubstr("the field rights on item class 4 cannot be read"));
  EXPECT_THAT(run.err, HasSubstr("FNumberAccess"));
}

}  // namespace
}  // namespace tolvane::app
