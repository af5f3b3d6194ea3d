// store_bench.cpp
//
// The barcode services and the maintenance window on a generated SQLite
// store, each beside bare SQLite doing the same work on the same store in
// the same process, the two sides alternating round by round:
//
//   store_bench CASE SIZE [--tolvane PATH]
//   store_bench table FILE     the ratio table of the result lines in FILE
//
// SIZE is the number of stored barcodes (the store is built once into the
// cache folder, bench_support.h). Cases:
//
//   item_barcodes   GetIDSet of one item vs its bare statement
//   exact_search    SeachBarCode of one barcode vs its bare statement
//   get_item_id     GetItemID vs its bare statement
//   substring4/6    SeachBarCode with like '%frag%' (4 or 6 digits) vs
//                   fetching the same hits by key; the plain scan of the
//                   same fragments for scale
//   save            saveIDs of 30,000 new barcodes vs a bare insert of the
//                   rows and their audit entries with no trigram index
//                   upkeep (and the same without the audit entries, for
//                   scale)
//   delete          DeleteIDs of an item (10 barcodes) vs the same delete
//                   (its audit rows too) with no trigram index upkeep; also
//                   the means over every delete, which count the rare ones
//                   that take a batch of deleted rows out of the index
//   browse_over     the browse window with no filter over more than 32,767
//                   barcodes: the time to the overflow error, and the peak
//                   memory it took (run it alone in its process)
//   browse          the browse window loading 32,767 barcodes from the
//                   store vs the bare read of the same rows
//   browse_qt       the same, until the window is shown by the Qt front end
//                   (store_bench_qt, built where Qt is; offscreen)
//   enter           a barcode typed + Enter into a window of 5,000 rows,
//                   checked against the store and accepted
//   size            the store file and its trigram index, per barcode
//   import_few      `tolvane import` of 300,000 CSV lines for 30 items vs
//   import_spread   sqlite3's .import plus INSERT ... SELECT of the rows,
//                   their trigram index entries and audit entries (and the
//                   same without the audit entries, for scale); spread:
//                   over every item of the store (SIZE 400000 is 40,000
//                   items). Peak memory of each process on its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "bench_support.h"
#include "platform/error.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/recordset.h"
#include "platform/ui_host.h"
#include "services/store_access.h"
#include "suite/call_context.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

#ifdef TOLVANE_BENCH_QT
#include <QWidget>

#include "qt/qt_ui_host.h"
#endif

