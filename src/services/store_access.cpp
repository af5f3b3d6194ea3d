#include "services/store_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/pg_location.h"
#include "services/pg_store.h"
#include "services/sqlite_store.h"
#include "services/store_errors.h"
#include "services/messages.h"

namespace tolvane::services {
namespace {

struct OpenStore {
  std::shared_ptr<BarcodeStore> store;
  dev_t device = 0;
  ino_t inode = 0;
};

// A store found for a property string, with the file it was opened on.
struct PropsStore {
  std::shared_ptr<BarcodeStore> store;
  std::string path;  // a SQLite store's file; empty for a server
};

// The property strings a thread keeps answers for; a host uses a few.
constexpr std::size_t kMaxCachedProps = 32;

struct ThreadStores {
  pid_t owner = 0;
  // Property string -> the store it named last, so that a call with the
  // same string neither parses it again nor looks its path up.
  std::unordered_map<std::string, PropsStore> by_props;
  std::map<std::string, OpenStore> by_path;
  std::map<std::string, std::string> normal_paths;  // location as written -> path
  std::map<std::string, std::shared_ptr<BarcodeStore>> servers;  // by location
};

thread_local std::unique_ptr<ThreadStores> t_stores;

ThreadStores& Stores() {
  pid_t pid = ::getpid();
  if (t_stores && t_stores->owner != pid) {
    // Inherited through fork(): the connections belong to the parent and
    // must be neither used nor closed here, so they are left alone.
    (void)t_stores.release();
  }
  if (!t_stores) {
    t_stores = std::make_unique<ThreadStores>();
    t_stores->owner = pid;
  }
  return *t_stores;
}

const std::string& NormalPath(ThreadStores& stores, const std::string& location) {
  auto found = stores.normal_paths.find(location);
  if (found != stores.normal_paths.end()) return found->second;
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(location, ec);
  return stores.normal_paths.emplace(location, ec ? location : path.string()).first->second;
}

bool SameFile(const OpenStore& open, const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return info.st_dev == open.device && info.st_ino == open.inode;
}

std::shared_ptr<BarcodeStore> SqliteStoreAt(const std::string& location,
                                            SqliteBarcodeStore::OpenMode mode) {
  ThreadStores& stores = Stores();
  std::string path = NormalPath(stores, location);
  auto found = stores.by_path.find(path);
  if (found != stores.by_path.end()) {
    if (SameFile(found->second, path)) return found->second.store;
    stores.by_path.erase(found);
  }
  OpenStore open;
  open.store = SqliteBarcodeStore::Open(path, mode);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    open.device = info.st_dev;
    open.inode = info.st_ino;
  }
  auto store = open.store;
  stores.by_path[path] = std::move(open);
  return store;
}

std::shared_ptr<BarcodeStore> ServerStoreAt(const std::string& location,
                                            PgBarcodeStore::OpenMode mode) {
  ThreadStores& stores = Stores();
  std::string key(TrimSpaces(location));
  if (mode == PgBarcodeStore::OpenMode::kExisting) {
    auto found = stores.servers.find(key);
    if (found != stores.servers.end()) return found->second;
  }
  std::shared_ptr<BarcodeStore> store = PgBarcodeStore::Open(key, mode);
  stores.servers[key] = store;
  return store;
}

void RequireStore(const std::string& location) {
  if (TrimSpaces(location).empty()) {
    Raise(kErrSessionInvalid, "",
          ServiceText("The property string names no store (its store key is empty)."));
  }
  CheckStoreLocation(location);
}

}  // namespace

void CheckStoreLocation(std::string_view location) {
  if (IsPostgresLocation(location)) return;
  const std::string_view trimmed = TrimSpaces(location);
  // A location that is neither would otherwise be taken for the name of a
  // file and, set up, make one named after it, password and all.
  if (trimmed.find("://") != std::string_view::npos || NamesConnectionParameters(trimmed)) {
    Raise(kErrSessionInvalid, "",
          ServiceText("The store location {location} is neither a file path nor a "
                      "postgresql:// URL: a store on a server is named by a URL such as "
                      "postgresql://user@host/dbname.",
                      {{"location", RedactStoreLocation(trimmed)}}));
  }
}

