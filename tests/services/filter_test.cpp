// The compilers of filter and order texts, the statements they become, and
// the other text helpers of the services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "services/filter.h"
#include "services/internal/sql_text.h"
#include "services/internal/sqlite_queries.h"
#include "services/messages.h"
#include "services/order.h"
#include "services/session.h"
#include "services/store_access.h"
#include "services/store_errors.h"
#include "support/error_is.h"

namespace tolvane::services {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::HasSubstr;
using tolvane::testing::ErrorIs;

std::string Params(const std::vector<FilterValue>& params) {
  std::string out;
  for (const FilterValue& value : params) {
    if (!out.empty()) out += ", ";
    if (const auto* number = std::get_if<int64_t>(&value)) {
      out += std::to_string(*number);
    } else {
      out += "'" + std::get<std::string>(value) + "'";
    }
  }
  return out;
}

TEST(Filter, CompilesToParameterisedConditions) {
  struct Case {
    std::string text;
    std::string sql;
    std::string params;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"   \r\n", "", ""},
      {"where FTypeID=4 and FBarCode='AB''12' ",
       " WHERE (b.FTypeID = ?1 AND b.FBarCode = ?2)", "4, 'AB'12'"},
      {"where FTypeID=4 and FBarCode like '%6901%' ",
       " WHERE (+b.FTypeID = ?1 AND (b.FID IN (SELECT rowid FROM t_BarCode_fts WHERE "
       "t_BarCode_fts.FBarCode LIKE ?2) AND b.FBarCode LIKE ?2))",
       "4, '%6901%'"},
      {"where FTypeID=-4 and FBarCode like '%69%' ",
       " WHERE (+b.FTypeID = ?1 AND b.FBarCode LIKE ?2)", "-4, '%69%'"},
      {"WHERE ftypeid = '4' AND fitemid = 7 AND fbarcode LIKE 'abc%'",
       " WHERE (b.FTypeID = ?1 AND b.FItemID = ?2 AND (b.FID IN (SELECT rowid FROM "
       "t_BarCode_fts WHERE t_BarCode_fts.FBarCode LIKE ?3) AND b.FBarCode LIKE ?3))",
       "4, 7, 'abc%'"},
      {"FBarCode = 6901", " WHERE b.FBarCode = ?1", "'6901'"},
      {"not (FTypeID = 4 or FTypeID <> 5) and FRemark is not null",
       " WHERE (NOT ((b.FTypeID = ?1 OR b.FTypeID <> ?2)) AND b.FRemark IS NOT NULL)", "4, 5"},
      {"FID not in (1, 2,3) or FName not like 'x%'",
       " WHERE (b.FID NOT IN (?1, ?2, ?3) OR i.FName NOT LIKE ?4)", "1, 2, 3, 'x%'"},
      {"FNumber >= '1' and FFullName < 'z' and FItemID <= 9 and FItemID > 0 and FItemID != 3",
       " WHERE (i.FNumber >= ?1 AND i.FFullName < ?2 AND b.FItemID <= ?3 AND b.FItemID > ?4 AND "
       "b.FItemID <> ?5)",
       "'1', 'z', 9, 0, 3"},
      {"FBarCode='x' or FBarCode='y' and FRemark='z'",
       " WHERE (b.FBarCode = ?1 OR (b.FBarCode = ?2 AND b.FRemark = ?3))", "'x', 'y', 'z'"},
      {"FBarCode = '中文''码'", " WHERE b.FBarCode = ?1", "'中文'码'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    internal::SqlQuery query;
    internal::AppendCondition(Filter::Parse(c.text), query);
    EXPECT_EQ(query.sql, c.sql);
    EXPECT_EQ(Params(query.params), c.params);
  }
}

std::string Repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Filter, NamesTheCharacterWhereTheTextStoppedMakingSense) {
  ScopedServiceSession english("lang=en");  // the texts below are the English ones
  struct Case {
    std::string text;
    std::string fragment;
  };
  const std::vector<Case> cases = {
      {"FBarCode='中文' ; x", "at character 15 (near \"; x\"): a filter is one condition"},
      {"FBarCode='中文", "at character 10 (near \"'中文\"): this quote is never closed"},
      {"FTypeID=4 and", "at character 14 (at its end): expected a condition"},
      {"FSecret=1", "'FSecret' is not a column"},
      {"FTypeID=4 --", "comments are not allowed"},
      {std::string(kMaxFilterBytes + 1, ' '), "longer than"},
      {"FTypeID in (" + std::string(kMaxInValues * 2, '1').replace(1, std::string::npos,
                                                                     std::string()) +
           [] {
             std::string list;
             for (std::size_t i = 0; i < kMaxInValues; ++i) list += ",1";
             return list;
           }() + ")",
       "at most 1000 values"},
      {Repeat("not ", 20) + "FID=1 and FID=2", "at character 1 (near \"not not not \"): the filter nests more than 20"},
      {Repeat("not ", 21) + "FID=1", "at character 81 (near \"not FID=1\"): the filter nests more than 20"},
      {Repeat("(", 21) + "FID=1" + Repeat(")", 21), "at character 21 (near \"(FID=1))))))\")"},
      {Repeat("FID=1 or FID=1 and (", 10) + "FID=2 or FID=3" + Repeat(")", 10),
       "at character 1 (near \"FID=1 or FID\"): the filter nests more than 20"},
      {Repeat("FID=1 or ", 500) + "FID=1", "at character 4501 (near \"FID=1\"): a filter holds at most 500 conditions"},
      {Repeat("FID in (" + Repeat("1,", 999) + "1) or ", 4) + "FID=1",
       "at character 8053 (near \"1\"): a filter holds at most 4000 values"},
      {"FBarCode like '" + std::string(kMaxLikePatternBytes + 1, 'x') + "'",
       "at character 15 (near \"'xxxxxxxxxxx\"): a like pattern holds at most 4096 bytes"},
      {"FID=12345678901234567890", "at character 5 (near \"123456789012\"): FID needs a whole number of at most 64 bits"},
      {"where", "at character 6 (at its end): a condition must follow where"},
      {"where where FID=1", "at character 7 (near \"where FID=1\"): 'where' is not a column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_THAT(
        [&] { Filter::Parse(c.text); },
        ErrorIs(kErrFilterRefused, _, AllOf(HasSubstr(c.fragment), HasSubstr("Nothing was run."))));
  }
}