namespace tolvane::bench {
namespace {

namespace fs = std::filesystem;

// Runs one named case per process and prints its figures, or turns collected result lines into a
// table. A read case opens the cached store and a write case a working copy; UseStore points the
// services at that file, a BareDb opens it beside them, and Alternate takes turns between a
// service round and a bare round. The rounds check row counts or results as they go, so a side
// that did less work stops the run rather than looking fast. The import cases compare whole
// processes instead, by starting this program again in its measure mode. The table mode reads back
// the tab-separated lines that the cases report.
constexpr const char* kItemBarcodesSql =
    "SELECT b.FBarCode, b.FRemark, b.FID, b.FTypeID, b.FItemID FROM t_BarCode b "
    "WHERE b.FTypeID = ?1 AND b.FItemID = ?2 ORDER BY b.FBarCode ASC, b.FID ASC";
// What the browse window reads for its rows (the filter "FID <= ?1").
constexpr const char* kBrowseSql =
    "SELECT b.FBarCode, b.FRemark, b.FID, b.FTypeID, b.FItemID FROM t_BarCode b "
    "WHERE b.FID <= ?1 ORDER BY b.FBarCode ASC, b.FID ASC";
// A prefix that ends in a space; each user appends its own WHERE. The LEFT JOIN keeps a barcode
// whose item row is absent, with NULL for the item's columns.
constexpr const char* kSearchFields =
    "SELECT i.FNumber, i.FName, i.FFullName, b.FBarCode, b.FItemID, b.FTypeID, b.FID "
    "FROM t_BarCode b LEFT JOIN t_Item i ON i.FItemClassID = b.FTypeID AND i.FItemID = b.FItemID ";
// The inner JOIN passes over a barcode without an item row, unlike the search above. If several
// rows carry the barcode, the one with the lowest FID is the answer.
constexpr const char* kOwnerSql =
    "SELECT b.FTypeID, b.FItemID, i.FNumber, i.FName, i.FFullName FROM t_BarCode b "
    "JOIN t_Item i ON i.FItemClassID = b.FTypeID AND i.FItemID = b.FItemID "
    "WHERE b.FTypeID = ?1 AND b.FBarCode = ?2 ORDER BY b.FID LIMIT 1";

// Does not double quotes inside the text, so the text must hold none. The caller here passes the
// digits of a barcode.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// --- Reads -------------------------------------------------------------------

void ItemBarcodes(const StoreShape& shape) {
  const std::string path = CachedStore(shape);
  UseStore(path);
  BareDb db(path);
  BareStatement bare(db, kItemBarcodesSql);
  constexpr int kCalls = 2000;
  int64_t next = 0;
  // Both sides draw from the one counter, so a bare call works on the next pick and not on the
  // item the service has just read into the page cache.
  auto item = [&] { return shape.ItemOf(Pick(next++, shape.barcodes)); };
  Paired result = Alternate(
      Rounds(9),
      PerCall(kCalls,
              [&] {
                int32_t type_id = kType;
                int32_t item_id = item();
                std::string order;
                auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
                auto rs = info->GetIDSet(GetPropsString(), type_id, item_id, order);
                // The count is checked inside the timed call on both sides, so its small cost
                // falls on each alike.
                if (DrainRecordset(*rs, {"FBarCode", "FRemark", "FID"}) != kBarcodesPerItem) {
                  Fail("item rows");
                }
              }),
      PerCall(kCalls, [&] {
        if (bare.Int(1, kType).Int(2, item()).Drain() != kBarcodesPerItem) Fail("bare rows");
      }));
  ReportPaired("item_barcodes", shape.barcodes, result);
}

void ExactSearch(const StoreShape& shape) {
  const std::string path = CachedStore(shape);
  UseStore(path);
  BareDb db(path);
  // The same condition and order as the service's search, with the values bound instead of written
  // into the filter text. The statement is prepared once and stays outside the timing.
  BareStatement bare(db, std::string(kSearchFields) +
                             "WHERE (b.FTypeID = ?1 AND b.FBarCode = ?2) "
                             "ORDER BY b.FBarCode ASC, b.FID ASC");
  constexpr int kCalls = 2000;
  int64_t next = 0;
  Paired result = Alternate(
      Rounds(9),
      PerCall(kCalls,
              [&] {
                // The filter is put together inside the timed call, since a real caller pays for
                // it as well. The barcode is a stored one, so exactly one row must come back.
                std::string filter = "where FTypeID=" + std::to_string(kType) + " and FBarCode=" +
                                     Quoted(Ean13(Pick(next++, shape.barcodes))) + " ";
                auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
                auto rs = info->SeachBarCode(GetPropsString(), filter);
                if (DrainRecordset(*rs, {"FNumber", "FName", "FFullName", "FBarCode"}) != 1) {
                  Fail("exact rows");
                }
              }),
      PerCall(kCalls, [&] {
        if (bare.Int(1, kType).Text(2, Ean13(Pick(next++, shape.barcodes))).Drain() != 1) {
          Fail("bare exact rows");
        }
      }));
  ReportPaired("exact_search", shape.barcodes, result);
}

void GetItemId(const StoreShape& shape) {
  const std::string path = CachedStore(shape);
  UseStore(path);
  BareDb db(path);
  BareStatement bare(db, kOwnerSql);
  constexpr int kCalls = 2000;
  int64_t next = 0;
  Paired result = Alternate(
      Rounds(9),
      PerCall(kCalls,
              [&] {
                int32_t type_id = kType;
                std::string barcode = Ean13(Pick(next++, shape.barcodes));
                auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
                Variant owner = info->GetItemID(GetPropsString(), type_id, barcode);
                // An object is the sign that an owner was found; the bare side checks for the same
                // thing by its one row.
                if (!owner.IsObject()) Fail("no owner");
              }),
      PerCall(kCalls, [&] {
        if (bare.Int(1, kType).Text(2, Ean13(Pick(next++, shape.barcodes))).Drain() != 1) {
          Fail("bare owner");
        }
      }));
  ReportPaired("get_item_id", shape.barcodes, result);
}

// Compares a search by fragment with a fetch of the same rows by known id, which does no searching
// at all. The scan that finds the ids beforehand also supplies the expected row count for each
// fragment, so a hit missed by the service's index shows up as a failure.
void Substring(const StoreShape& shape, int digits) {
  const std::string path = CachedStore(shape);
  UseStore(path);
  BareDb db(path);
  // Fragments from the middle of stored barcodes, with the FIDs of their
  // hits (found once, by a scan).
  constexpr int kFragments = 12;
  std::vector<std::string> fragments;
  std::vector<std::vector<int64_t>> hits;
  {
    for (int i = 0; i < kFragments; ++i) {
      // Takes the digits from position 4 on: of 6901234567892, four digits give 2345 and six give
      // 234567. Since the fragment comes from a stored barcode, it has at least one hit.
      fragments.push_back(Ean13(Pick(i * 104729 + 5, shape.barcodes)).substr(4, digits));
      std::vector<int64_t> fids;
      sqlite3_stmt* stmt = nullptr;
      // The plus before FTypeID keeps an index on it out of the plan. The ids are kept in the
      // service's result order, so the fetch by key walks the rows in the same sequence.
      Check(sqlite3_prepare_v2(db.get(),
                               "SELECT FID FROM t_BarCode WHERE +FTypeID = ?1 AND FBarCode LIKE ?2 "
                               "ORDER BY FBarCode, FID",
                               -1, &stmt, nullptr),
            db.get(), "prepare");
      std::string pattern = "%" + fragments.back() + "%";
      sqlite3_bind_int(stmt, 1, kType);
      sqlite3_bind_text(stmt, 2, pattern.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(stmt) == SQLITE_ROW) fids.push_back(sqlite3_column_int64(stmt, 0));
      sqlite3_finalize(stmt);
      hits.push_back(std::move(fids));
    }
  }
  std::size_t total_hits = 0;
  for (const auto& h : hits) total_hits += h.size();
  BareStatement by_key(db, std::string(kSearchFields) + "WHERE b.FID = ?1");
  BareStatement scan(db, std::string(kSearchFields) +
                             "WHERE +b.FTypeID = ?1 AND b.FBarCode LIKE ?2 "
                             "ORDER BY b.FBarCode ASC, b.FID ASC");
  // Each round runs every fragment once; the figures are per fragment.
  Round service = PerCall(kFragments, [&](int i) {
    std::string filter =
        "where FTypeID=" + std::to_string(kType) + " and FBarCode like '%" + fragments[i] + "%' ";
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    auto rs = info->SeachBarCode(GetPropsString(), filter);
    if (DrainRecordset(*rs, {"FNumber", "FName", "FFullName", "FBarCode"}) !=
        static_cast<int>(hits[i].size())) {
      Fail("substring rows differ from the scan's");
    }
  });
  Paired result = Alternate(Rounds(9), service, PerCall(kFragments, [&](int i) {
                              for (int64_t fid : hits[i]) by_key.Int(1, fid).Drain();
                            }));
  // The scan is slow: fewer rounds, the same fragments, alternating again.
  Paired against_scan =
      Alternate(Rounds(9) > 3 ? 3 : Rounds(9), service, PerCall(kFragments, [&](int i) {
                  if (scan.Int(1, kType).Text(2, "%" + fragments[i] + "%").Drain() !=
                      static_cast<int>(hits[i].size())) {
                    Fail("scan rows");
                  }
                }));
  // The second race's ratio is service over scan, so its inverse tells how many times slower the
  // scan is: a ratio of 0.02 is reported as 50. The hits are the mean over the twelve fragments.
  ReportPaired("substring" + std::to_string(digits), shape.barcodes, result,
               {{"scan_us", against_scan.bare_us},
                {"scan_over_service", 1 / against_scan.ratio},
                {"hits", static_cast<double>(total_hits) / kFragments}});
}

// --- Writes ------------------------------------------------------------------

std::shared_ptr<RecordVector> NewRecords(int32_t item_id, const std::vector<std::string>& codes,
                                         const std::vector<std::string>* remarks = nullptr) {
  auto changes = RecordVector::New();
  for (std::size_t n = 0; n < codes.size(); ++n) {
    auto record = RecordDict::New();
    record->SetValue("Mode", "0");
    record->SetValue("NO", std::to_string(n + 1));
    record->SetValue("FTypeID", kType);
    record->SetValue("FItemID", item_id);
    record->SetValue("FBarCode", codes[n]);
    record->SetValue("FRemark", remarks ? (*remarks)[n] : std::string());
    record->SetValue("FID", "");
    changes->Add(Variant(record));
  }
  return changes;
}

void Save(const StoreShape& shape) {
  constexpr int32_t kCount = 30000;
  // A working copy, because this case writes; the cached store must stay as built for the other
  // cases.
  const std::string path = WorkingCopy(shape);
  UseStore(path);
  BareDb db(path);
  // The page cache the service writes a change set this large with.
  db.Exec("PRAGMA cache_size = -16384");
  BareStatement insert(
      db, "INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode, FRemark) VALUES (?1, ?2, ?3, ?4)");
  // Each side has an item number of its own past the generated ones, so its clean-up by item
  // removes its own rows and nothing else.
  const int32_t service_item = shape.items() + 1;
  const int32_t bare_item = shape.items() + 2;
  int64_t next = shape.barcodes + 1000000;  // never stored
  // The counter moves on with each code and is shared by all sides, so no code comes twice in a
  // run. For a store of 1,000,000 the first batch is 2,000,000 to 2,029,999 and the next starts at
  // 2,030,000.
  auto codes = [&] {
    std::vector<std::string> out;
    for (int32_t n = 0; n < kCount; ++n) out.push_back(Ean13(next++));
    return out;
  };
  // The audit entry the service writes beside each new row, in the same
  // transaction.
  BareStatement audit(
      db,
      "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, FNewBarCode, "
      "FNewRemark) VALUES ('bench', 'new', ?1, ?2, last_insert_rowid(), ?3, ?4)");
  // The bare side stores the rows with their audit entries (the service's
  // end state less the trigram index) and, for scale, without them; the
  // rounds of the second are kept here beside the service's. Each timed
  // write starts on an empty write-ahead log, so that the checkpoint a
  // commit may run copies that side's own pages and not the other's.
  std::vector<double> service_rounds;
  std::vector<double> no_audit_rounds;
  // One timed bare write of 30,000 rows; answers the time per row. The codes are made and the
  // triggers dropped before the clock starts. The rows must be deleted while the triggers are
  // still off: the trigram index never received them, so a trigger that takes them out would work
  // on entries that are not there. The audit entries stay in the working copy.
  auto bare_insert = [&](bool with_audit) {
    std::vector<std::string> rows = codes();
    db.DropTriggers();
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    double took = TimeUs([&] {
      db.Exec("BEGIN IMMEDIATE");
      for (const std::string& code : rows) {
        insert.Int(1, kType).Int(2, bare_item).Text(3, code).Text(4, "").Drain();
        if (with_audit) audit.Int(1, kType).Int(2, bare_item).Text(3, code).Text(4, "").Drain();
      }
      db.Exec("COMMIT");
    });
    db.Exec("DELETE FROM t_BarCode WHERE FTypeID = " + std::to_string(kType) +
            " AND FItemID = " + std::to_string(bare_item));
    db.RestoreTriggers();
    return took / kCount;
  };
  Paired result = Alternate(
      Rounds(5),
      [&] {
        // The records and the update object are made before the clock starts, as the bare side has
        // its codes and statements ready, so saveIDs alone is timed.
        auto changes = NewRecords(service_item, codes());
        auto update = CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate);
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        double took = TimeUs([&] {
          if (!update->saveIDs(GetPropsString(), changes).ToBool()) Fail("not saved");
        });
        int32_t type_id = kType;
        int32_t item_id = service_item;
        // Empties the item again off the clock, so that each round saves into the same number of
        // barcodes.
        update->DeleteIDs(GetPropsString(), type_id, item_id);
        service_rounds.push_back(took / kCount);
        return took / kCount;
      },
      [&] {
        // Two bare writes per round, the one without audit first. Its time goes to the list beside
        // the pair, and the one returned is what Alternate compares.
        no_audit_rounds.push_back(bare_insert(false));
        return bare_insert(true);
      });
  // The first of each is the warm-up.
  std::vector<double> ratios_no_audit;
  // Divides round by round, so both figures of a ratio were taken close together. The erase below
  // must wait until after this loop, or the two lists would no longer line up.
  for (std::size_t r = 1; r < service_rounds.size() && r < no_audit_rounds.size(); ++r) {
    ratios_no_audit.push_back(service_rounds[r] / no_audit_rounds[r]);
  }
  no_audit_rounds.erase(no_audit_rounds.begin());
  ReportPaired("save", shape.barcodes, result,
               {{"bare_no_audit_us", Median(no_audit_rounds)},
                {"ratio_no_audit", Median(ratios_no_audit)}});
}

// Deletes the barcodes of a hundred items per round and then puts them back, so that every round
// finds a full store. Beside the paired figures it sums all the timed deletes, because a median
// hides a few slow ones: 99 deletes of 100 µs and one of 10,000 µs have a median of 100 but a mean
// of 199.
void Delete(const StoreShape& shape) {
  constexpr int kItemsPerRound = 100;
  double service_total = 0;
  double bare_total = 0;
  int rounds = 0;
  const std::string path = WorkingCopy(shape);
  UseStore(path);
  BareDb db(path);
  BareStatement remove(db, "DELETE FROM t_BarCode WHERE FTypeID = ?1 AND FItemID = ?2");
  // Copies the item's rows into the audit table, so it has to run before `remove` takes them away.
  BareStatement audit(
      db,
      "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, "
      "FOldBarCode, FOldRemark) SELECT 'bench', 'item cleared', FTypeID, FItemID, FID, "
      "FBarCode, FRemark FROM t_BarCode WHERE FTypeID = ?1 AND FItemID = ?2 "
      "ORDER BY FID");
  int64_t next = 0;
  auto items = [&] {
    std::vector<int32_t> out;
    for (int i = 0; i < kItemsPerRound; ++i) out.push_back(shape.ItemOf(Pick(next++, shape.barcodes)));
    return out;
  };
  struct Kept {
    int64_t fid;
    std::string barcode;
    std::string remark;
    bool has_remark;
  };
  // Reads an item's rows before they are deleted. The strings are copied at once, because SQLite's
  // text pointers hold just until the next step or finalize. A NULL remark comes back as a null
  // pointer and must not reach std::string.
  auto keep = [&](int32_t item_id) {
    std::vector<Kept> rows;
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db.get(),
                             "SELECT FID, FBarCode, FRemark FROM t_BarCode WHERE FTypeID = ?1 AND "
                             "FItemID = ?2",
                             -1, &stmt, nullptr),
          db.get(), "prepare");
    sqlite3_bind_int(stmt, 1, kType);
    sqlite3_bind_int(stmt, 2, item_id);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* remark = sqlite3_column_text(stmt, 2);
      rows.push_back({sqlite3_column_int64(stmt, 0),
                      reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                      remark ? reinterpret_cast<const char*>(remark) : "", remark != nullptr});
    }
    sqlite3_finalize(stmt);
    return rows;
  };
  Paired result = Alternate(
      Rounds(9),
      [&] {
        std::vector<int32_t> chosen = items();
        std::vector<std::vector<Kept>> kept;
        // Reading the rows to put back comes before the checkpoint and the clock, so it is no part
        // of the figure.
        for (int32_t item_id : chosen) kept.push_back(keep(item_id));
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");  // as in Save
        double took = TimeUs([&] {
          for (int32_t item : chosen) {
            int32_t type_id = kType;
            int32_t item_id = item;
            // A new update object for each item, inside the timing: one item cleared is one
            // complete call.
            auto update = CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate);
            update->DeleteIDs(GetPropsString(), type_id, item_id);
          }
        });
        service_total += took;
        // Counted on this side alone and used for both means, since Alternate runs the two sides
        // the same number of times.
        ++rounds;
        // Put them back through the service (new ids, indexed as any save).
        for (std::size_t i = 0; i < chosen.size(); ++i) {
          std::vector<std::string> codes;
          std::vector<std::string> remarks;
          for (const Kept& row : kept[i]) {
            codes.push_back(row.barcode);
            remarks.push_back(row.remark);
          }
          auto changes = NewRecords(chosen[i], codes, &remarks);
          auto update = CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate);
          if (!update->saveIDs(GetPropsString(), changes).ToBool()) Fail("not restored");
        }
        return took / kItemsPerRound;
      },
      [&] {
        std::vector<int32_t> chosen = items();
        std::vector<std::vector<Kept>> kept;
        for (int32_t item_id : chosen) kept.push_back(keep(item_id));
        // The triggers stay off from here until the rows are back. The index keeps its entries
        // throughout, and because the rows return under their old ids, those entries are right
        // again at the end.
        db.DropTriggers();
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        double took = TimeUs([&] {
          for (int32_t item_id : chosen) {
            // A transaction for each item, so the bare side commits a hundred times a round and
            // does not gain by batching the deletes.
            db.Exec("BEGIN IMMEDIATE");
            audit.Int(1, kType).Int(2, item_id).Drain();
            remove.Int(1, kType).Int(2, item_id).Drain();
            db.Exec("COMMIT");
          }
        });
        bare_total += took;
        // Back with the same ids and texts: the index, which was not told,
        // holds them still.
        db.Exec("BEGIN IMMEDIATE");
        BareStatement insert(db,
                             "INSERT INTO t_BarCode (FID, FTypeID, FItemID, FBarCode, FRemark) "
                             "VALUES (?1, ?2, ?3, ?4, ?5)");
        for (std::size_t i = 0; i < chosen.size(); ++i) {
          for (const Kept& row : kept[i]) {
            // The id is given explicitly; a new one would leave the index entry pointing at a row
            // that no longer exists.
            insert.Int(1, row.fid).Int(2, kType).Int(3, chosen[i]).Text(4, row.barcode);
            if (row.has_remark) insert.Text(5, row.remark);
            else insert.Text(5, "");
            insert.Drain();
          }
        }
        db.Exec("COMMIT");
        db.RestoreTriggers();
        return took / kItemsPerRound;
      });
  // The totals take in every round that ran, the first included; ten rounds of 100 items make
  // 1,000 deletes.
  const double deletes = static_cast<double>(rounds) * kItemsPerRound;
  ReportPaired("delete", shape.barcodes, result,
               {{"service_mean_us", service_total / deletes},
                {"bare_mean_us", bare_total / deletes},
                {"mean_ratio", service_total / bare_total}});
}

