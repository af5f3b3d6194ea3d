// store_access.h
//
// How the services reach their store: the `store` key of the session names
// it (session.h), and each thread keeps one open store per location, reused
// by every service object that thread creates, so that creating a service
// object and calling it costs no opening of files. A store whose file was
// replaced or removed since it was opened is opened again: before every
// write, and for reads once a millisecond has passed since the thread last
// looked or once this process has made, recovered or released a store
// since (a look at the file costs more than a short read). A process made
// by fork() starts with no stores: it never touches the parent's
// connections. (SQLite asks that a process hold no connection to a file
// when it forks a child that opens the same file: ReleaseThreadStores
// first.) A store file this process may not write looks at the file and its
// log on every read itself, and opens again when another workstation wrote
// either (SqliteBarcodeStore::Open).
//
// The location is a SQLite file path, or a postgresql:// (or postgres://)
// URL that names a PostgreSQL store (pg_store.h): one connection per
// location and thread, reused, never carried into a forked child.
//
// Thread-safe: every thread has its own stores.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/barcode_store.h"
#include "services/session.h"

namespace tolvane::services {

// True for a postgresql:// or postgres:// location.
bool IsPostgresLocation(std::string_view location);

// Raises kErrSessionInvalid (the location shown without its password) for
// a location that is neither a file path nor a postgresql:// URL: another
// URL, or connection parameters (host=h dbname=d, Server=h;Database=d).
// StoreForSession and CreateStore check every location so.
void CheckStoreLocation(std::string_view location);

// What a caller will do with a store: a writer is always given the store
// of the file now at its path.
enum class StoreUse { kRead, kWrite };

// The thread's store for the session. Raises kErrSessionInvalid when the
// session names no store, or names a server store and holds a password
// (which never travels in the property string), and what opening raises
// (SqliteBarcodeStore::Open or PgBarcodeStore::Open with kExisting).
std::shared_ptr<BarcodeStore> StoreForSession(const Session& session,
                                              StoreUse use = StoreUse::kRead);

// The user whose field rights count for `session` on `store`: on a store
// that authenticates its users (a server) the login, else the session's
// user. Raises kErrSessionInvalid when the session names a user other than
// the login: the property string may not claim someone else's rights.
std::string FieldRightsUser(const Session& session, BarcodeStore& store);
// The same for the session's user `session_user`.
std::string FieldRightsUser(const std::string& session_user, BarcodeStore& store);

// StoreForSession(ParseSession(props), use).
std::shared_ptr<BarcodeStore> StoreForProps(std::string_view props,
                                            StoreUse use = StoreUse::kRead);

// StoreForProps, with the session's user from the same reading of the
// property string, which the thread keeps with the store.
struct PropsStoreAndUser {
  std::shared_ptr<BarcodeStore> store;
  std::string user;
};
PropsStoreAndUser StoreAndUserForProps(std::string_view props, StoreUse use = StoreUse::kRead);

// Creates the store at `location` when it does not exist, or upgrades it;
// answers it (it is also the thread's store for that location from now).
// For hosts that set up or seed a store.
std::shared_ptr<BarcodeStore> CreateStore(const std::string& location);

// Copies what can still be read of the damaged store file at `location`
// into a new store file `copy` (SqliteBarcodeStore::Recover), `user`
// recording in its trail the barcodes it lost. Raises kErrSessionInvalid
// for a location that is no file path: a server keeps its data with its
// own tools.
StoreRecovery RecoverStore(const std::string& location, const std::string& copy,
                           const std::string& user);

// Closes this thread's stores (the next use opens them again). For hosts
// and tests that remove store files.
void ReleaseThreadStores();

}  // namespace tolvane::services