TEST(Filter, TakesLongNumbersAsTextForTextColumns) {
  const std::string digits = "123456789012345678901234567890";
  internal::SqlQuery query;
  internal::AppendCondition(
      Filter::Parse("FBarCode = " + digits + " or FRemark in (-" + digits + ", 007)"), query);
  EXPECT_EQ(Params(query.params), "'" + digits + "', '-" + digits + "', '007'");
}

TEST(Filter, TextReadsBackAsTheSameTree) {
  struct Case {
    std::string text;
    std::string spelled;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"where FTypeID=4 and FBarCode='AB''12' ", "FTypeID=4 and FBarCode='AB''12'"},
      {"ftypeid = '4' or fbarcode = 6901", "FTypeID=4 or FBarCode='6901'"},
      {"(a.b)", ""},  // refused below: not every text is a filter
      {"FTypeID=4 and (FBarCode='x' or FTypeID=8)", "FTypeID=4 and (FBarCode='x' or FTypeID=8)"},
      {"(FID=1 or FID=2) or FID=3", "(FID=1 or FID=2) or FID=3"},
      {"(FID=1 and FID=2) and FID=3", "(FID=1 and FID=2) and FID=3"},
      {"(FID=1 and FID=2) or not (FID=3 or FID=4)", "FID=1 and FID=2 or not (FID=3 or FID=4)"},
      {"not not FRemark is not null", "not not FRemark is not null"},
      {"FName not like '%''%' and FID not in (1,-2) and FItemID>=3 and FItemID!=4",
       "FName not like '%''%' and FID not in (1,-2) and FItemID>=3 and FItemID<>4"},
      {"FBarCode='a" + std::string(1, '\0') + "b'' or ''1''=''1'",
       "FBarCode='a" + std::string(1, '\0') + "b'' or ''1''=''1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.text == "(a.b)") {
      EXPECT_THAT([&] { Filter::Parse(c.text); }, ErrorIs(kErrFilterRefused));
      continue;
    }
    const Filter filter = Filter::Parse(c.text);
    EXPECT_EQ(filter.Text(), c.spelled);
    EXPECT_EQ(Filter::Parse(filter.Text()), filter);
  }
}