// --- The window --------------------------------------------------------------

struct WindowSuite {
  HeadlessHost host;
  ScopedUiHost scope{host};
  WindowSuite(int32_t item_id, int32_t mode) {
    g_lTypeID = kType;
    g_lItemID = item_id;
    g_lMode = mode;
  }
  ~WindowSuite() { g_lTypeID = g_lItemID = g_lMode = 0; }
};

void BrowseOver(const StoreShape& shape) {
  // At or below the grid's limit nothing overflows, so there is nothing to measure and no result
  // line is printed.
  if (shape.barcodes <= kMaxGridRows) return;
  const std::string path = CachedStore(shape);
  UseStore(path);
  WindowSuite suite(0, kModeDirect);
  // Open the store and the window before the baseline.
  auto window = std::make_unique<frmBarCode>();
  window->Load();
  window->m_bSelAll = true;
  // A first browse with a filter on a single id brings in the code and memory that any browse
  // needs, so the baseline already includes them.
  window->m_sFilter = "FID = 1";
  window->DisplayAllID("");
  window->m_sFilter = "";
  // The peak never falls during a process's life, so the difference is what the browses added on
  // top of everything before. An earlier, larger peak would hide their use.
  const long rss_before = MaxRssKb();
  std::vector<double> times;
  for (int r = 0; r < Rounds(5); ++r) {
    double start = NowUs();
    bool overflow = false;
    try {
      window->DisplayAllID("");
    } catch (const Error& error) {
      // Other error numbers leave the flag unset and fail the case, as does a browse that simply
      // succeeds. The time runs to the end of the handler, so throwing and unwinding are counted.
      overflow = error.Number() == kErrOverflow;
    }
    times.push_back(NowUs() - start);
    if (!overflow) Fail("the browse did not overflow");
  }
  Report("browse_over", shape.barcodes,
         {{"service_us", Median(times)},
          {"peak_kb", static_cast<double>(MaxRssKb() - rss_before)}});
}

