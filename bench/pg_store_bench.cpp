// pg_store_bench.cpp
//
// The barcode services on a PostgreSQL store, each beside bare libpq doing
// the same statements on the same database in the same process, the two
// sides alternating round by round:
//
//   pg_store_bench CASE SIZE        (TOLVANE_PG names the server)
//
// SIZE is the number of stored barcodes; the store is generated once into
// the database tolvane_bench_SIZE of the server (the shape of
// bench_support.h) and reused while the server lives. Cases:
//
//   item_barcodes   GetIDSet of one item vs its statement
//   exact_search    SeachBarCode of one barcode vs its statement
//   get_item_id     GetItemID vs its statement
//   repeat_option   getisrepeated vs its statement
//   lock_query      GetAnyRecordset with the window's lock query vs the same
//                   batch (read-only transaction, role, timeout, cursor)
//   save_one        saveIDs of one new barcode vs the same two round trips
//   delete          DeleteIDs of an item with one barcode vs the same batch
//   save30k         saveIDs of 30,000 new barcodes vs a bare COPY of the rows
//   substring4/6    SeachBarCode with like '%frag%' vs the same statement
//                   bare, vs the same statement as a scan (without the
//                   trigram index), and vs the plainest scan, fbarcode LIKE
//                   '%frag%' on the raw column
//
// Result lines as bench_support.h describes; bench/pg_run.sh runs them all.
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/object_registry.h"
#include "platform/record_vector.h"
#include "platform/recordset.h"
#include "services/change_rules.h"
#include "services/internal/pg_queries.h"
#include "services/internal/pg_schema.h"
#include "services/internal/pg_store_support.h"
#include "services/pg_store.h"
#include "services/register_services.h"
#include "services/session.h"
#include "services/store_access.h"
#include "suite/barcode_record.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::bench {
namespace {

// Both sides add what they read to this; being volatile, it keeps the compiler from dropping the
// reads.
volatile int64_t g_sink = 0;

std::string ServerBase() {
  const char* base = std::getenv("TOLVANE_PG");
  if (!base || !*base) Fail("TOLVANE_PG names no server (run under scripts/pg_server.sh run)");
  return base;
}

std::string DatabaseLocation(const std::string& database) {
  std::string base = ServerBase();
  // Replaces what follows the last slash: "a/b/main" with database "x" becomes "a/b/x". With no
  // slash, npos + 1 wraps to 0 and the bare database name is left.
  return base.substr(0, base.rfind('/') + 1) + database;
}

// A bare libpq connection, as a program using the server directly would
// keep one.
class BarePg {
 public:
  explicit BarePg(const std::string& location) {
    // PQconnectdb hands back a connection object even when connecting fails, so the status has to
    // be asked for, and the message read from that object.
    conn_ = PQconnectdb(location.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) Fail(std::string("connect: ") + PQerrorMessage(conn_));
  }
  ~BarePg() { PQfinish(conn_); }
  BarePg(const BarePg&) = delete;
  BarePg& operator=(const BarePg&) = delete;
  PGconn* get() const { return conn_; }

  // Runs one statement with text parameters, reads every value; answers the
  // rows.
  int Exec(const std::string& sql, const std::vector<std::string>& params = {}) {
    // The array only points into `params`, which outlives the call. With no types given the server
    // infers them from the statement, and the final 0 asks for text results.
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    PGresult* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    int rows = Read(result, sql);
    PQclear(result);
    return rows;
  }

