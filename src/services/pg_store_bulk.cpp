// BeginBulkWrite of the PostgreSQL store: new barcodes in chunks inside one
// transaction, which begins with the locks of every item class and the
// options in one round trip; each chunk is one more (the holders of its
// barcodes, the insert of its rows), the commit another.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "services/change_rules.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_queries.h"
#include "services/internal/pg_store_support.h"
#include "services/messages.h"
#include "services/pg_store.h"
#include "services/store_errors.h"

namespace tolvane::services {

using internal::PgError;
using internal::PgParams;
using internal::PgResult;
using internal::PgStatement;

namespace {

// The stored rows of the chunk's barcodes, with their items' code and name.
constexpr const char* kBulkHoldersSql =
    "SELECT h.ftypeid, h.fbarcode, h.fid, i.fnumber, i.fname "
    "FROM (SELECT DISTINCT t, b FROM unnest($1::integer[], $2::text[]) AS u (t, b)) u "
    "JOIN t_barcode h ON h.ftypeid = u.t AND h.fbarcode = u.b "
    "LEFT JOIN t_item i ON i.fitemclassid = h.ftypeid AND i.fitemid = h.fitemid";

// The chunk's rows in, in order; their FIDs back in that order.
const std::string kBulkInsertSql = std::string("WITH ins AS (") + internal::kPgInsertBarcodesSql +
                                   " RETURNING fid) SELECT fid FROM ins ORDER BY fid";

// Every writer of barcodes takes the lock of each item class it writes
// (pg_store.h), so the rows of a locked class with FIDs from the write's
// first one in that class on are the write's own; its FIDs rise with its
// rows, with gaps where writers of other classes drew some meanwhile.
//
// The write learns its item classes only as its rows come, so it takes the
// lock of every item class at its start, in item class order as every
// other writer takes its own, and reads the options under them: a class
// locked as its rows first came would be taken out of that order, and a
// writer holding it while waiting for one the write held would deadlock.
class PgBulkWrite : public BarcodeBulkWrite {
 public:
  explicit PgBulkWrite(internal::PgConnection& conn) : conn_(conn) {
    conn_.ReopenIfClosed();
    std::vector<PgStatement> start(4);
    start[0].sql = "BEGIN";
    start[1].sql = "SELECT pg_current_xact_id()::text";
    start[2].sql = internal::kPgLockAllItemClassesSql;
    start[2].params.Add(int64_t{internal::kPgBarcodeLockSpace});
    start[3].sql = internal::kPgReadOptionsSql;
    std::vector<PgResult> results = Run(ServiceTextLater("beginning the import"), start);
    started_ = true;
    xid_ = std::string(results[1].Text(0, 0));
    for (int row = 0; row < results[2].Rows(); ++row) {
      locked_.insert(static_cast<int32_t>(results[2].Int(row, 0)));
    }
    for (int row = 0; row < results[3].Rows(); ++row) {
      ReadStoreOption(options_, results[3].Text(row, 0), results[3].Text(row, 1));
    }
  }

  ~PgBulkWrite() override {
    if (!done_) conn_.RollbackQuietly();
  }

  StoreOptions Options() override { return options_; }

  // A class made after the write began is not one whose lock it holds: to
  // the write it does not exist, as on a file store, where none can be made
  // until the write ends.
  bool ItemClassExists(int32_t type_id) override {
    RequireTransaction();
    return locked_.count(type_id) > 0;
  }

  std::vector<ItemRecord> FindItems(int32_t type_id,
                                    const std::vector<std::string>& numbers) override {
    std::vector<std::string> storable;
    for (const std::string& number : numbers) {
      if (internal::Storable(number)) storable.push_back(number);
    }
    std::vector<ItemRecord> items;
    if (storable.empty()) return items;
    PgParams params;
    params.Add(int64_t{type_id}).AddTextArray(storable);
    PgResult result =
        Exec(ServiceTextLater("reading the items of the import"),
             "SELECT fitemid, fnumber, fdeleted, coalesce(fchkuserid, 0) FROM t_item "
             "WHERE fitemclassid = $1 AND fnumber = ANY ($2::text[]) ORDER BY fitemid",
             params);
    for (int row = 0; row < result.Rows(); ++row) {
      ItemRecord item;
      item.item_class_id = type_id;
      item.item_id = static_cast<int32_t>(result.Int(row, 0));
      item.number = std::string(result.Text(row, 1));
      item.deleted = result.Int(row, 2) != 0;
      item.checker_id = static_cast<int32_t>(result.Int(row, 3));
      items.push_back(std::move(item));
    }
    return items;
  }

