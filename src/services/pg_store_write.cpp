// ApplyChanges, DeleteItemBarcodes and ImportBarcodes of the PostgreSQL
// store. The change rules (change_rules.h) decide whether a change set may
// be stored; this file holds the transaction around them and the
// statements that write, each a round trip whatever the number of records.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "services/change_rules.h"
#include "services/internal/pg_change_lookup.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_queries.h"
#include "services/internal/pg_store_support.h"
#include "services/messages.h"
#include "services/pg_store.h"
#include "services/store_errors.h"
#include "suite/gtin.h"

namespace tolvane::services {

using internal::PgError;
using internal::PgParams;
using internal::PgResult;
using internal::PgStatement;

namespace {

// A record whose texts the server could not hold (not UTF-8, or a NUL) is
// refused by name before anything is sent.
void RequireStorableTexts(const std::vector<BarcodeChange>& changes) {
  for (const BarcodeChange& change : changes) {
    // A deletion sends only its fid, so the texts it carries cannot be a reason to refuse it.
    if (change.kind == ChangeKind::kDeleted) continue;
    if (!internal::Storable(change.barcode) ||
        (change.remark && !internal::Storable(*change.remark))) {
      RefuseChange(kErrChangeRefused, change,
                   "holds a text that is not valid UTF-8 or holds a NUL character");
    }
  }
}

// The transaction-local setting that names a bulk action for the audit
// trigger (pg_schema.h).
constexpr const char* kAuditActionSql = "SELECT set_config('tolvane.audit_action', $1, true)";

}  // namespace

// The server records its login as the user (session_user, in the audit
// trigger), never what the client claims.
void PgBarcodeStore::ApplyChanges(const std::vector<BarcodeChange>& changes, std::string_view) {
  RequireStorableTexts(changes);
  // The change set is split by kind into parallel arrays: index i means the same record in each
  // array of a kind, so a record's values must be pushed together. Three new records and one
  // deletion give four new_ arrays of length 3 and one entry in deleted.
  std::vector<int64_t> deleted;
  std::vector<int64_t> changed_fids;
  std::vector<std::string> changed_barcodes;
  std::vector<std::optional<std::string>> changed_remarks;
  std::vector<int64_t> new_types;
  std::vector<int64_t> new_items;
  std::vector<std::string> new_barcodes;
  std::vector<std::optional<std::string>> new_remarks;
  for (const BarcodeChange& change : changes) {
    switch (change.kind) {
      case ChangeKind::kDeleted:
        deleted.push_back(change.fid);
        break;
      case ChangeKind::kChanged:
        changed_fids.push_back(change.fid);
        changed_barcodes.push_back(change.barcode);
        changed_remarks.push_back(change.remark);
        break;
      case ChangeKind::kNew:
        new_types.push_back(change.type_id);
        new_items.push_back(change.item_id);
        new_barcodes.push_back(change.barcode);
        new_remarks.push_back(change.remark);
        break;
    }
  }
  // A kind without records adds no statement. Deletions run before updates and inserts, so a
  // barcode that one record gives up is gone before another record of the set takes it.
  std::vector<PgStatement> writes;
  if (!deleted.empty())
    writes.push_back({internal::kPgDeleteFidsSql, PgParams().AddIntArray(deleted)});
  if (!changed_fids.empty()) {
    writes.push_back({internal::kPgUpdateBarcodesSql, PgParams()
                                                          .AddIntArray(changed_fids)
                                                          .AddTextArray(changed_barcodes)
                                                          .AddTextArray(changed_remarks)});
  }
  if (!new_types.empty()) {
    writes.push_back({internal::kPgInsertBarcodesSql, PgParams()
                                                          .AddIntArray(new_types)
                                                          .AddIntArray(new_items)
                                                          .AddTextArray(new_barcodes)
                                                          .AddTextArray(new_remarks)});
  }
  // COMMIT must stay the last entry: the handler below recognises it by position. With deletions
  // and inserts only, writes has 3 entries and a failure at index 2 is the commit's.
  writes.push_back({"COMMIT", {}});

  // Tells the caller that nothing was stored, so it may be called only where the commit is known
  // not to have happened.
  auto cut_off = [](const PgError& error) {
    Raise(kErrStoreUnavailable, "",
          ServiceText("The change set was not stored: {reason} Nothing of it was stored.",
                      {{"reason", error.Description()}}));
  };
  Write([&] {
    // An optional, so that the lookup can be built inside the try and still be there for the check
    // and for the transaction id afterwards.
    std::optional<internal::PgChangeLookup> lookup;
    try {
      lookup.emplace(*conn_, changes);
    } catch (const PgError& error) {
      // Only a lost connection gets the change set's own message; other server errors pass on
      // unchanged.
      if (error.ConnectionLost()) cut_off(error);
      throw;
    }
    // Runs before the batch, so a refused change set leaves here with none of its writes sent.
    CheckChangeSet(*lookup, changes);
    try {
      conn_->Batch(ServiceTextLater("storing the change set"), writes);
    } catch (const PgError& error) {
      if (!error.ConnectionLost()) throw;
      // Lost with the commit on its way: the server may have committed.
      if (error.FailedStatement() + 1 == writes.size()) {
        // Three answers are possible: true means stored, false means not stored and falls through
        // to cut_off, and no value means that the server could not be asked.
        std::optional<bool> committed =
            internal::TransactionCommitted(*conn_, lookup->TransactionId());
        if (committed == true) return;
        // Tests for a missing answer, not for false; claiming either outcome here could be wrong.
        if (!committed) {
          Raise(kErrStoreUnavailable, "",
                ServiceText("The connection to the server was lost as the change set was "
                            "committed, and the server cannot be asked whether it was stored; "
                            "look at the barcodes again once it can be reached."));
        }
      }
      // Reached when the connection broke before the COMMIT, or when the server answered that the
      // transaction was not committed.
      cut_off(error);
    }
  });
}

// Sends the whole transaction as one batch and returns how many rows the DELETE removed, 0 when
// the item had no barcodes.
int64_t PgBarcodeStore::DeleteItemBarcodes(int32_t type_id, int32_t item_id, std::string_view) {
  // Results are read by statement index, so a statement put in before the DELETE must also move
  // the results[3] below.
  std::vector<PgStatement> statements(5);
  statements[0].sql = "BEGIN";
  statements[1].sql = internal::kPgLockItemClassesSql;
  statements[1]
      .params.Add(int64_t{internal::kPgBarcodeLockSpace})
      .AddIntArray({type_id})
      .AddIntArray({});
  // Stands between BEGIN and DELETE so that the setting is in force while the rows go; it ends
  // with the transaction.
  statements[2].sql = kAuditActionSql;
  statements[2].params.Add(std::string_view(kAuditItemCleared));
  statements[3].sql = "DELETE FROM t_barcode WHERE ftypeid = $1 AND fitemid = $2";
  statements[3].params.Add(int64_t{type_id}).Add(int64_t{item_id});
  statements[4].sql = "COMMIT";
  return Write([&] {
    std::vector<PgResult> results =
        conn_->Batch(ServiceTextLater("deleting the barcodes of an item"), statements);
    return results[3].Affected();
  });
}

// With GTIN equivalence: refuses rows that hold two forms of one product
// code, or a form of one that the item class holds already under another
// text (the same text is the plain repeat check's). Inside the import's
// transaction, after its locks.
void PgBarcodeStore::RefuseEquivalentImportRows(const std::vector<int64_t>& types,
                                                const std::vector<std::string>& barcodes) {
  // Maps item class and compared form to the first row text that had it. The pointers refer into
  // barcodes, which does not change during the call.
  std::map<std::pair<int64_t, std::string>, const std::string*> first_form;
  std::vector<int64_t> form_types;
  std::vector<std::string> forms;
  std::vector<std::string> owners;
  for (std::size_t i = 0; i < barcodes.size(); ++i) {
    // A barcode that is no product code has no other forms to look for.
    if (!GtinNormalForm(barcodes[i])) continue;
    std::vector<std::string> equivalent = EquivalentBarcodes(barcodes[i], true);
    auto [it, inserted] =
        first_form.try_emplace({types[i], ComparedBarcode(barcodes[i], true)}, &barcodes[i]);
    // If rows A and B have different texts but one compared form, A is inserted, B then finds A's
    // entry, and the refusal names both.
    if (!inserted && *it->second != barcodes[i]) {
      RefuseImportEquivalentRepeat(types[i], *it->second, barcodes[i]);
    }
    // An exact repeat has already contributed its forms through its first row.
    if (!inserted) continue;
    for (std::string& form : equivalent) {
      // The row's own text is left out because an exact match is not this check's concern; owners
      // keeps it for the message.
      if (form == barcodes[i]) continue;
      form_types.push_back(types[i]);
      forms.push_back(std::move(form));
      owners.push_back(barcodes[i]);
    }
  }
  // Without other forms to look up, the round trip is saved.
  if (forms.empty()) return;
  PgParams params;
  params.AddIntArray(form_types).AddTextArray(forms).AddTextArray(owners);
  // The alias t, f, o, n follows the order of the arrays, but the SELECT returns the owner before
  // the form: column 1 is the imported text, column 2 the one already held. Ordering by n reports
  // the earliest conflict.
  PgResult held =
      conn_->Exec(ServiceTextLater("reading the holders of equivalent barcodes"),
                  "SELECT u.t, u.o, u.f FROM unnest($1::integer[], $2::text[], $3::text[]) "
                  "WITH ORDINALITY AS u (t, f, o, n) WHERE EXISTS (SELECT 1 FROM t_barcode h "
                  "WHERE h.ftypeid = u.t AND h.fbarcode = u.f) ORDER BY u.n LIMIT 1",
                  params);
  if (held.Rows() > 0) {
    RefuseImportEquivalentRepeat(held.Int(0, 0), held.Text(0, 1), held.Text(0, 2));
  }
}

void PgBarcodeStore::ImportBarcodes(const std::vector<BarcodeRow>& rows) {
  // The row checks that need no server, up to the first row they refuse;
  // a row before it that names an unknown item is refused first, as a load
  // row by row would.
  std::optional<Error> bad_row;
  // Counts the accepted rows, so checked + 1 is the 1-based number of the row under test. After a
  // refusal the arrays hold only the rows before it.
  std::size_t checked = 0;
  std::vector<int64_t> types;
  std::vector<int64_t> items;
  std::vector<std::string> barcodes;
  std::vector<std::optional<std::string>> remarks;
  // Keeps the first row of each distinct item: if rows 1 and 3 name item (2, 7) and row 2 names
  // (2, 9), it holds 1 and 2.
  std::map<std::pair<int32_t, int32_t>, std::size_t> first_row_of_item;
  for (const BarcodeRow& row : rows) {
    std::string barcode;
    try {
      barcode = ImportRowBarcode(checked + 1, row);
      if (!internal::Storable(barcode) || (row.remark && !internal::Storable(*row.remark))) {
        Raise(kErrChangeRefused, "",
              ServiceText("The barcodes were not imported: row {row} holds a text that is not "
                          "valid UTF-8 or holds a NUL character.",
                          {{"row", std::to_string(checked + 1)}}));
      }
    } catch (const Error& error) {
      // Kept instead of thrown, because faults in earlier rows that only the server can find take
      // precedence.
      bad_row = error;
      break;
    }
    ++checked;
    first_row_of_item.emplace(std::make_pair(row.type_id, row.item_id), checked);
    types.push_back(row.type_id);
    items.push_back(row.item_id);
    barcodes.push_back(std::move(barcode));
    remarks.push_back(row.remark);
  }
  // The map is sorted by item, not by row, which is why the query on these arrays orders by the
  // row number itself.
  std::vector<int64_t> item_types;
  std::vector<int64_t> item_ids;
  std::vector<int64_t> item_rows;
  for (const auto& [item, row] : first_row_of_item) {
    item_types.push_back(item.first);
    item_ids.push_back(item.second);
    item_rows.push_back(static_cast<int64_t>(row));
  }

  // This batch has a BEGIN but no COMMIT: the transaction and its locks stay open through the
  // checks, until the COMMIT at the end of writes.
  std::vector<PgStatement> reads(5);
  reads[0].sql = "BEGIN";
  reads[1].sql = internal::kPgLockItemClassesSql;
  reads[1]
      .params.Add(int64_t{internal::kPgBarcodeLockSpace})
      .AddIntArray(item_types)
      .AddIntArray({});
  reads[2].sql = internal::kPgReadOptionsSql;
  // The first row that names an item its item class does not hold.
  reads[3].sql =
      "SELECT u.n FROM unnest($1::integer[], $2::integer[], $3::bigint[]) AS u (c, i, n) "
      "WHERE NOT EXISTS (SELECT 1 FROM t_item WHERE fitemclassid = u.c AND fitemid = u.i) "
      "ORDER BY u.n LIMIT 1";
  reads[3].params.AddIntArray(item_types).AddIntArray(item_ids).AddIntArray(item_rows);
  // The first row whose barcode its item class would then hold twice.
  reads[4].sql =
      "SELECT r.t, r.b FROM (SELECT t, b, n, row_number() OVER (PARTITION BY t, b ORDER BY n) "
      "AS k FROM unnest($1::integer[], $2::text[]) WITH ORDINALITY AS u (t, b, n)) r "
      "WHERE r.k > 1 OR EXISTS (SELECT 1 FROM t_barcode h WHERE h.ftypeid = r.t AND "
      "h.fbarcode = r.b) ORDER BY r.n LIMIT 1";
  // For rows (1, A), (1, B), (1, A) the row_number k is 1, 1, 2, so the third row is returned. The
  // query runs before the options are known; its result is ignored where repeats are allowed.
  reads[4].params.AddIntArray(types).AddTextArray(barcodes);

  // The insert takes its arrays in the same order as in ApplyChanges: types, items, barcodes,
  // remarks.
  std::vector<PgStatement> writes = {
      {kAuditActionSql, PgParams().Add(std::string_view(kAuditImported))},
      {internal::kPgInsertBarcodesSql,
       PgParams().AddIntArray(types).AddIntArray(items).AddTextArray(barcodes).AddTextArray(
           remarks)},
      {"COMMIT", {}},
  };

  Write([&] {
    std::vector<PgResult> results =
        conn_->Batch(ServiceTextLater("reading what the import refers to"), reads);
    if (results[3].Rows() > 0) {
      // The query answers the 1-based row number, so row 4 is rows[3].
      auto number = static_cast<std::size_t>(results[3].Int(0, 0));
      RefuseImportUnknownItem(number, rows[number - 1]);
    }
    StoreOptions options;
    // Options that the server returns no row for keep the defaults of StoreOptions.
    for (int row = 0; row < results[2].Rows(); ++row) {
      ReadStoreOption(options, results[2].Text(row, 0), results[2].Text(row, 1));
    }
    if (options.check_digits_required) {
      // Covers only the rows ahead of bad_row, so a wrong check digit among them is reported
      // before it.
      for (std::size_t i = 0; i < barcodes.size(); ++i) CheckImportCheckDigit(i + 1, barcodes[i]);
    }
    // Past this point no row was refused, so the arrays hold the complete import.
    if (bad_row) throw *bad_row;
    if (!options.repeats_allowed && results[4].Rows() > 0) {
      RefuseImportRepeat(results[4].Int(0, 0), results[4].Text(0, 1));
    }
    // Comes after the plain repeat check, which has then already refused identical texts.
    if (!options.repeats_allowed && options.gtin_equivalence) {
      RefuseEquivalentImportRows(types, barcodes);
    }
    conn_->Batch(ServiceTextLater("importing the barcodes"), writes);
  });
}

}  // namespace tolvane::services