  // Runs the statements in one round trip (pipeline mode); answers the
  // rows of each.
  std::vector<int> Pipeline(
      const std::vector<std::pair<std::string, std::vector<std::string>>>& statements) {
    // All statements are queued before the first answer is read, so the batch waits for the
    // network once and not once per statement.
    PQenterPipelineMode(conn_);
    for (const auto& [sql, params] : statements) {
      std::vector<const char*> values;
      for (const std::string& p : params) values.push_back(p.c_str());
      if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                            values.data(), nullptr, nullptr, 0) != 1) {
        Fail(std::string("send: ") + PQerrorMessage(conn_));
      }
    }
    // The sync marks the end of the batch and flushes what is still queued. Statements outside an
    // explicit BEGIN run as one implicit transaction up to this point.
    PQpipelineSync(conn_);
    std::vector<int> rows;
    for (const auto& statement : statements) {
      int count = 0;
      // A null result closes the answers of one statement, which is what tells where the next one
      // begins; the loop must run to that null even when one result is expected.
      while (PGresult* result = PQgetResult(conn_)) {
        count = Read(result, statement.first);
        PQclear(result);
      }
      rows.push_back(count);
    }
    // The sync has a result of its own, with no null after it. It must be taken before leaving
    // pipeline mode, which libpq refuses while results are pending.
    PGresult* sync = PQgetResult(conn_);
    if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC) Fail("no pipeline sync");
    PQclear(sync);
    PQexitPipelineMode(conn_);
    return rows;
  }

  // `sql` must be a COPY ... FROM STDIN and `data` whole rows in COPY's text format. The length
  // goes to libpq as an int, so callers with much data send it in pieces, as CachedDatabase does.
  void Copy(const std::string& sql, const std::string& data) {
    PGresult* start = PQexec(conn_, sql.c_str());
    if (PQresultStatus(start) != PGRES_COPY_IN) Fail(std::string("copy: ") + PQerrorMessage(conn_));
    PQclear(start);
    if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1 ||
        PQputCopyEnd(conn_, nullptr) != 1) {
      Fail(std::string("copy data: ") + PQerrorMessage(conn_));
    }
    // Bad rows are reported here, not when the data is sent. Reading on to the null afterwards
    // makes the connection ready for its next command.
    PGresult* end = PQgetResult(conn_);
    if (PQresultStatus(end) != PGRES_COMMAND_OK)
      Fail(std::string("copy end: ") + PQerrorMessage(conn_));
    PQclear(end);
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
  }

 private:
  // Leaves the result to the caller to clear. A command without rows, such as BEGIN, counts as
  // success and answers 0.
  int Read(PGresult* result, const std::string& sql) {
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      Fail(sql + ": " + PQresultErrorMessage(result));
    }
    int rows = PQntuples(result);
    int columns = PQnfields(result);
    for (int r = 0; r < rows; ++r) {
      // Adds up the lengths alone; libpq has already received and stored the values by then.
      for (int c = 0; c < columns; ++c) g_sink = g_sink + PQgetlength(result, r, c);
    }
    return rows;
  }

  PGconn* conn_ = nullptr;
};