void Browse(const StoreShape& shape) {
  const std::string path = CachedStore(shape);
  UseStore(path);
  WindowSuite suite(0, kModeDirect);
  BareDb db(path);
  const int64_t limit = kMaxGridRows;
  BareStatement bare(db, kBrowseSql);
  // Expects the ids to run from 1 without gaps, so that "FID <= limit" yields `limit` rows, or the
  // whole of a smaller store.
  const int64_t rows = std::min<int64_t>(limit, shape.barcodes);
  Paired result = Alternate(
      Rounds(7),
      [&] {
        // A new window each round, so none starts with a filled grid. Creating and loading it is
        // not timed; the clock covers DisplayAllID alone.
        auto window = std::make_unique<frmBarCode>();
        window->Load();
        window->m_bSelAll = true;
        window->m_sFilter = "FID <= " + std::to_string(limit);
        double took = TimeUs([&] { window->DisplayAllID(""); });
        // The grid counts two rows beyond the data, so 32,767 barcodes make 32,769.
        if (window->Tav.Rows().Count() != rows + 2) Fail("browse rows");
        return took;
      },
      PerCall(1, [&] {
        if (bare.Int(1, limit).Drain() != rows) Fail("bare browse rows");
      }));
  ReportPaired("browse", shape.barcodes, result, {{"rows", static_cast<double>(rows)}});
}