bool IsPostgresLocation(std::string_view location) {
  std::string lower = ToLowerAscii(TrimSpaces(location));
  return lower.rfind("postgresql://", 0) == 0 || lower.rfind("postgres://", 0) == 0;
}

std::shared_ptr<BarcodeStore> StoreForSession(const Session& session) {
  RequireStore(session.store);
  if (IsPostgresLocation(session.store)) {
    if (!session.password.empty()) {
      Raise(kErrSessionInvalid, "",
            std::string("The property string holds the login's secret. ") +
                internal::kPgSecretSources + ", never from the property string.");
    }
    return ServerStoreAt(session.store, PgBarcodeStore::OpenMode::kExisting);
  }
  return SqliteStoreAt(session.store, SqliteBarcodeStore::OpenMode::kExisting);
}

std::string FieldRightsUser(const Session& session, BarcodeStore& store) {
  std::optional<std::string> login = store.AuthenticatedUser();
  if (!login) return session.user;
  if (!session.user.empty() && session.user != *login) {
    Raise(kErrSessionInvalid, "",
          ServiceText("The property string names the user {user}, but the store "
                      "authenticated the login {login}: on a server store the field rights "
                      "are those of the login.",
                      {{"user", Utf8Truncate(session.user, 40)}, {"login", Utf8Truncate(*login, 40)}}));
  }
  return *login;
}

std::shared_ptr<BarcodeStore> StoreForProps(std::string_view props) {
  ThreadStores& stores = Stores();
  auto cached = stores.by_props.find(std::string(props));
  if (cached != stores.by_props.end()) {
    const PropsStore& known = cached->second;
    if (known.path.empty()) return known.store;
    // The file must still be the one the store has open.
    auto open = stores.by_path.find(known.path);
    if (open != stores.by_path.end() && open->second.store == known.store &&
        SameFile(open->second, known.path)) {
      return known.store;
    }
    stores.by_props.erase(cached);
  }
  Session session = ParseSession(props);
  std::shared_ptr<BarcodeStore> store = StoreForSession(session);
  PropsStore entry{store, {}};
  if (!IsPostgresLocation(session.store)) entry.path = NormalPath(stores, session.store);
  if (stores.by_props.size() >= kMaxCachedProps) stores.by_props.clear();
  stores.by_props.emplace(std::string(props), std::move(entry));
  return store;
}

std::shared_ptr<BarcodeStore> CreateStore(const std::string& location) {
  RequireStore(location);
  if (IsPostgresLocation(location)) {
    return ServerStoreAt(location, PgBarcodeStore::OpenMode::kCreate);
  }
  return SqliteStoreAt(location, SqliteBarcodeStore::OpenMode::kCreate);
}

StoreRecovery RecoverStore(const std::string& location, const std::string& copy) {
  RequireStore(location);
  if (IsPostgresLocation(location)) {
    Raise(kErrSessionInvalid, "",
          ServiceText("Only a store file can be recovered; a store on a server is kept and "
                      "restored with the server's own tools."));
  }
  RequireStore(copy);
  if (IsPostgresLocation(copy)) {
    Raise(kErrSessionInvalid, "",
          ServiceText("Only a store file can be recovered; a store on a server is kept and "
                      "restored with the server's own tools."));
  }
  return SqliteBarcodeStore::Recover(location, copy);
}

void ReleaseThreadStores() {
  ThreadStores& stores = Stores();
  stores.by_props.clear();
  stores.by_path.clear();
  stores.normal_paths.clear();
  stores.servers.clear();
}

}  // namespace tolvane::services