std::string CopyText(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A tab ends a column, a newline ends a row and a backslash starts an escape in COPY text, so
    // each gets a backslash in front to count as data.
    if (c == '\\' || c == '\t' || c == '\n') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The database of `shape`, generated when it is missing or unfinished.
std::string CachedDatabase(const StoreShape& shape) {
  const std::string name = "tolvane_bench_" + std::to_string(shape.barcodes);
  const std::string location = DatabaseLocation(name);
  {
    // Connected to the server's base database, because a database can be neither created nor
    // dropped from a connection to itself.
    BarePg admin(ServerBase());
    PGresult* found =
        PQexec(admin.get(), ("SELECT 1 FROM pg_database WHERE datname = '" + name + "'").c_str());
    bool exists = PQntuples(found) == 1;
    PQclear(found);
    if (exists) {
      BarePg db(location);
      PGresult* count =
          PQexec(db.get(), "SELECT count(*) FROM t_barcode WHERE fremark IS DISTINCT FROM 'bench'");
      // A missing table makes the query fail, which reads as not ready. So does a wrong count, for
      // instance when an interrupted write case left rows on the spare items.
      bool ready = PQresultStatus(count) == PGRES_TUPLES_OK &&
                   std::atoll(PQgetvalue(count, 0, 0)) == shape.barcodes;
      PQclear(count);
      if (ready) {
        // A store of an older schema is upgraded, as init would.
        services::PgBarcodeStore::Open(location, services::PgBarcodeStore::OpenMode::kCreate);
        return location;
      }
      // FORCE also ends the connection `db`, which is still open in this block and would otherwise
      // block the drop.
      admin.Exec("DROP DATABASE " + name + " WITH (FORCE)");
    }
    std::fprintf(stderr, "bench: generating %s (%lld barcodes)\n", name.c_str(),
                 static_cast<long long>(shape.barcodes));
    admin.Exec("CREATE DATABASE " + name);
  }
  {
    // Opening with kCreate sets up the tables that the bare COPY below fills. The store goes out
    // of scope before the loading starts.
    auto store =
        services::PgBarcodeStore::Open(location, services::PgBarcodeStore::OpenMode::kCreate);
    store->PutItemClass({kType, "04", "Materials"});
    std::vector<services::ItemRecord> items;
    for (int32_t id = 1; id <= shape.items() + kSpareItems; ++id) {
      items.push_back(
          {kType, id, ItemNumber(id), "Item " + std::to_string(id), "Goods/Item", false, 0});
    }
    store->PutItems(items);
  }
  BarePg db(location);
  // Filling the table first and building the trigram index once at the end costs far less than
  // updating it for each row.
  db.Exec("DROP INDEX ix_barcode_trgm");
  std::string data;
  for (int64_t n = 0; n < shape.barcodes; ++n) {
    // "\\N" is COPY's mark for null. The barcodes are digits only, so they go in without CopyText.
    data += std::to_string(kType) + "\t" + std::to_string(shape.ItemOf(n)) + "\t" + Ean13(n) +
            "\t" + (n % 3 == 0 ? "r" : "\\N") + "\n";
    // Sends a piece once it passes 8 MiB (8388608 bytes), which bounds the memory used; the second
    // test sends the remainder after the last row.
    if (data.size() > (8 << 20) || n + 1 == shape.barcodes) {
      db.Copy("COPY t_barcode (ftypeid, fitemid, fbarcode, fremark) FROM STDIN", data);
      data.clear();
    }
  }
  // The index must be on the same folded expression that the searches use, or the planner cannot
  // match it to them.
  db.Exec(std::string("CREATE INDEX ix_barcode_trgm ON t_barcode USING gin (") +
          services::internal::kPgFoldedBarcode + " gin_trgm_ops)");
  // Gives the planner statistics for the freshly loaded table before the first case is timed.
  db.Exec("VACUUM ANALYZE t_barcode");
  return location;
}

void UseServerStore(const std::string& location) {
  services::RegisterServices();
  services::Session session;
  session.store = location;
  CreateObject<ISharedProps>(kProgIdShareProps)
      ->SetProperty(static_cast<int32_t>(::getpid()), "PropsString", session.ToPropsString());
}

// libpq takes the parameters as text, so the number 4 becomes "4" and strings pass unchanged.
std::vector<std::string> Texts(const std::vector<services::FilterValue>& values) {
  std::vector<std::string> out;
  for (const services::FilterValue& value : values) {
    if (const auto* number = std::get_if<int64_t>(&value))
      out.push_back(std::to_string(*number));
    else
      out.push_back(std::get<std::string>(value));
  }
  return out;
}

// --- Reads -------------------------------------------------------------------

void ItemBarcodes(const StoreShape& shape, const std::string& location) {
  BarePg bare(location);
  constexpr int kCalls = 2000;
  // Both sides draw from this one counter: the service's warm-up takes picks 0 to 1999, the bare
  // one 2000 to 3999, and so on. Neither side simply repeats the lookups that the other has just
  // made.
  int64_t next = 0;
  auto item = [&] { return shape.ItemOf(Pick(next++, shape.barcodes)); };
  Paired result = Alternate(
      Rounds(9),
      PerCall(kCalls,
              [&] {
                int32_t type_id = kType;
                int32_t item_id = item();
                std::string order;
                auto rs = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo)
                              ->GetIDSet(GetPropsString(), type_id, item_id, order);
                // Needs a store size that is a multiple of 10. With 105 barcodes there are 10
                // items, and item 1 would hold n = 0, 10 ... 100, which is 11 rows.
                if (DrainRecordset(*rs, {"FBarCode", "FRemark", "FID"}) != kBarcodesPerItem)
                  Fail("item rows");
              }),
      PerCall(kCalls, [&] {
        // The statement comes from the store's own query builder, so the bare side follows any
        // change made there. Building it is part of the timed work.
        auto query = services::internal::PgItemBarcodesQuery(kType, item(), services::Order{});
        if (bare.Exec(query.sql, Texts(query.params)) != kBarcodesPerItem) Fail("bare rows");
      }));
  ReportPaired("pg_item_barcodes", shape.barcodes, result);
}

