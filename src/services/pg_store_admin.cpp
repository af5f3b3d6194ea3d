// The administration of the PostgreSQL store: item classes, items, users,
// field rights and the system options, for hosts that create or seed a
// store (a login that may write those tables: the store's owner).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "services/change_rules.h"
#include "services/internal/pg_change_lookup.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_store_support.h"
#include "services/messages.h"
#include "services/pg_store.h"
#include "services/store_errors.h"

namespace tolvane::services {

using internal::PgParams;
using internal::PgResult;
using internal::PgStatement;

namespace {

// `refusal`: a text of the services, said when `text` cannot be stored.
void RequireStorable(std::string_view text, const char* refusal) {
  // The refusal is translated here, at the moment of failure, which is why callers pass the
  // English text marked with ServiceTextLater.
  if (!internal::Storable(text)) Raise(kErrChangeRefused, "", ServiceText(refusal));
}

}  // namespace

// Stores or overwrites: a known id gets the new number and name, so repeating the call does no
// harm.
void PgBarcodeStore::PutItemClass(const ItemClassRecord& item_class) {
  RequireStorable(item_class.number + item_class.name,
                  ServiceTextLater("The item class was not stored: a text is not valid UTF-8 or "
                                   "holds a NUL character."));
  // Built once outside the Write body, which may run several times and must send the same values
  // each time.
  PgParams params;
  params.Add(int64_t{item_class.item_class_id}).Add(item_class.number).Add(item_class.name);
  Write([&] {
    conn_->Exec(ServiceTextLater("storing an item class"),
                "INSERT INTO t_itemclass (fitemclassid, fnumber, fname) VALUES ($1, $2, $3) "
                "ON CONFLICT (fitemclassid) DO UPDATE SET fnumber = excluded.fnumber, "
                "fname = excluded.fname",
                params);
  });
}

// Stores the whole list in one batch or nothing of it. Repeated items are folded first, because
// PostgreSQL refuses an ON CONFLICT DO UPDATE that meets the same row twice in one statement.
void PgBarcodeStore::PutItems(const std::vector<ItemRecord>& items) {
  // The last record of an item wins, as when they are stored one by one.
  std::map<std::pair<int32_t, int32_t>, const ItemRecord*> last;
  // Keeps the place of each item's first record, while `last` keeps its final content. Records
  // (1,7,"x"), (1,8,"y"), (1,7,"z") give the rows (1,7,"z"), (1,8,"y").
  std::vector<const ItemRecord*> order;
  for (const ItemRecord& item : items) {
    RequireStorable(item.number + item.name + item.full_name,
                    ServiceTextLater("The items were not stored: a text is not valid UTF-8 or "
                                     "holds a NUL character."));
    auto [it, inserted] = last.emplace(std::make_pair(item.item_class_id, item.item_id), &item);
    if (inserted) {
      order.push_back(&item);
    } else {
      it->second = &item;
    }
  }
  // Parallel arrays, one element per item in each: unnest joins them by position, so every pass of
  // the loop must append to all seven.
  std::vector<int64_t> classes, ids, deleted, checkers;
  std::vector<std::string> numbers, names, full_names;
  for (const ItemRecord* first : order) {
    const ItemRecord& item = *last.at(std::make_pair(first->item_class_id, first->item_id));
    classes.push_back(item.item_class_id);
    ids.push_back(item.item_id);
    numbers.push_back(item.number);
    names.push_back(item.name);
    full_names.push_back(item.full_name);
    deleted.push_back(item.deleted ? 1 : 0);
    // A checker id of 0 means none: the insert turns it into NULL with nullif.
    checkers.push_back(item.checker_id);
  }
  // The batch is sent without waiting for answers in between, so the code here cannot look at the
  // check in statement 1 before the insert and COMMIT go out. The SQL has to do that itself.
  std::vector<PgStatement> statements(4);
  statements[0].sql = "BEGIN";
  // The first item, in the order given, whose item class does not exist.
  statements[1].sql =
      "SELECT u.c, u.i FROM unnest($1::integer[], $2::integer[]) WITH ORDINALITY AS u (c, i, n) "
      "WHERE NOT EXISTS (SELECT 1 FROM t_itemclass WHERE fitemclassid = u.c) ORDER BY u.n LIMIT 1";
  statements[1].params.AddIntArray(classes).AddIntArray(ids);
  // The outer WHERE NOT EXISTS guards the whole list and not a single row: one missing item class
  // makes the select empty. For classes 1 and 9 with 9 missing, the item of class 1 is not stored
  // either.
  statements[2].sql =
      "INSERT INTO t_item (fitemclassid, fitemid, fnumber, fname, ffullname, fdeleted, fchkuserid) "
      "SELECT c, i, nu, na, f, d, nullif(k, 0) FROM unnest($1::integer[], $2::integer[], "
      "$3::text[], $4::text[], $5::text[], $6::integer[], $7::integer[]) AS u (c, i, nu, na, f, "
      "d, k) WHERE NOT EXISTS (SELECT 1 FROM unnest($1::integer[]) AS m (c) WHERE NOT EXISTS "
      "(SELECT 1 FROM t_itemclass WHERE fitemclassid = m.c)) "
      "ON CONFLICT (fitemclassid, fitemid) DO UPDATE SET fnumber = excluded.fnumber, "
      "fname = excluded.fname, ffullname = excluded.ffullname, fdeleted = excluded.fdeleted, "
      "fchkuserid = excluded.fchkuserid";
  // The order of these calls fixes the numbers $1 to $7 and must match both the casts and the
  // column list of u above.
  statements[2]
      .params.AddIntArray(classes)
      .AddIntArray(ids)
      .AddTextArray(numbers)
      .AddTextArray(names)
      .AddTextArray(full_names)
      .AddIntArray(deleted)
      .AddIntArray(checkers);
  statements[3].sql = "COMMIT";
  Write([&] {
    std::vector<PgResult> results = conn_->Batch(ServiceTextLater("storing items"), statements);
    // Results are indexed like the statements, so this is the missing-class check. The COMMIT has
    // already run by now, but with a row here the insert selected nothing, so raising leaves the
    // items unchanged.
    if (results[1].Rows() > 0) {
      Raise(kErrChangeRefused, "",
            ServiceText("The items were not stored: item class {type} of item {item} does not "
                        "exist.",
                        {{"type", std::string(results[1].Text(0, 0))},
                         {"item", std::string(results[1].Text(0, 1))}}));
    }
  });
}

void PgBarcodeStore::AddUser(std::string_view user_name) {
  // Trimming serves only this test for a blank name; the name is stored as given, outer spaces
  // included.
  if (TrimSpaces(user_name).empty()) {
    Raise(kErrChangeRefused, "", ServiceText("The user was not stored: a user needs a name."));
  }
  RequireStorable(user_name, ServiceTextLater("The user was not stored: a text is not valid "
                                              "UTF-8 or holds a NUL character."));
  PgParams params;
  params.Add(user_name);
  // A name that is already there is left alone without an error, so adding a user twice is
  // harmless.
  Write([&] {
    conn_->Exec(ServiceTextLater("storing a user"),
                "INSERT INTO t_user (fname) VALUES ($1) ON CONFLICT (fname) DO NOTHING", params);
  });
}

// Replaces a user's rights on one item class. The user's id is looked up and used in the same
// transaction, and a refusal raised after BEGIN relies on Write to roll that transaction back.
void PgBarcodeStore::SetFieldRights(std::string_view user_name, int32_t item_class_id,
                                    const FieldRights& rights) {
  RequireStorable(user_name, ServiceTextLater("The rights were not stored: a text is not valid "
                                              "UTF-8 or holds a NUL character."));
  PgParams lookup;
  lookup.Add(user_name).Add(int64_t{item_class_id});
  Write([&] {
    conn_->Exec(ServiceTextLater("storing field rights"), "BEGIN");
    // Answers exactly one row whatever is missing: an unknown user shows as NULL in column 0 and
    // an unknown class as "f" in column 1, so each gets its own message.
    PgResult found = conn_->Exec(ServiceTextLater("storing field rights"),
                                 "SELECT (SELECT fuserid FROM t_user WHERE fname = $1), "
                                 "EXISTS (SELECT 1 FROM t_itemclass WHERE fitemclassid = $2)",
                                 lookup);
    if (found.IsNull(0, 0)) {
      Raise(kErrChangeRefused, "",
            ServiceText("The rights were not stored: the user {user} does not exist.",
                        {{"user", Utf8Truncate(user_name, 40)}}));
    }
    if (found.Text(0, 1) != "t") {
      Raise(kErrChangeRefused, "",
            ServiceText("The rights were not stored: item class {type} does not exist.",
                        {{"type", std::to_string(item_class_id)}}));
    }
    // Made anew in every run of the body, because $1 is now the id just read and no longer the
    // name, and a second run must not append to the parameters of the first.
    PgParams params;
    params.Add(found.Int(0, 0)).Add(int64_t{item_class_id});
    // With neither right given the row is removed, so no row with two NULLs is written. The DELETE
    // uses just the two parameters added so far.
    if (!rights.number_access && !rights.name_access) {
      conn_->Exec(ServiceTextLater("storing field rights"),
                  "DELETE FROM t_fieldright WHERE fuserid = $1 AND fitemclassid = $2", params);
    } else {
      // Each right takes its place even when absent: number access must be $3 and name access $4,
      // so a missing one is sent as NULL and clears what was stored.
      if (rights.number_access)
        params.Add(int64_t{*rights.number_access});
      else
        params.AddNull();
      if (rights.name_access)
        params.Add(int64_t{*rights.name_access});
      else
        params.AddNull();
      conn_->Exec(ServiceTextLater("storing field rights"),
                  "INSERT INTO t_fieldright (fuserid, fitemclassid, fnumberaccess, fnameaccess) "
                  "VALUES ($1, $2, $3, $4) ON CONFLICT (fuserid, fitemclassid) DO UPDATE SET "
                  "fnumberaccess = excluded.fnumberaccess, fnameaccess = excluded.fnameaccess",
                  params);
    }
    conn_->Exec(ServiceTextLater("storing field rights"), "COMMIT");
  });
}

// Only a login that may write t_systemoption sets an option: the store's
// owner (the login that ran init), or one the owner granted INSERT and
// UPDATE on it; the clerk role only reads it. The option is set under the
// item-class locks of every class (so no writer of barcodes is between
// its reading of the options and its commit, and those that come after
// read the new value) and an exclusive lock of the option table (for a
// writer of a class created meanwhile).
void PgBarcodeStore::SetOption(StoreOption option, bool on) {
  PgParams params;
  params.Add(std::string_view(StoreOptionKey(option))).Add(std::string_view(StoreOptionValue(on)));
  PgParams lock;
  lock.Add(int64_t{internal::kPgBarcodeLockSpace});
  const char* what = ServiceTextLater("storing a system option");
  // A run repeated after a deadlock or serialisation failure starts again at BEGIN, so the
  // privilege, the locks and the stored options are all taken afresh.
  Write([&] {
    conn_->Exec(what, "BEGIN");
    // Asked before any lock is requested, so that a login without the right neither waits for
    // writers nor holds them up. Both privileges are needed because the upsert below may insert or
    // update.
    PgResult may = conn_->Exec(what,
                               "SELECT has_table_privilege('t_systemoption', 'INSERT') AND "
                               "has_table_privilege('t_systemoption', 'UPDATE')");
    if (may.Text(0, 0) != "t") {
      Raise(kErrOptionRefused, "",
            ServiceText("The option was not set: the login {login} may not change the options "
                        "of this store. The login that owns the store (the one that ran "
                        "tolvane init) may.",
                        {{"login", conn_->Login()}}));
    }
    // The locks come before the options are read: read earlier, the values and the check built on
    // them could be out of date by the time of the write.
    conn_->Exec(what, internal::kPgLockAllItemClassesSql, lock);
    conn_->Exec(what, "LOCK TABLE t_systemoption IN ACCESS EXCLUSIVE MODE");
    PgResult stored = conn_->Exec(what, internal::kPgReadOptionsSql);
    // Starts from the defaults of StoreOptions and lays the stored rows over them, so an option
    // without a row keeps its default.
    StoreOptions now;
    for (int row = 0; row < stored.Rows(); ++row) {
      ReadStoreOption(now, stored.Text(row, 0), stored.Text(row, 1));
    }
    // Works on this same connection, so its queries run inside the transaction and under the locks
    // taken above. CheckOptionChange has to pass before the new value is written.
    internal::PgRepeatLookup lookup(*conn_);
    CheckOptionChange(lookup, now, option, on);
    conn_->Exec(what,
                "INSERT INTO t_systemoption (fkey, fvalue) VALUES ($1, $2) "
                "ON CONFLICT (fkey) DO UPDATE SET fvalue = excluded.fvalue",
                params);
    // Ends the transaction and with it the locks, so waiting writers go on only once the new value
    // can be seen.
    conn_->Exec(what, "COMMIT");
  });
}

}  // namespace tolvane::services