  std::vector<BulkRepeat> Add(const std::vector<BulkBarcodeRow>& rows) override {
    std::vector<BulkRepeat> repeats;
    if (rows.empty()) return repeats;
    std::vector<int64_t> types;
    std::vector<int64_t> items;
    std::vector<std::string> barcodes;
    std::vector<std::optional<std::string>> remarks;
    std::vector<int64_t> form_types;  // every text that may hold a row's barcode
    std::vector<std::string> forms;
    for (const BulkBarcodeRow& row : rows) {
      const auto number = static_cast<std::size_t>(added_ + 1 + (&row - rows.data()));
      if (locked_.count(row.type_id) == 0) {
        RefuseImportUnknownItem(number, {row.type_id, row.item_id, row.barcode, row.remark});
      }
      if (options_.check_digits_required) CheckImportCheckDigit(number, row.barcode);
      if (!options_.repeats_allowed) {
        for (std::string& form : EquivalentBarcodes(row.barcode, options_.gtin_equivalence)) {
          form_types.push_back(row.type_id);
          forms.push_back(std::move(form));
        }
      }
      if (!internal::Storable(row.barcode) || (row.remark && !internal::Storable(*row.remark))) {
        Raise(kErrChangeRefused, "",
              ServiceText("The barcodes were not imported: row {row} holds a text that is not "
                          "valid UTF-8 or holds a NUL character.",
                          {{"row", std::to_string(number)}}));
      }
      types.push_back(row.type_id);
      items.push_back(row.item_id);
      barcodes.push_back(row.barcode);
      remarks.push_back(row.remark);
    }

    std::vector<PgStatement> statements;
    const std::size_t holders_at = statements.size();
    if (!options_.repeats_allowed) {
      statements.push_back(
          {kBulkHoldersSql, PgParams().AddIntArray(form_types).AddTextArray(forms)});
    }
    const std::size_t insert_at = statements.size();
    statements.push_back(
        {kBulkInsertSql,
         PgParams().AddIntArray(types).AddIntArray(items).AddTextArray(barcodes).AddTextArray(
             remarks)});
    std::vector<PgResult> results =
        Run(ServiceTextLater("storing the barcodes of the import"), statements);

    if (!options_.repeats_allowed) repeats = Repeats(rows, results[holders_at]);

    const PgResult& fids = results[insert_at];
    for (int i = 0; i < fids.Rows(); ++i) {
      const int64_t fid = fids.Int(i, 0);
      const int32_t type_id = rows[static_cast<std::size_t>(i)].type_id;
      first_fid_.emplace(type_id, fid);  // the first one stays
      if (!runs_.empty() && runs_.back().fid + runs_.back().count == fid &&
          runs_.back().row + runs_.back().count == added_) {
        ++runs_.back().count;
      } else {
        runs_.push_back({fid, added_, 1});
      }
      ++added_;
    }
    return repeats;
  }

  void Commit() override {
    RequireTransaction();
    try {
      conn_.Exec(ServiceTextLater("storing the barcodes of the import"), "COMMIT");
      done_ = true;
    } catch (const PgError& error) {
      if (!error.ConnectionLost()) throw;
      done_ = true;
      // Lost with the commit on its way: the server may have committed.
      std::optional<bool> committed = internal::TransactionCommitted(conn_, xid_);
      if (committed == true) return;
      if (!committed) {
        Raise(kErrStoreUnavailable, "",
              ServiceText("The connection to the server was lost as the import was "
                          "committed, and the server cannot be asked whether it was stored; "
                          "look at the barcodes again once it can be reached."));
      }
      Raise(kErrStoreUnavailable, "",
            ServiceText("The barcodes were not imported: {reason} Nothing of the import was stored.",
                        {{"reason", error.Description()}}));
    }
  }

 private:
  struct FidRun {
    int64_t fid = 0;  // the first FID of a run of consecutive FIDs
    int64_t row = 0;  // the write's row that got it
    int64_t count = 0;
  };

  // Another call of the store on this connection would have ended the
  // transaction; what follows must not be stored row by row.
  void RequireTransaction() {
    if (done_ || (started_ && !conn_.InTransaction())) {
      done_ = true;
      Raise(kErrStoreFailed, "",
            ServiceText("The barcodes were not imported: {reason} Nothing of the import was stored.",
                        {{"reason", ServiceText("its transaction was ended by another call.")}}));
    }
  }