void ExactSearch(const StoreShape& shape, const std::string& location) {
  BarePg bare(location);
  constexpr int kCalls = 2000;
  int64_t next = 0;
  // Each call names another stored barcode, and as the generated ones are distinct, exactly one
  // row must come back on either side.
  auto filter = [&] {
    return "where FTypeID=" + std::to_string(kType) + " and FBarCode='" +
           Ean13(Pick(next++, shape.barcodes)) + "' ";
  };
  Paired result = Alternate(
      Rounds(9),
      PerCall(kCalls,
              [&] {
                std::string text = filter();
                auto rs = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo)
                              ->SeachBarCode(GetPropsString(), text);
                if (DrainRecordset(*rs, {"FNumber", "FName", "FFullName", "FBarCode"}) != 1)
                  Fail("exact rows");
              }),
      // A GTIN named exactly is searched as the store does: the options go
      // with the exact search (the widened one would follow were the
      // store's GTIN equivalence on).
      PerCall(kCalls, [&] {
        services::Filter exact = services::Filter::Parse(filter());
        // True when the filter can be widened to equivalent forms of its barcode; the options are
        // then read in the same round trip.
        bool forms = exact
                         .WithBarcodeForms([](const std::string& code) {
                           return services::EquivalentBarcodes(code, true);
                         })
                         .has_value();
        auto query = services::internal::PgSearchQuery(exact);
        // In the pipeline the search is the last statement, so back() picks its row count and not
        // that of the options.
        int rows = forms ? bare.Pipeline({{services::internal::kPgReadOptionsSql, {}},
                                          {query.sql, Texts(query.params)}})
                               .back()
                         : bare.Exec(query.sql, Texts(query.params));
        if (rows != 1) Fail("bare exact rows");
      }));
  ReportPaired("pg_exact_search", shape.barcodes, result);
}

void GetItemId(const StoreShape& shape, const std::string& location) {
  BarePg bare(location);
  constexpr int kCalls = 2000;
  int64_t next = 0;
  // The ORDER BY with LIMIT 1 settles on the row with the lowest fid when several items carry the
  // barcode.
  const std::string owner_sql =
      "SELECT b.ftypeid, b.fitemid, i.fnumber, i.fname, i.ffullname FROM t_barcode b "
      "JOIN t_item i ON i.fitemclassid = b.ftypeid AND i.fitemid = b.fitemid "
      "WHERE b.ftypeid = $1 AND b.fbarcode = $2 ORDER BY b.fid LIMIT 1";
  Paired result = Alternate(
      Rounds(9),
      PerCall(kCalls,
              [&] {
                int32_t type_id = kType;
                std::string barcode = Ean13(Pick(next++, shape.barcodes));
                Variant owner = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo)
                                    ->GetItemID(GetPropsString(), type_id, barcode);
                if (owner.IsNothing()) Fail("no owner");
              }),
      PerCall(kCalls, [&] {
        if (bare.Exec(owner_sql, {std::to_string(kType), Ean13(Pick(next++, shape.barcodes))}) !=
            1) {
          Fail("bare owner");
        }
      }));
  ReportPaired("pg_get_item_id", shape.barcodes, result);
}

void RepeatOption(const StoreShape& shape, const std::string& location) {
  BarePg bare(location);
  constexpr int kCalls = 2000;
  Paired result = Alternate(
      Rounds(9),
      PerCall(kCalls,
              [&] {
                g_sink = g_sink + CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo)
                                      ->getisrepeated(GetPropsString())
                                      .ToBool();
              }),
      PerCall(kCalls, [&] {
        // The row count is not checked, so the case also runs on a store where the option has no
        // row.
        bare.Exec("SELECT fvalue FROM t_systemoption WHERE fkey = $1", {"AllowRepeatedBarCode"});
      }));
  ReportPaired("pg_repeat_option", shape.barcodes, result);
}