#ifdef TOLVANE_BENCH_QT
// The same browse shown in the Qt window: from the loader's start to the
// window on the (offscreen) screen with the rows in its grid.
void BrowseQt(const StoreShape& shape, int argc, char** argv) {
  const std::string path = CachedStore(shape);
  UseStore(path);
  BareDb db(path);
  const int64_t limit = kMaxGridRows;
  BareStatement bare(db, kBrowseSql);
  const int64_t rows = std::min<int64_t>(limit, shape.barcodes);
  double shown_at = 0;
  QtOptions options;
  options.language_id = "chs";
  // Runs when the window is on the screen. It notes the time first and then closes the window, so
  // closing is not counted and the modal call can come back.
  options.on_window_shown = [&](Form&, QWidget& window) {
    shown_at = NowUs();
    window.close();
  };
  RunWithQt(
      argc, argv,
      [&] {
        // The globals are set by hand here, because WindowSuite would also install its headless
        // host.
        g_lTypeID = kType;
        g_lItemID = 0;
        g_lMode = kModeDirect;
        Paired result = Alternate(
            Rounds(7),
            [&] {
              auto window = std::make_unique<frmBarCode>();
              window->Load();
              window->m_bSelAll = true;
              window->m_sFilter = "FID <= " + std::to_string(limit);
              double start = NowUs();
              window->DisplayAllID("");
              window->ShowModal();
              if (window->Tav.Rows().Count() != rows + 2) Fail("browse rows");
              // From before the load to the callback's time stamp; what ShowModal does after that
              // is left out.
              return shown_at - start;
            },
            PerCall(1, [&] {
              if (bare.Int(1, limit).Drain() != rows) Fail("bare browse rows");
            }));
        ReportPaired("browse_qt", shape.barcodes, result, {{"rows", static_cast<double>(rows)}});
        return 0;
      },
      options);
}
#endif

// Simulates a user who types 500 new barcodes into a window that already holds 5,000. Each is
// typed and confirmed through the grid's own input calls, so the figure covers the whole path of a
// keystroke, the store lookup included. The same lookups are then run bare to show the store's
// share.
void Enter(const StoreShape& shape) {
  constexpr int32_t kWindowRows = 5000;
  constexpr int kPerRound = 500;
  const std::string path = CachedStore(shape);
  UseStore(path);
  WindowSuite suite(1, kModeVectorReturn);
  // Barcodes the store does not hold: the window's rows and the typed ones.
  int64_t next = shape.barcodes + 2000000;
  std::vector<std::string> codes;
  for (int32_t i = 0; i < kWindowRows; ++i) codes.push_back(Ean13(next++));
  std::vector<double> per_code;
  std::vector<double> check_us;
  BareDb db(path);
  BareStatement exact(db, std::string(kSearchFields) +
                              "WHERE (b.FTypeID = ?1 AND b.FBarCode = ?2) "
                              "ORDER BY b.FBarCode ASC, b.FID ASC");
  // One round more than asked for; round 0 warms the caches and is skipped below.
  for (int r = 0; r < Rounds(7) + 1; ++r) {
    auto window = std::make_unique<frmBarCode>();
    window->Load();
    window->m_vecBarCode = NewRecords(1, codes);
    window->DisplayIDs("");
    Grid& grid = window->Tav;
    grid.SetFocus();
    // Puts the cursor in the barcode cell of the last row, where a new entry goes.
    grid.UserClickCell(grid.Rows().Count(), colBarCode);
    std::vector<std::string> typed;
    for (int i = 0; i < kPerRound; ++i) typed.push_back(Ean13(next++));
    double start = NowUs();
    for (const std::string& code : typed) {
      grid.UserType(code);
      grid.UserPressKey(kKeyReturn);
    }
    double took = (NowUs() - start) / kPerRound;
    // Accepting all of them leaves 5,000 + 500 rows and three more, 5,503. A message box would
    // mean that a barcode was questioned, so it fails the case as well.
    if (grid.Rows().Count() != kWindowRows + kPerRound + 3 || !suite.host.MessageBoxes().empty()) {
      Fail("not every barcode was accepted");
    }
    // The store's part alone, bare: the same exact lookups.
    start = NowUs();
    for (const std::string& code : typed) exact.Int(1, kType).Text(2, code).Drain();
    double bare = (NowUs() - start) / kPerRound;
    if (r == 0) continue;  // warm-up
    per_code.push_back(took);
    check_us.push_back(bare);
  }
  // The ratio here is one median divided by the other, not a median of ratios per round as in the
  // paired cases.
  Report("enter", shape.barcodes,
         {{"service_us", Median(per_code)}, {"bare_us", Median(check_us)},
          {"ratio", Median(per_code) / Median(check_us)}});
}