  std::vector<PgResult> Run(std::string_view what, const std::vector<PgStatement>& statements) {
    RequireTransaction();
    try {
      return conn_.Batch(what, statements);
    } catch (const PgError& error) {
      if (error.ConnectionLost()) {
        done_ = true;
        Raise(kErrStoreUnavailable, "",
              ServiceText("The barcodes were not imported: {reason} Nothing of the import was stored.",
                          {{"reason", error.Description()}}));
      }
      throw;
    }
  }

  PgResult Exec(std::string_view what, std::string_view sql, const PgParams& params) {
    std::vector<PgStatement> one = {{std::string(sql), params}};
    return std::move(Run(what, one).front());
  }

  // The write's row that got `fid`, which is one of its own.
  int64_t RowOf(int64_t fid) const {
    auto run = std::upper_bound(runs_.begin(), runs_.end(), fid,
                                [](int64_t f, const FidRun& r) { return f < r.fid; });
    --run;
    return run->row + (fid - run->fid);
  }

  std::vector<BulkRepeat> Repeats(const std::vector<BulkBarcodeRow>& rows,
                                  const PgResult& holders) {
    using Key = std::pair<int32_t, std::string>;
    struct Held {
      std::optional<int64_t> own_fid;  // the write's own earliest row
      std::string own_text;
      std::optional<int64_t> stored_fid;  // else the lowest stored one
      std::string stored_text;
      std::string number;
      std::string name;
    };
    std::map<Key, Held> held;
    for (int i = 0; i < holders.Rows(); ++i) {
      const auto type_id = static_cast<int32_t>(holders.Int(i, 0));
      const int64_t fid = holders.Int(i, 2);
      Held& entry =
          held[Key(type_id, ComparedBarcode(holders.Text(i, 1), options_.gtin_equivalence))];
      auto first = first_fid_.find(type_id);
      if (first != first_fid_.end() && fid >= first->second) {
        if (!entry.own_fid || fid < *entry.own_fid) {
          entry.own_fid = fid;
          entry.own_text = std::string(holders.Text(i, 1));
        }
      } else if (!entry.stored_fid || fid < *entry.stored_fid) {
        entry.stored_fid = fid;
        entry.stored_text = std::string(holders.Text(i, 1));
        entry.number = holders.IsNull(i, 3) ? "" : std::string(holders.Text(i, 3));
        entry.name = holders.IsNull(i, 4) ? "" : std::string(holders.Text(i, 4));
      }
    }
    std::vector<BulkRepeat> repeats;
    std::map<Key, std::pair<int64_t, std::size_t>> in_chunk;  // -> the write's row, its index
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Key key(rows[i].type_id, ComparedBarcode(rows[i].barcode, options_.gtin_equivalence));
      const int64_t row = added_ + static_cast<int64_t>(i);
      auto [placed, first] = in_chunk.emplace(key, std::make_pair(row, i));
      auto found = held.find(key);
      BulkRepeat repeat;
      repeat.row = i;
      if (found != held.end() && found->second.own_fid) {
        repeat.earlier_row = RowOf(*found->second.own_fid);
        repeat.barcode = found->second.own_text;
      } else if (!first) {
        repeat.earlier_row = placed->second.first;
        repeat.barcode = rows[placed->second.second].barcode;
      } else if (found != held.end() && found->second.stored_fid) {
        repeat.barcode = found->second.stored_text;
        repeat.holder_number = found->second.number;
        repeat.holder_name = found->second.name;
      } else {
        continue;
      }
      repeats.push_back(std::move(repeat));
    }
    return repeats;
  }

  internal::PgConnection& conn_;
  std::string xid_;
  StoreOptions options_;
  bool started_ = false;
  bool done_ = false;
  std::set<int32_t> locked_;              // every item class of the store as the write began
  std::map<int32_t, int64_t> first_fid_;  // item class -> the write's first FID in it
  std::vector<FidRun> runs_;
  int64_t added_ = 0;
};

}  // namespace

std::unique_ptr<BarcodeBulkWrite> PgBarcodeStore::BeginBulkWrite(std::string_view) {
  // The server records its login in the audit trail, never what the
  // client claims.
  return std::make_unique<PgBulkWrite>(*conn_);
}

}  // namespace tolvane::services