void LockQuery(const StoreShape& shape, const std::string& location) {
  BarePg bare(location);
  constexpr int kCalls = 2000;
  int64_t next = 0;
  // The text is what the window sends, with the two-argument IsNull, and selects a row only for an
  // item that is deleted or checked.
  auto sql = [&] {
    return "select 1 from t_Item where (FDeleted =1 or IsNull(FChkUserID,0) <>0) and "
           "FItemClassID =" +
           std::to_string(kType) +
           " and FItemID =" + std::to_string(shape.ItemOf(Pick(next++, shape.barcodes)));
  };
  Paired result = Alternate(
      Rounds(9),
      PerCall(
          kCalls,
          [&] {
            auto rs =
                CreateObject<IItemInfo>(kProgIdItemInfo)->GetAnyRecordset(GetPropsString(), sql());
            g_sink = g_sink + rs->Eof();
          }),
      PerCall(kCalls, [&] {
        std::string query = sql();
        std::size_t isnull = query.find("IsNull");
        // PostgreSQL has no two-argument IsNull; coalesce does the same. The 6 is the length of
        // "IsNull", which occurs once in the query.
        query.replace(isnull, 6, "coalesce");
        // The role and the timeout are SET LOCAL and the cursor belongs to the transaction, so the
        // ROLLBACK undoes all three. Session advisory locks outlive a rollback, hence the separate
        // unlock after it.
        bare.Pipeline({{"BEGIN READ ONLY", {}},
                       {"SET LOCAL ROLE tolvane_item_reader", {}},
                       {"SET LOCAL statement_timeout = 10000", {}},
                       {"DECLARE q NO SCROLL CURSOR FOR " + query, {}},
                       {"FETCH 100001 FROM q", {}},
                       {"ROLLBACK", {}},
                       {"SELECT pg_advisory_unlock_all()", {}}});
      }));
  ReportPaired("pg_lock_query", shape.barcodes, result);
}

// --- Writes ------------------------------------------------------------------

// The spare items hold what the write benchmarks store; emptied first.
void ClearSpare(BarePg& db, const StoreShape& shape) {
  // Spare ids lie above items(): a store of 1000 barcodes has items 1 to 100, so this empties 101
  // to 140 and leaves the generated rows alone.
  db.Exec("DELETE FROM t_barcode WHERE fitemid > $1", {std::to_string(shape.items())});
}

void SaveOne(const StoreShape& shape, const std::string& location) {
  BarePg bare(location);
  ClearSpare(bare, shape);
  constexpr int kCalls = 500;
  int64_t next = 0;
  // The leading S keeps these apart from the generated barcodes, which start with 69, and the
  // counter keeps them apart from each other.
  auto barcode = [&] { return "S" + std::to_string(10000000 + next++); };
  // Reads the counter without moving it, so it has to be called before barcode(). The first save
  // goes to items() + 1 with "S10000000", the 41st starts over at that item.
  auto spare = [&] { return shape.items() + 1 + static_cast<int32_t>(next % kSpareItems); };
  namespace pgi = services::internal;
  Paired result = Alternate(
      Rounds(9),
      PerCall(
          kCalls,
          [&] {
            auto changes = RecordVector::New();
            changes->Add(Variant(NewBarcodeRecord({"0", "1", kType, spare(), barcode(), "", ""})));
            if (!CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate)
                     ->saveIDs(GetPropsString(), changes)
                     .ToBool()) {
              Fail("save");
            }
          }),
      PerCall(kCalls, [&] {
        std::string type = std::to_string(kType);
        std::string item = std::to_string(spare());
        std::string code = barcode();
        // The checks travel in the first round trip, the insert and COMMIT in the second, all in
        // the transaction opened here. Lists are passed as array literals, such as {4} for the
        // type.
        bare.Pipeline(
            {{"BEGIN", {}},
             {"SELECT pg_current_xact_id()::text", {}},
             {pgi::kPgLockItemClassesSql,
              {std::to_string(services::internal::kPgBarcodeLockSpace), "{" + type + "}", "{}"}},
             {"SELECT fvalue FROM t_systemoption WHERE fkey = $1", {"AllowRepeatedBarCode"}},
             {pgi::kPgChangeItemsSql, {"{" + type + "}", "{" + item + "}"}},
             {pgi::kPgChangeStoredSql, {"{}"}},
             {pgi::kPgChangeHoldersSql, {"{" + type + "}", "{\"" + code + "\"}", "{}", "{}"}}});
        bare.Pipeline({{pgi::kPgInsertBarcodesSql,
                        {"{" + type + "}", "{" + item + "}", "{\"" + code + "\"}", "{\"\"}"}},
                       {"COMMIT", {}}});
      }));
  ReportPaired("pg_save_one", shape.barcodes, result);
  // Takes the saved rows out again, as CachedDatabase counts rows to decide whether the store can
  // be reused.
  ClearSpare(bare, shape);
}