// --- Size --------------------------------------------------------------------

void Size(const StoreShape& shape) {
  const std::string path = CachedStore(shape);
  BareDb db(path);
  // The main database file alone; a write-ahead log beside it is not counted.
  const double file = static_cast<double>(fs::file_size(path));
  // Pages of the trigram index (its shadow tables), from the page map.
  const double page = static_cast<double>(db.QueryInt("PRAGMA page_size"));
  // Stays at -1 if dbstat cannot be queried, as in a SQLite built without that table.
  double index = -1;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(),
                         "SELECT count(*) FROM dbstat WHERE name LIKE 't_BarCode_fts%' OR name "
                         "IN (SELECT name FROM sqlite_schema WHERE tbl_name LIKE 't_BarCode_fts%')",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    // dbstat gives one row per page, so the count times the page size is the space taken. The
    // inner select adds the indexes that belong to the shadow tables.
    index = static_cast<double>(sqlite3_column_int64(stmt, 0)) * page;
  }
  sqlite3_finalize(stmt);
  // Scales bytes to MiB per million barcodes. For 100,000 barcodes the factor is 10 / 1,048,576,
  // so a file of 10 MiB is reported as 100.
  const double per_million = 1e6 / static_cast<double>(shape.barcodes) / (1024.0 * 1024.0);
  Report("size", shape.barcodes,
         {{"file_mb_per_1m", file * per_million}, {"index_mb_per_1m", index * per_million}});
}

// --- Import (whole processes) ------------------------------------------------

struct ProcessCost {
  double wall_us = 0;
  long max_rss_kb = 0;
  int status = 0;
};

// Runs `argv` with standard output to /dev/null (and standard input from
// `stdin_file`), and answers its wall time and peak memory. The peak comes
// from a small process of its own: a child forked from this (large) one
// would inherit its peak, exec or not.
ProcessCost RunProcess(const std::vector<std::string>& argv, const std::string& stdin_file = "") {
  const fs::path result = fs::temp_directory_path() / ("tolvane-bench-cost-" + std::to_string(getpid()));
  // /proc/self/exe is this same program, started in its measure mode. The words after "measure"
  // must keep the order in which Measure reads them.
  std::vector<std::string> shim = {"/proc/self/exe", "measure", result.string(), stdin_file};
  shim.insert(shim.end(), argv.begin(), argv.end());
  pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& arg : shim) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit leaves without running the parent's exit handlers or flushing its buffered output a
    // second time.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessCost cost;
  std::ifstream in(result);
  // The exit status of the helper is not looked at; if it failed, its result file is absent or
  // incomplete and the read fails here. The status read from the file is that of the measured
  // program, for the caller to judge.
  if (!(in >> cost.wall_us >> cost.max_rss_kb >> cost.status)) Fail("no cost of " + argv[0]);
  std::error_code ec;
  fs::remove(result, ec);
  return cost;
}

// store_bench measure RESULT STDIN ARGV...: runs ARGV and writes its wall
// time, peak memory and exit status to RESULT.
int Measure(int argc, char** argv) {
  // Needs at least one word of the command in argv[4]. Answers 2 for too few arguments and 1 if
  // the fork or the writing fails; the command's own exit code goes into the file.
  if (argc < 5) return 2;
  const std::string stdin_file = argv[3];
  double start = NowUs();
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    // An empty name leaves standard input as inherited. Standard error is left alone too, so a
    // failing command can still be heard.
    if (!stdin_file.empty()) {
      int in = ::open(stdin_file.c_str(), O_RDONLY);
      dup2(in, 0);
    }
    // execvp searches PATH, so plain names such as "sqlite3" work. argv ends with a null pointer
    // already, so its tail can be passed on as it is.
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, which is why the peak is not mixed with that of
  // other processes.
  wait4(pid, &status, 0, &usage);
  std::ofstream out(argv[2]);
  out << NowUs() - start << ' ' << usage.ru_maxrss << ' '
      << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << '\n';
  return out ? 0 : 1;
}

