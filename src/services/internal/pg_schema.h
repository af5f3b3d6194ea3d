// pg_schema.h
//
// The schema of a barcode store on a PostgreSQL server, its migrations and
// the roles that `tolvane init` grants.
//
// Tables (in the login's current schema, identifiers in lower case): the
// same tables and fields as the SQLite store, t_itemclass, t_item,
// t_barcode (fid an identity, never reused), t_user, t_fieldright,
// t_systemoption, and t_storeinfo, which holds the schema version. Texts
// use the "C" collation, so that they sort and compare byte for byte as in
// the SQLite store whatever the database's locale. Version 2 adds the
// pg_trgm extension and a trigram (GIN) index of the folded barcode.
// Version 3 adds the audit trail t_barcodeaudit, written by statement
// triggers on t_barcode through a function that runs as the store's owner:
// every insert, update and delete of a barcode is recorded in its own
// transaction with the login (session_user) and the time, whoever sends it,
// and no client role may write, change or delete the trail itself. A
// writer names a bulk action for the trigger with the transaction-local
// setting "tolvane.audit_action" ("item cleared", "imported"). Version 4
// builds the trigram index on lower(fbarcode) (kPgFoldedBarcode), the same
// ASCII folding as before at a fraction of the cost, and a hash index of
// t_item's fitemid for the item lookups of a search.
//
// Roles, created when missing (a server's roles are shared by all its
// databases) and granted on this database's tables:
//   tolvane_item_reader  may read t_item, t_itemclass and t_barcode only;
//                        the item-information query runs under it.
//   tolvane_clerk        what a workstation's login needs: read every
//                        table, write barcodes, read the audit trail; a
//                        member of the reader role.
// Grant a clerk's login the clerk role ("GRANT tolvane_clerk TO li").
#pragma once

#include <cstdint>

namespace tolvane::services::internal {

class PgConnection;

inline constexpr int32_t kPgSchemaVersion = 4;
inline constexpr const char* kPgReaderRole = "tolvane_item_reader";
inline constexpr const char* kPgClerkRole = "tolvane_clerk";

// The schema version of the store the connection reaches: 0 when the
// database holds none of its tables. Raises kErrStoreUnavailable when it
// holds some of them but is no store (no version), naming `display`.
int32_t PgStoredSchemaVersion(PgConnection& connection);

// Creates the store or upgrades its schema to `target` (one migration
// after another, in one transaction, under a lock that keeps a second
// init waiting), then creates the roles and grants them. Refuses with
// kErrStoreUnavailable, changing nothing, a schema newer than the program
// knows and a database that holds tables of the store but no version.
void PgMigrate(PgConnection& connection, int32_t target = kPgSchemaVersion);

}  // namespace tolvane::services::internal