void Delete(const StoreShape& shape, const std::string& location) {
  BarePg bare(location);
  // The barcode that each call deletes goes in through a third connection,
  // so that neither side's server process has just run a statement when
  // its delete arrives.
  BarePg filler(location);
  ClearSpare(bare, shape);
  constexpr int kCalls = 500;
  int64_t next = 0;
  const std::string item = std::to_string(shape.items() + 1);
  // Runs outside TimeUs, so the insert is not counted. Each delete thus finds exactly one barcode
  // on the item and leaves it empty for the next.
  auto refill = [&] {
    filler.Exec("INSERT INTO t_barcode (ftypeid, fitemid, fbarcode) VALUES ($1, $2, $3)",
              {std::to_string(kType), item, "D" + std::to_string(next++)});
  };
  Paired result = Alternate(
      Rounds(9),
      [&] {
        double took = 0;
        for (int i = 0; i < kCalls; ++i) {
          refill();
          int32_t type_id = kType;
          int32_t item_id = shape.items() + 1;
          took += TimeUs([&] {
            CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate)
                ->DeleteIDs(GetPropsString(), type_id, item_id);
          });
        }
        // The sum covers only the timed deletes, so this is the average per delete and not per
        // turn of the loop.
        return took / kCalls;
      },
      [&] {
        double took = 0;
        for (int i = 0; i < kCalls; ++i) {
          refill();
          took += TimeUs([&] {
            // The third argument of set_config limits the audit action to this transaction. It has
            // to come before the DELETE to be in force while the rows go, and it ends with the
            // COMMIT.
            bare.Pipeline({{"BEGIN", {}},
                           {services::internal::kPgLockItemClassesSql,
                            {std::to_string(services::internal::kPgBarcodeLockSpace),
                             "{" + std::to_string(kType) + "}", "{}"}},
                           {"SELECT set_config('tolvane.audit_action', $1, true)",
                            {services::kAuditItemCleared}},
                           {"DELETE FROM t_barcode WHERE ftypeid = $1 AND fitemid = $2",
                            {std::to_string(kType), item}},
                           {"COMMIT", {}}});
          });
        }
        return took / kCalls;
      });
  ReportPaired("pg_delete", shape.barcodes, result);
}