// Loads the same CSV file into fresh copies of the store three times a round: with the import
// command, with the sqlite3 shell and audit entries, and with the shell alone. Each is a process
// of its own, so start-up and memory count. All the input files are written once beforehand,
// outside the timing.
void Import(const StoreShape& shape, bool spread, const std::string& tolvane) {
  constexpr int64_t kLines = 300000;
  const std::string source = CachedStore(shape);
  const fs::path dir = fs::path(WorkingCopy(shape)).parent_path();
  const std::string csv = (dir / "import.csv").string();
  {
    std::ofstream out(csv);
    out << "item,barcode,remark\n";
    int64_t next = shape.barcodes + 3000000;
    for (int64_t n = 0; n < kLines; ++n) {
      // Spread: the lines go round the stored items from 1, so 40,000 items get seven or eight
      // lines each. Few: they go to 30 item numbers after the generated ones, 10,000 lines each.
      int32_t item = spread ? static_cast<int32_t>(1 + n % shape.items())
                            : shape.items() + 1 + static_cast<int32_t>(n % 30);
      out << ItemNumber(item) << ',' << Ean13(next++) << ',' << (n % 3 == 0 ? "r" : "") << '\n';
    }
  }
  // The bare side: with the audit trail entries the service writes (the
  // same end state), and without them, for scale.
  const std::string script = (dir / "bare.sql").string();
  const std::string script_no_audit = (dir / "bare-no-audit.sql").string();
  for (const bool audit : {true, false}) {
    std::ofstream out(audit ? script : script_no_audit);
    // sqlite3 makes the temporary table itself and takes the column names item, barcode and remark
    // from the CSV's first line. Being in temp, it leaves nothing in the store.
    out << "PRAGMA foreign_keys = ON;\n"
           ".import --csv --schema temp " << csv << " import_rows\n"
           "BEGIN IMMEDIATE;\n";
    // The same end state as the service's: the rows and their index entries.
    out << "DROP TRIGGER IF EXISTS t_BarCode_fts_ai;\n";
    // Maps item numbers to ids for this item class, with the number as key, so that the join finds
    // each line's item by lookup.
    out << "CREATE TEMP TABLE item_codes (FNumber TEXT PRIMARY KEY, FItemID INTEGER);\n"
           "INSERT INTO item_codes SELECT FNumber, FItemID FROM t_Item WHERE FItemClassID = "
        << kType << ";\n";
    // An empty remark is stored as NULL. A line whose item number is unknown finds no partner in
    // the join and is left out.
    out << "INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode, FRemark) SELECT " << kType
        << ", i.FItemID, trim(c.barcode), nullif(c.remark, '') FROM temp.import_rows c "
           "JOIN item_codes i ON i.FNumber = trim(c.item);\n";
    // Picks out the new rows by id: with 1,000,000 stored and 300,000 added, the highest id is
    // 1,300,000, so the rows above 1,000,000 are taken. This relies on every line being stored and
    // the new ids following on without gaps.
    out << "INSERT INTO t_BarCode_fts (rowid, FBarCode) SELECT FID, FBarCode FROM t_BarCode "
           "WHERE FID > (SELECT max(FID) FROM t_BarCode) - (SELECT count(*) FROM temp.import_rows);\n";
    if (audit) out << "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, "
           "FNewBarCode, FNewRemark) SELECT 'bench', 'new', FTypeID, FItemID, FID, FBarCode, "
           "FRemark FROM t_BarCode WHERE FID > (SELECT max(FID) FROM t_BarCode) - "
           "(SELECT count(*) FROM temp.import_rows) ORDER BY FID;\n";
    out << "COMMIT;\n";
  }
  // The old copy goes first, since copy_file refuses an existing target. Its -wal and -shm files
  // must go too, or SQLite could pair them with the new file. Just the main file is copied, so
  // content still in the source's own write-ahead log would not come along.
  auto fresh_store = [&] {
    const fs::path store = dir / "import.db";
    std::error_code ec;
    fs::remove(store, ec);
    fs::remove(store.string() + "-wal", ec);
    fs::remove(store.string() + "-shm", ec);
    fs::copy_file(source, store);
    return store.string();
  };
  std::vector<double> service_us, bare_us, ratios, bare_no_audit_us, ratios_no_audit;
  std::vector<double> service_kb, bare_kb;
  for (int r = 0; r < Rounds(3) + 1; ++r) {
    std::string store = fresh_store();
    ProcessCost service = RunProcess({tolvane, "--store", store, "import", csv, "--type",
                                      std::to_string(kType)});
    if (service.status != 0) Fail("tolvane import failed");
    BareDb check(store);
    // A successful exit is not enough: every line must have become a row, or the time would stand
    // for less work.
    if (check.QueryInt("SELECT count(*) FROM t_BarCode") != shape.barcodes + kLines) {
      Fail("tolvane import stored a different count");
    }
    store = fresh_store();
    // With -bail the shell stops at the first error and exits with a failure code, so a script cut
    // short is noticed by the status check.
    ProcessCost bare = RunProcess({"sqlite3", "-bail", store}, script);
    if (bare.status != 0) Fail("sqlite3 import failed");
    store = fresh_store();
    ProcessCost no_audit = RunProcess({"sqlite3", "-bail", store}, script_no_audit);
    if (no_audit.status != 0) Fail("sqlite3 import failed");
    // The first round warms the file cache and counts for nothing, though its checks have been
    // made.
    if (r == 0) continue;
    bare_no_audit_us.push_back(no_audit.wall_us);
    ratios_no_audit.push_back(service.wall_us / no_audit.wall_us);
    service_us.push_back(service.wall_us);
    bare_us.push_back(bare.wall_us);
    ratios.push_back(service.wall_us / bare.wall_us);
    service_kb.push_back(static_cast<double>(service.max_rss_kb));
    bare_kb.push_back(static_cast<double>(bare.max_rss_kb));
  }
  Report(spread ? "import_spread" : "import_few", shape.barcodes,
         {{"service_us", Median(service_us)},
          {"bare_us", Median(bare_us)},
          {"ratio", Median(ratios)},
          {"bare_no_audit_us", Median(bare_no_audit_us)},
          {"ratio_no_audit", Median(ratios_no_audit)},
          {"peak_mb", *std::max_element(service_kb.begin(), service_kb.end()) / 1024},
          {"bare_peak_mb", *std::max_element(bare_kb.begin(), bare_kb.end()) / 1024}});
}

// --- The table ---------------------------------------------------------------

struct Row {
  std::string name;
  int64_t size;
  std::map<std::string, double> values;
};

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Time(double us) {
  if (us >= 1e6) return Fixed(us / 1e6, 2) + " s";
  if (us >= 1e3) return Fixed(us / 1e3, 1) + " ms";
  return Fixed(us, us < 10 ? 2 : 1) + " µs";
}