TEST(Filter, AndJoinsTreesSoNoFilterEscapesTheOther) {
  ScopedServiceSession english("lang=en");  // the texts below are the English ones
  const Filter type = Filter::Compare(FilterColumn::kFTypeID, CompareOp::kEq, int64_t{4});
  // Pasted as text, this would close the type's parenthesis and open its own.
  EXPECT_THAT([] { Filter::Parse("FBarCode='x') or (FTypeID=8"); }, ErrorIs(kErrFilterRefused));

  struct Case {
    std::string user;
    std::string sql;
  };
  const std::vector<Case> cases = {
      {"", " WHERE b.FTypeID = ?1"},
      {"FBarCode='x' or FTypeID=8", " WHERE (b.FTypeID = ?1 AND (b.FBarCode = ?2 OR b.FTypeID = ?3))"},
      {"FBarCode='x' and FID=2", " WHERE (b.FTypeID = ?1 AND b.FBarCode = ?2 AND b.FID = ?3)"},
      {"not FTypeID=8", " WHERE (b.FTypeID = ?1 AND NOT (b.FTypeID = ?2))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const Filter joined = Filter::And(type, Filter::Parse(c.user));
    internal::SqlQuery query;
    internal::AppendCondition(joined, query);
    EXPECT_EQ(query.sql, c.sql);
    EXPECT_EQ(Filter::Parse(joined.Text()), joined);
  }
  EXPECT_EQ(Filter::And(Filter(), Filter()), Filter());
  EXPECT_THAT([] { Filter::Compare(FilterColumn::kFTypeID, CompareOp::kEq, std::string("4")); },
              ErrorIs(kErrFilterRefused));

  // Joined, a filter at a limit would pass it: refused, not built.
  const std::vector<std::pair<std::string, std::string>> full = {
      {Repeat("not ", 20) + "FID=1", "nest more than 20 levels deep"},
      {Repeat("FID=1 or ", 499) + "FID=1", "hold more than 500 conditions"},
      {Repeat("FID in (" + Repeat("1,", 999) + "1) and ", 3) + "FID in (" + Repeat("1,", 998) + "1)",
       ""},
      {"FRemark='" + std::string(kMaxFilterBytes - 11, 'x') + "'", "be longer than 65536 bytes"},
  };
  for (const auto& [user, reason] : full) {
    SCOPED_TRACE(user.substr(0, 40));
    const Filter parsed = Filter::Parse(user);
    if (reason.empty()) {
      EXPECT_EQ(Filter::Parse(Filter::And(type, parsed).Text()), Filter::And(type, parsed));
      EXPECT_THAT([&] { Filter::And(Filter::Parse("FID in (" + Repeat("1,", 999) + "1)"), parsed); },
                  ErrorIs(kErrFilterRefused, _, HasSubstr("hold more than 4000 values")));
      continue;
    }
    EXPECT_THAT([&] { Filter::And(type, parsed); },
                ErrorIs(kErrFilterRefused, _, HasSubstr("together they would " + reason)));
  }
}

TEST(Filter, RequiredTypeIdsAreTheItemClassesOutsideWhichNoRowPasses) {
  struct Case {
    std::string text;
    std::optional<std::vector<int64_t>> ids;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"FNumber='x'", std::nullopt},
      {"FTypeID=4 and FNumber='x'", std::vector<int64_t>{4}},
      {"FTypeID in (8, 4, 8) and FTypeID in (4, 105)", std::vector<int64_t>{4}},
      {"FTypeID=4 and FTypeID=8", std::vector<int64_t>{}},
      {"FTypeID=4 or FTypeID=8 and FName='x'", std::vector<int64_t>{4, 8}},
      {"FTypeID=4 or FName='x'", std::nullopt},
      {"FTypeID<>4", std::nullopt},
      {"FTypeID not in (4)", std::nullopt},
      {"not FTypeID=4", std::nullopt},
      {"FTypeID>=4 and FTypeID<=4", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Filter::Parse(c.text).RequiredTypeIds(), c.ids);
  }
}