void Save30k(const StoreShape& shape, const std::string& location) {
  BarePg bare(location);
  ClearSpare(bare, shape);
  constexpr int kRecords = 30000;
  int64_t next = 0;
  // Each call gives 30,000 barcodes not used before: the numbers start 1,000,000 past the store's
  // count and move on. With 40 spare items, each gets 750 of them.
  auto batch = [&] {
    std::vector<std::pair<int32_t, std::string>> rows;
    for (int i = 0; i < kRecords; ++i) {
      rows.emplace_back(shape.items() + 1 + i % kSpareItems,
                        Ean13(shape.barcodes + 1000000 + next++));
    }
    return rows;
  };
  Paired result = Alternate(
      Rounds(5),
      [&] {
        auto rows = batch();
        // The records are built before the clock starts, so the time covers the save itself.
        auto changes = RecordVector::New();
        for (const auto& [item, code] : rows) {
          changes->Add(Variant(NewBarcodeRecord({"0", "1", kType, item, code, "", ""})));
        }
        double took = TimeUs([&] {
          if (!CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate)
                   ->saveIDs(GetPropsString(), changes)
                   .ToBool()) {
            Fail("save30k");
          }
        });
        // Emptied outside the timing, so that each round starts on a table of the same content and
        // no round meets the rows of the one before.
        ClearSpare(bare, shape);
        return took;
      },
      [&] {
        auto rows = batch();
        double took = TimeUs([&] {
          std::string data;
          for (const auto& [item, code] : rows) {
            // Nothing stands between the last tab and the newline, which COPY reads as an empty
            // remark and not as null. Making this text is part of the bare side's time.
            data += std::to_string(kType) + "\t" + std::to_string(item) + "\t" + CopyText(code) +
                    "\t\n";
          }
          bare.Exec("BEGIN");
          bare.Copy("COPY t_barcode (ftypeid, fitemid, fbarcode, fremark) FROM STDIN", data);
          bare.Exec("COMMIT");
        });
        ClearSpare(bare, shape);
        return took;
      });
  // The times are for the whole batch, unlike in the other cases, so the figure per record is
  // added: 1,500,000 microseconds would be 50 per record.
  Report("pg_save30k", shape.barcodes,
         {{"service_us", result.service_us},
          {"bare_us", result.bare_us},
          {"ratio", result.ratio},
          {"service_us_per_record", result.service_us / kRecords}});
}

void Substring(const StoreShape& shape, const std::string& location, int digits) {
  BarePg bare(location);
  // A connection of its own, because the planner settings made further down last for the session
  // and must not reach the `bare` side.
  BarePg scan(location);
  // The writes of the cases before leave dead rows and index entries for
  // the server's vacuum, which would run in the middle of the rounds.
  bare.Exec("VACUUM ANALYZE t_barcode");
  constexpr int kFragments = 20;
  std::vector<std::string> fragments;
  for (int i = 0; i < kFragments; ++i) {
    // Skips the fixed 69 and two more digits. For barcode n = 1, which begins 692654435761, four
    // digits give "5443" and six give "544357".
    fragments.push_back(
        Ean13(Pick(i * 31 + 7, shape.barcodes)).substr(4, static_cast<std::size_t>(digits)));
  }
  auto filter = [&](int i) {
    return "where FTypeID=" + std::to_string(kType) + " and FBarCode like '%" + fragments[i] +
           "%' ";
  };
  // Filled by the service round and compared by the bare ones. This relies on Alternate running
  // the service first, in the warm-up too.
  std::vector<int> hits(kFragments);
  Round service = PerCall(kFragments, [&](int i) {
    std::string text = filter(i);
    auto rs = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo)->SeachBarCode(GetPropsString(), text);
    hits[i] = DrainRecordset(*rs, {"FNumber", "FName", "FFullName", "FBarCode"});
  });
  // The service's own statements, bare.
  Paired same = Alternate(Rounds(5), service, PerCall(kFragments, [&](int i) {
    auto query = services::internal::PgSearchQuery(services::Filter::Parse(filter(i)));
    // A query marked serial needs its setting sent ahead in the same pipeline; back() again takes
    // the search's own count.
    int rows = query.serial ? bare.Pipeline({{services::internal::kPgSerialSql, {}},
                                             {query.sql, Texts(query.params)}})
                                  .back()
                            : bare.Exec(query.sql, Texts(query.params));
    if (rows != hits[i]) Fail("bare rows differ");
  }));
  // The same statement without the trigram index (dropped in a transaction
  // that is rolled back; the other indexes stay, as the plan needs them).
  Paired result = Alternate(Rounds(5), service, PerCall(kFragments, [&](int i) {
    auto query = services::internal::PgSearchQuery(services::Filter::Parse(filter(i)));
    scan.Exec("BEGIN");
    // The drop locks the table until the transaction ends, so the ROLLBACK must come before the
    // service's next round, which would otherwise wait. BEGIN, DROP and ROLLBACK are part of the
    // scan time.
    scan.Exec("DROP INDEX ix_barcode_trgm");
    if (scan.Exec(query.sql, Texts(query.params)) != hits[i]) Fail("scan rows differ");
    scan.Exec("ROLLBACK");
  }));
  // The plainest scan there is: the raw column, no folding.
  const std::string plain =
      "SELECT i.fnumber, i.fname, i.ffullname, b.fbarcode, b.fitemid, b.ftypeid, b.fid "
      "FROM t_barcode b LEFT JOIN t_item i ON i.fitemclassid = b.ftypeid AND i.fitemid = "
      "b.fitemid WHERE b.ftypeid = $1 AND b.fbarcode LIKE $2 ORDER BY b.fbarcode, b.fid";
  // Steers the planner to a sequential scan. Set only now, since the comparison above needs its
  // plan left free and these stay on for the rest of the connection.
  scan.Exec("SET enable_bitmapscan = off");
  scan.Exec("SET enable_indexscan = off");
  Paired against_plain = Alternate(
      Rounds(5) > 3 ? 3 : Rounds(5),
      service,
      PerCall(kFragments, [&](int i) {
        if (scan.Exec(plain, {std::to_string(kType), "%" + fragments[i] + "%"}) != hits[i]) {
          Fail("plain scan rows differ");
        }
      }));
  double hit_total = 0;
  for (int h : hits) hit_total += h;
  // Each scan is divided by the service time of its own Alternate run. These two are ratios of
  // medians, while `ratio` is the median over the rounds; 40,000 against 2,000 microseconds gives
  // 20.
  Report("pg_substring" + std::to_string(digits), shape.barcodes,
         {{"service_us", same.service_us},
          {"bare_us", same.bare_us},
          {"ratio", same.ratio},
          {"scan_us", result.bare_us},
          {"scan_over_service", result.bare_us / result.service_us},
          {"plain_scan_us", against_plain.bare_us},
          {"plain_scan_over_service", against_plain.bare_us / against_plain.service_us},
          {"hits", hit_total / kFragments}});
}