int Table(const std::string& file) {
  std::ifstream in(file);
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Other output may stand between the result lines and is skipped. A result line holds the word
    // RESULT, the case, the size and then key=value pairs, all parted by tabs.
    if (line.rfind("RESULT\t", 0) != 0) continue;
    std::stringstream fields(line);
    std::string part;
    Row row;
    std::getline(fields, part, '\t');
    std::getline(fields, row.name, '\t');
    std::getline(fields, part, '\t');
    // A size or value that is not a number makes the conversion throw, which ends the run instead
    // of printing a wrong table.
    row.size = std::stoll(part);
    while (std::getline(fields, part, '\t')) {
      auto eq = part.find('=');
      row.values[part.substr(0, eq)] = std::stod(part.substr(eq + 1));
    }
    rows.push_back(std::move(row));
  }
  auto find = [&](const std::string& name, int64_t size) -> const Row* {
    for (const Row& row : rows) {
      if (row.name == name && row.size == size) return &row;
    }
    return nullptr;
  };
  auto sizes_of = [&](const std::string& name) {
    std::vector<int64_t> sizes;
    for (const Row& row : rows) {
      if (row.name == name) sizes.push_back(row.size);
    }
    return sizes;
  };
  struct Line {
    const char* name;
    const char* what;
    const char* goal;
    std::function<std::string(const Row&)> figure;
  };
  // Used for every case that reports the three keys; at() throws if one of them is absent. The
  // extras added by the callers are tested with count() first, so a line without them still
  // prints.
  auto ratio = [](const Row& r) {
    return Fixed(r.values.at("ratio"), 2) + "× (" + Time(r.values.at("service_us")) + " vs " +
           Time(r.values.at("bare_us")) + ")";
  };
  auto import = [&](const Row& r) {
    std::string text = ratio(r) + ", " + Fixed(r.values.at("peak_mb"), 0) + " MB peak";
    if (r.values.count("ratio_no_audit") != 0) {
      text += "; " + Fixed(r.values.at("ratio_no_audit"), 2) + "× a bare load without the audit (" +
              Time(r.values.at("bare_no_audit_us")) + ")";
    }
    return text;
  };
  // The order here is the order of the printed table, whatever the order in the file. The goals
  // are text for the reader and are not compared with the figures.
  const std::vector<Line> lines = {
      {"enter", "barcode typed + Enter, window of 5,000 rows", "≤ 50 µs",
       [](const Row& r) {
         return Time(r.values.at("service_us")) + " (store check bare " +
                Time(r.values.at("bare_us")) + ")";
       }},
      {"item_barcodes", "an item's barcodes vs bare", "≤ 1.1×", ratio},
      {"exact_search", "exact search vs bare", "≤ 1.1×", ratio},
      {"get_item_id", "GetItemID vs bare", "≤ 1.1×", ratio},
      {"save", "saveIDs of 30,000 vs bare insert + audit, no index", "≤ 1.3×",
       [&](const Row& r) {
         std::string text = ratio(r);
         if (r.values.count("ratio_no_audit") != 0) {
           text += "; " + Fixed(r.values.at("ratio_no_audit"), 2) +
                   "× a bare insert without the audit (" + Time(r.values.at("bare_no_audit_us")) +
                   ")";
         }
         return text;
       }},
      {"delete", "delete an item's barcodes vs no index", "≤ 1.3×",
       [&](const Row& r) {
         std::string text = ratio(r);
         if (r.values.count("mean_ratio") != 0) {
           text += "; means " + Fixed(r.values.at("mean_ratio"), 2) + "× (" +
                   Time(r.values.at("service_mean_us")) + " vs " +
                   Time(r.values.at("bare_mean_us")) + ")";
         }
         return text;
       }},
      {"import_few", "import 300,000 lines, 30 items vs .import", "≤ 1.5×, ≤ 64 MB", import},
      {"import_spread", "import 300,000 lines, every item vs .import", "≤ 1.5×, ≤ 64 MB", import},
      {"browse_over", "browse, no filter, over the 32,767 limit", "≤ 50 ms, ≤ 32 MB",
       [](const Row& r) {
         return Time(r.values.at("service_us")) + ", " +
                Fixed(r.values.at("peak_kb") / 1024, 1) + " MB";
       }},
      {"browse", "browse of 32,767 rows (headless) vs the bare read", "≤ 1.5×", ratio},
      {"browse_qt", "browse of 32,767 rows shown in the Qt window vs the bare read", "≤ 1.5×",
       ratio},
      {"substring4", "substring, 4 digits, vs its hits by key", "—",
       [&](const Row& r) {
         return ratio(r) + ", scan " + Time(r.values.at("scan_us")) + ", " +
                Fixed(r.values.at("hits"), 0) + " hits";
       }},
      {"substring6", "substring, 6 digits, vs its hits by key", "≤ 5× (stretch)",
       [&](const Row& r) {
         return ratio(r) + ", scan " + Time(r.values.at("scan_us")) + ", " +
                Fixed(r.values.at("hits"), 0) + " hits";
       }},
      {"size", "store file per 1M barcodes (trigram index)", "index ≤ +30 MB",
       [](const Row& r) {
         return Fixed(r.values.at("file_mb_per_1m"), 0) + " MB (+" +
                Fixed(r.values.at("index_mb_per_1m"), 0) + " MB)";
       }},
  };
  for (const Line& spec : lines) {
    std::vector<int64_t> sizes = sizes_of(spec.name);
    // A case without results gets no heading, so a partial run prints a shorter table.
    if (sizes.empty()) continue;
    std::printf("| %s | goal %s |\n", spec.what, spec.goal);
    for (int64_t size : sizes) {
      // Cannot be null, as the size was taken from a row with this name.
      const Row* row = find(spec.name, size);
      std::printf("|   %lld barcodes | %s |\n", static_cast<long long>(size),
                  spec.figure(*row).c_str());
    }
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: store_bench CASE SIZE [--tolvane PATH] | store_bench table FILE\n");
  return 2;
}

}  // namespace
}  // namespace tolvane::bench

int main(int argc, char** argv) {
  using namespace tolvane::bench;
  if (argc < 3) return Usage();
  const std::string name = argv[1];
  // These two come before the size is parsed, because their second argument is a file name and not
  // a number.
  if (name == "table") return Table(argv[2]);
  if (name == "measure") return Measure(argc, argv);
  StoreShape shape{std::stoll(argv[2])};
  std::string tolvane = "tolvane";
  // The bound leaves room for the option's value; if the option is repeated, the last one counts.
  // The default name is looked up in PATH when the import starts it.
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--tolvane") tolvane = argv[i + 1];
  }
  // One case per process, so that the peak memory of one does not colour another. "build" just
  // makes the cached store ready, and an unknown name prints the usage and answers 2.
  if (name == "item_barcodes") ItemBarcodes(shape);
  else if (name == "exact_search") ExactSearch(shape);
  else if (name == "get_item_id") GetItemId(shape);
  else if (name == "substring4") Substring(shape, 4);
  else if (name == "substring6") Substring(shape, 6);
  else if (name == "save") Save(shape);
  else if (name == "delete") Delete(shape);
  else if (name == "browse_over") BrowseOver(shape);
  else if (name == "browse") Browse(shape);
#ifdef TOLVANE_BENCH_QT
  else if (name == "browse_qt") BrowseQt(shape, argc, argv);
#endif
  else if (name == "enter") Enter(shape);
  else if (name == "size") Size(shape);
  else if (name == "import_few") Import(shape, false, tolvane);
  else if (name == "import_spread") Import(shape, true, tolvane);
  else if (name == "build") CachedStore(shape);
  else return Usage();
  return 0;
}
