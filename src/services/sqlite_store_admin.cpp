// Seeding and administering the SQLite store: item classes, items, users,
// field rights, the system options.
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "services/change_rules.h"
#include "services/internal/sqlite_change_lookup.h"
#include "services/internal/sqlite_db.h"
#include "services/internal/sqlite_store_support.h"
#include "services/messages.h"
#include "services/sqlite_store.h"
#include "services/store_errors.h"

namespace tolvane::services {

using internal::SqliteStatement;
using internal::SqliteTransaction;

// Upserts the store's master data: item classes, items, users, field rights and options. Each
// method opens a transaction, checks what the change depends on, writes through a cached statement
// bound by position and commits last, so a raise on the way leaves the stored data as it was. The
// order of calls follows the checks: a class must be stored before its items, and both the user
// and the class before field rights. Writing an existing key again replaces its values, except for
// a user name, which is left alone.
void SqliteBarcodeStore::PutItemClass(const ItemClassRecord& item_class) {
  SqliteTransaction transaction(*db_);
  SqliteStatement statement = db_->Cached(
      "INSERT INTO t_ItemClass (FItemClassID, FNumber, FName) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (FItemClassID) DO UPDATE SET FNumber = excluded.FNumber, "
      "FName = excluded.FName");
  statement.BindInt(1, item_class.item_class_id);
  statement.BindText(2, item_class.number);
  statement.BindText(3, item_class.name);
  statement.Run();
  // SQLite refuses a commit while a writing statement is still in progress, so the statement is
  // let go first.
  statement = SqliteStatement();
  transaction.Commit();
}

// Stores the whole batch or none of it: one item of an unknown class raises before the commit and
// takes the earlier items with it. When a class and item id come twice in the batch, the later
// entry wins.
void SqliteBarcodeStore::PutItems(const std::vector<ItemRecord>& items) {
  SqliteTransaction transaction(*db_);
  for (const ItemRecord& item : items) {
    // Asked inside the transaction, so no other writer can remove the class between this check and
    // the insert.
    if (!FindItemClass(item.item_class_id)) {
      Raise(kErrChangeRefused, "",
            ServiceText("The items were not stored: item class {type} of item {item} does not "
                        "exist.",
                        {{"type", std::to_string(item.item_class_id)},
                         {"item", std::to_string(item.item_id)}}));
    }
    SqliteStatement statement = db_->Cached(
        "INSERT INTO t_Item (FItemClassID, FItemID, FNumber, FName, FFullName, FDeleted, "
        "FChkUserID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
        "ON CONFLICT (FItemClassID, FItemID) DO UPDATE SET FNumber = excluded.FNumber, "
        "FName = excluded.FName, FFullName = excluded.FFullName, "
        "FDeleted = excluded.FDeleted, FChkUserID = excluded.FChkUserID");
    statement.BindInt(1, item.item_class_id);
    statement.BindInt(2, item.item_id);
    statement.BindText(3, item.number);
    statement.BindText(4, item.name);
    statement.BindText(5, item.full_name);
    statement.BindInt(6, item.deleted ? 1 : 0);
    // A checker id of 0 means none and is stored as NULL; the bulk write's item lookup turns NULL
    // back into 0.
    if (item.checker_id != 0) {
      statement.BindInt(7, item.checker_id);
    } else {
      statement.BindNull(7);
    }
    statement.Run();
  }
  transaction.Commit();
}

void SqliteBarcodeStore::AddUser(std::string_view user_name) {
  // Trimming serves this test only: a name of nothing but spaces is refused, while any other is
  // stored with the spaces it came with.
  if (TrimSpaces(user_name).empty()) {
    Raise(kErrChangeRefused, "", ServiceText("The user was not stored: a user needs a name."));
  }
  SqliteTransaction transaction(*db_);
  // A name already stored keeps its row, and so its FUserID, to which the rows of t_FieldRight
  // refer.
  SqliteStatement statement =
      db_->Cached("INSERT INTO t_User (FName) VALUES (?1) ON CONFLICT (FName) DO NOTHING");
  statement.BindText(1, user_name);
  statement.Run();
  statement = SqliteStatement();
  transaction.Commit();
}

// Replaces both rights of the user for the class; a right left unset is not kept from before.
void SqliteBarcodeStore::SetFieldRights(std::string_view user_name, int32_t item_class_id,
                                        const FieldRights& rights) {
  SqliteTransaction transaction(*db_);
  SqliteStatement user = db_->Cached("SELECT FUserID FROM t_User WHERE FName = ?1");
  user.BindText(1, user_name);
  if (!user.Step()) {
    Raise(kErrChangeRefused, "",
          ServiceText("The rights were not stored: the user {user} does not exist.",
                      {{"user", Utf8Truncate(user_name, 40)}}));
  }
  int64_t user_id = user.ColumnInt(0);
  // The lookup stopped on its first row and would stay open as a read, so it is released once the
  // id is copied out.
  user = SqliteStatement();
  if (!FindItemClass(item_class_id)) {
    Raise(kErrChangeRefused, "",
          ServiceText("The rights were not stored: item class {type} does not exist.",
                      {{"type", std::to_string(item_class_id)}}));
  }
  // No rights at all are kept as no row; removing a row that is not there changes nothing.
  if (!rights.number_access && !rights.name_access) {
    SqliteStatement statement =
        db_->Cached("DELETE FROM t_FieldRight WHERE FUserID = ?1 AND FItemClassID = ?2");
    statement.BindInt(1, user_id);
    statement.BindInt(2, item_class_id);
    statement.Run();
  } else {
    SqliteStatement statement = db_->Cached(
        "INSERT INTO t_FieldRight (FUserID, FItemClassID, FNumberAccess, FNameAccess) "
        "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (FUserID, FItemClassID) DO UPDATE SET "
        "FNumberAccess = excluded.FNumberAccess, FNameAccess = excluded.FNameAccess");
    statement.BindInt(1, user_id);
    statement.BindInt(2, item_class_id);
    // The test is for presence, not value. With number access 1 and name access unset, the row
    // holds 1 and NULL, even if it held a name access before.
    if (rights.number_access)
      statement.BindInt(3, *rights.number_access);
    else
      statement.BindNull(3);
    if (rights.name_access)
      statement.BindInt(4, *rights.name_access);
    else
      statement.BindNull(4);
    statement.Run();
  }
  transaction.Commit();
}

void SqliteBarcodeStore::SetOption(StoreOption option, bool on) {
  SqliteTransaction transaction(*db_);
  internal::SqliteRepeatLookup lookup(*db_);
  // Runs before the write and under the same transaction, so the options and barcodes it judges by
  // cannot be changed by another writer before the new value is committed.
  CheckOptionChange(lookup, internal::ReadStoreOptions(*db_), option, on);
  SqliteStatement statement = db_->Cached(
      "INSERT INTO t_SystemOption (FKey, FValue) VALUES (?1, ?2) "
      "ON CONFLICT (FKey) DO UPDATE SET FValue = excluded.FValue");
  statement.BindText(1, StoreOptionKey(option));
  statement.BindText(2, StoreOptionValue(on));
  statement.Run();
  statement = SqliteStatement();
  transaction.Commit();
}

}  // namespace tolvane::services