TEST(Filter, LongestLiteralRunCountsCharactersBetweenWildcards) {
  EXPECT_EQ(LongestLiteralRun(""), 0u);
  EXPECT_EQ(LongestLiteralRun("%%"), 0u);
  EXPECT_EQ(LongestLiteralRun("%ab%cd_e%"), 2u);
  EXPECT_EQ(LongestLiteralRun("%日本語%"), 3u);
  EXPECT_EQ(LongestLiteralRun("6901%"), 4u);
}

TEST(Order, MapsTheDirectionDigitAndAWhitelistedColumn) {
  EXPECT_EQ(ParseOrder(""), (Order{OrderColumn::kFBarCode, false}));
  EXPECT_EQ(ParseOrder("0FBarCode"), (Order{OrderColumn::kFBarCode, false}));
  EXPECT_EQ(ParseOrder("1FRemark"), (Order{OrderColumn::kFRemark, true}));
  EXPECT_EQ(ParseOrder(" 1fid "), (Order{OrderColumn::kFID, true}));
  EXPECT_EQ(ParseOrder("0FItemID"), (Order{OrderColumn::kFItemID, false}));
  for (const char* text : {"1", "FBarCode", "2FBarCode", "0FNumber", "0 FBarCode",
                           "0FBarCode,FID", "0FBarCode desc"}) {
    SCOPED_TRACE(text);
    EXPECT_THAT([&] { ParseOrder(text); }, ErrorIs(kErrOrderRefused));
  }
  EXPECT_THAT(internal::ItemBarcodesSql(ParseOrder("1FRemark")),
              HasSubstr("ORDER BY b.FRemark DESC, b.FID DESC"));
  EXPECT_THAT(internal::ItemBarcodesSql(ParseOrder("0FID")),
              ::testing::EndsWith("ORDER BY b.FID ASC"));
  // Every order has its own statement, sorted by what it names.
  for (const char* column : {"FBarCode", "FRemark", "FID", "FItemID", "FTypeID"}) {
    for (const char* direction : {"0", "1"}) {
      const std::string order = std::string(direction) + column;
      SCOPED_TRACE(order);
      EXPECT_THAT(internal::ItemBarcodesSql(ParseOrder(order)),
                  HasSubstr(std::string("ORDER BY b.") + column +
                            (direction[0] == '1' ? " DESC" : " ASC")));
    }
  }
}

TEST(RenameIsNullCalls, RenamesCallsOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"IsNull(FChkUserID,0) <>0", "ifnull(FChkUserID,0) <>0"},
      {"ISNULL (a, b) + isnull(c,d)", "ifnull (a, b) + ifnull(c,d)"},
      {"where FChkUserID ISNULL", "where FChkUserID ISNULL"},
      {"select 'IsNull(x)', \"IsNull(\", [IsNull(]", "select 'IsNull(x)', \"IsNull(\", [IsNull(]"},
      {"-- IsNull(a)\nIsNull(a,b) /* IsNull( */", "-- IsNull(a)\nifnull(a,b) /* IsNull( */"},
      {"MyIsNull(a,b), IsNullX(a)", "MyIsNull(a,b), IsNullX(a)"},
      {"'it''s IsNull(' IsNull(a,b)", "'it''s IsNull(' ifnull(a,b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(internal::RenameIsNullCalls(c.in, "ifnull"), c.out);
  }
}