// Exit code 2 tells a wrong call from a failed case, which ends with 1 through Fail.
int Usage() {
  std::fprintf(stderr,
               "usage: pg_store_bench CASE SIZE (cases: item_barcodes exact_search get_item_id "
               "repeat_option lock_query save_one delete save30k substring4 substring6 build)\n");
  return 2;
}

}  // namespace
}  // namespace tolvane::bench

int main(int argc, char** argv) {
  using namespace tolvane::bench;
  if (argc < 3) return Usage();
  const std::string name = argv[1];
  // The size needs to be at least 10, since items() is the size divided by 10 and ItemOf takes a
  // remainder by it.
  StoreShape shape{std::stoll(argv[2])};
  try {
    // The store is made ready before the case name is looked at, which is why `build` needs no
    // branch of its own. The services can be pointed at it only after that.
    const std::string location = CachedDatabase(shape);
    UseServerStore(location);
    if (name == "item_barcodes")
      ItemBarcodes(shape, location);
    else if (name == "exact_search")
      ExactSearch(shape, location);
    else if (name == "get_item_id")
      GetItemId(shape, location);
    else if (name == "repeat_option")
      RepeatOption(shape, location);
    else if (name == "lock_query")
      LockQuery(shape, location);
    else if (name == "save_one")
      SaveOne(shape, location);
    else if (name == "delete")
      Delete(shape, location);
    else if (name == "save30k")
      Save30k(shape, location);
    else if (name == "substring4")
      Substring(shape, location, 4);
    else if (name == "substring6")
      Substring(shape, location, 6);
    else if (name != "build")
      return Usage();
  } catch (const tolvane::Error& error) {
    // Errors thrown by the services end like any other failure, with a message on stderr and exit
    // code 1.
    Fail("error " + std::to_string(error.Number()) + ": " + error.Description());
  }
  return 0;
}