TEST(RedactStoreLocation, DropsPasswordsInEveryForm) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"/home/ana/store.db", "/home/ana/store.db"},
      {"postgresql://ana:se:cret@127.0.0.1:5432/tolvane", "postgresql://ana@127.0.0.1:5432/tolvane"},
      {"postgres://ana@host/db", "postgres://ana@host/db"},
      {"POSTGRESQL://a:b@h/db?sslmode=require&password=x&PASSWORD=y#f",
       "POSTGRESQL://a@h/db?sslmode=require#f"},
      {"postgresql://h/db?password=x", "postgresql://h/db"},
      {"postgresql://h/db?sslpassword=x&sslmode=verify-full", "postgresql://h/db?sslmode=verify-full"},
      {"postgresql://u:p@w@h", "postgresql://u@h"},
      {"postgresql://ana:pa?ss@host/db", "postgresql://ana@host/db"},
      {"postgresql://ana:pa#ss@host:5432/db?sslmode=require",
       "postgresql://ana@host:5432/db?sslmode=require"},
      {"postgresql://ana:p?w@host", "postgresql://ana@host"},
      {"postgresql://host?password=se@cret", "postgresql://host"},
      {"postgres://ana@host/db?application_name=a@b", "postgres://ana@host/db?application_name=a@b"},
      {"postgresql://h/db?pass%77ord=x&sslmode=require", "postgresql://h/db?sslmode=require"},
      {"mysql://ana:se-cret@h/db?pwd=x", "mysql://ana@h/db"},
      // A client library's key=value connection string.
      {"host=h user=u password=se-cret dbname=db", "host=h user=u dbname=db"},
      {"host=h password = 'se cr\\'et' dbname=db", "host=h dbname=db"},
      {"password=se-cret", ""},
      // ';'-separated: the property string, ODBC and ADO connection strings.
      {"store=x;password=\"se;cret\";user=u", "store=x;user=u"},
      {"Server=h;Database=d;Uid=u;Pwd={se;}}cret};", "Server=h;Database=d;Uid=u;"},
      {"Data Source=h;Password=my se-cret;User ID=u", "Data Source=h;User ID=u"},
      {"/data/a=b.db", "/data/a=b.db"},
      {"/data/store;1.db", "/data/store;1.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RedactStoreLocation(c.in), c.out);
  }
  Session session = ParseSession(
      "store=\"postgresql://ana:hunter2@127.0.0.1/t?password=hunter2\";user=ana;password=hunter2");
  EXPECT_EQ(session.password, "hunter2");
  EXPECT_THAT(session.Describe(), ::testing::Not(HasSubstr("hunter2")));
  EXPECT_THAT(session.Describe(), HasSubstr("postgresql://ana@127.0.0.1/t"));
}

TEST(CheckStoreLocation, RefusesWhatIsNeitherAFilePathNorAServerUrl) {
  ScopedServiceSession english("lang=en");
  for (const char* fine : {"/home/ana/store.db", "store.db", "/data/a=b.db", "my store.db",
                           "file:store.db", "postgresql://ana@h/db", "POSTGRES://h/db"}) {
    SCOPED_TRACE(fine);
    EXPECT_NO_THROW(CheckStoreLocation(fine));
  }
  struct Case {
    std::string location;
    std::string shown;
  };
  const std::vector<Case> refused = {
      {"host=h user=u password=se-cret dbname=db", "host=h user=u dbname=db"},
      {"dbname=tolvane", "dbname=tolvane"},
      {"Server=h;Database=d;Pwd=se-cret", "Server=h;Database=d;"},
      {"mysql://ana:se-cret@h/db", "mysql://ana@h/db"},
      {"file:///data/store.db", "file:///data/store.db"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.location);
    EXPECT_THAT([&] { CheckStoreLocation(c.location); },
                ErrorIs(kErrSessionInvalid, "",
                        "The store location " + c.shown +
                            " is neither a file path nor a postgresql:// URL: a store on a "
                            "server is named by a URL such as postgresql://user@host/dbname."));
  }
}

}  // namespace
}  // namespace tolvane::services
