#include "services/store_access.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"
#include "platform/text.h"
#include "services/internal/pg_location.h"
#include "services/pg_store.h"
#include "services/sqlite_store.h"
#include "services/store_errors.h"
#include "services/messages.h"

namespace tolvane::services {
namespace {

using Clock = std::chrono::steady_clock;

// A read looks at the store file's identity again when this long has
// passed since the thread last did, or when this process has made or
// released a store since; a write looks every time. So a file replaced by
// another program is read within this time, and never written to once
// replaced.
constexpr Clock::duration kReadRecheck = std::chrono::milliseconds(1);

// Counts the store files this process made, upgraded or recovered and the
// stores its threads released.
std::atomic<uint64_t> g_store_files_changed{0};

void NoteStoreFilesChanged() { g_store_files_changed.fetch_add(1, std::memory_order_acq_rel); }

struct OpenStore {
  std::shared_ptr<BarcodeStore> store;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  bool current = true;  // false once the thread dropped it for a newer one
  Clock::time_point checked_at{};
  uint64_t checked_changes = 0;
  uint64_t used = 0;  // when the thread asked for it last (ThreadStores::uses)
};

// A store found for a property string, with the file it was opened on.
struct PropsStore {
  std::shared_ptr<BarcodeStore> store;
  std::shared_ptr<OpenStore> open;  // a SQLite store's file; null for a server
  std::string user;                 // the session's
};

// The property strings a thread keeps answers for; a host uses a few.
constexpr std::size_t kMaxCachedProps = 32;
// The store files a thread keeps open (three descriptors each): a host that
// goes through many, a store per company book say, would otherwise run out
// of descriptors. The one used longest ago is closed first.
constexpr std::size_t kMaxOpenStoreFiles = 16;

struct ThreadStores {
  int32_t owner = 0;
  // Property string -> the store it named last, so that a call with the
  // same string neither parses it again nor looks its path up. The string
  // used last comes first: a host passes the same one call after call, and
  // comparing it is cheaper than hashing it.
  std::vector<std::pair<std::string, PropsStore>> by_props;
  std::map<std::string, std::shared_ptr<OpenStore>> by_path;
  uint64_t uses = 0;
  std::map<std::string, std::string> normal_paths;  // location as written -> path
  std::map<std::string, std::shared_ptr<BarcodeStore>> servers;  // by location
};

thread_local std::unique_ptr<ThreadStores> t_stores;

ThreadStores& Stores() {
  const int32_t pid = ProcessId();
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

// True when the file at the store's path is still the one it has open.
bool SameFile(OpenStore& open, StoreUse use) {
  const uint64_t changes = g_store_files_changed.load(std::memory_order_acquire);
  const Clock::time_point now = Clock::now();
  if (use == StoreUse::kRead && open.checked_changes == changes &&
      now - open.checked_at < kReadRecheck) {
    return true;
  }
  struct stat info {};
  if (::stat(open.path.c_str(), &info) != 0) return false;
  if (info.st_dev != open.device || info.st_ino != open.inode) return false;
  open.checked_at = now;
  open.checked_changes = changes;
  return true;
}

std::shared_ptr<OpenStore> SqliteStoreAt(const std::string& location,
                                         SqliteBarcodeStore::OpenMode mode, StoreUse use) {
  ThreadStores& stores = Stores();
  std::string path = NormalPath(stores, location);
  auto found = stores.by_path.find(path);
  if (found != stores.by_path.end()) {
    if (SameFile(*found->second, use)) {
      found->second->used = ++stores.uses;
      return found->second;
    }
    found->second->current = false;
    stores.by_path.erase(found);
  }
  if (stores.by_path.size() >= kMaxOpenStoreFiles) {
    // Forgotten here and by the property strings that named it, the store
    // closes once its last caller lets it go.
    auto oldest = std::min_element(
        stores.by_path.begin(), stores.by_path.end(),
        [](const auto& a, const auto& b) { return a.second->used < b.second->used; });
    const std::shared_ptr<OpenStore> dropped = oldest->second;
    dropped->current = false;
    stores.by_path.erase(oldest);
    std::erase_if(stores.by_props, [&](const auto& entry) { return entry.second.open == dropped; });
  }
  auto open = std::make_shared<OpenStore>();
  open->used = ++stores.uses;
  open->path = path;
  open->checked_changes = g_store_files_changed.load(std::memory_order_acquire);
  open->store = SqliteBarcodeStore::Open(path, mode);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    open->device = info.st_dev;
    open->inode = info.st_ino;
  }
  open->checked_at = Clock::now();
  stores.by_path[path] = open;
  return open;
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

namespace {

PropsStore SessionStore(const Session& session, StoreUse use) {
  RequireStore(session.store);
  if (IsPostgresLocation(session.store)) {
    if (!session.password.empty()) {
      Raise(kErrSessionInvalid, "",
            ServiceText("The property string holds the login's secret. {sources}, never from "
                        "the property string.",
                        {{"sources", internal::PgSecretSources()}}));
    }
    return {ServerStoreAt(session.store, PgBarcodeStore::OpenMode::kExisting), nullptr,
            session.user};
  }
  std::shared_ptr<OpenStore> open =
      SqliteStoreAt(session.store, SqliteBarcodeStore::OpenMode::kExisting, use);
  return {open->store, open, session.user};
}

}  // namespace

std::shared_ptr<BarcodeStore> StoreForSession(const Session& session, StoreUse use) {
  return SessionStore(session, use).store;
}

std::string FieldRightsUser(const Session& session, BarcodeStore& store) {
  return FieldRightsUser(session.user, store);
}

std::string FieldRightsUser(const std::string& session_user, BarcodeStore& store) {
  std::optional<std::string> login = store.AuthenticatedUser();
  if (!login) return session_user;
  if (!session_user.empty() && session_user != *login) {
    Raise(kErrSessionInvalid, "",
          ServiceText("The property string names the user {user}, but the store "
                      "authenticated the login {login}: on a server store the field rights "
                      "are those of the login.",
                      {{"user", Utf8Truncate(session_user, 40)}, {"login", Utf8Truncate(*login, 40)}}));
  }
  return *login;
}

namespace {

// The thread's entry for `props`, at the front of its cache.
const PropsStore& PropsEntry(std::string_view props, StoreUse use) {
  ThreadStores& stores = Stores();
  auto cached = std::find_if(stores.by_props.begin(), stores.by_props.end(),
                             [&](const auto& entry) { return entry.first == props; });
  if (cached != stores.by_props.end()) {
    // Brought to the front, so that the next call finds it first.
    std::rotate(stores.by_props.begin(), cached, cached + 1);
    PropsStore& known = stores.by_props.front().second;
    // A file store: the file must still be the one the store has open.
    if (!known.open) return known;
    if (known.open->current && SameFile(*known.open, use)) {
      known.open->used = ++stores.uses;
      return known;
    }
    stores.by_props.erase(stores.by_props.begin());
  }
  PropsStore entry = SessionStore(ParseSession(props), use);
  if (stores.by_props.size() >= kMaxCachedProps) stores.by_props.pop_back();  // used longest ago
  stores.by_props.emplace_back(std::string(props), std::move(entry));
  std::rotate(stores.by_props.begin(), stores.by_props.end() - 1, stores.by_props.end());
  return stores.by_props.front().second;
}

}  // namespace

std::shared_ptr<BarcodeStore> StoreForProps(std::string_view props, StoreUse use) {
  return PropsEntry(props, use).store;
}

PropsStoreAndUser StoreAndUserForProps(std::string_view props, StoreUse use) {
  const PropsStore& entry = PropsEntry(props, use);
  return {entry.store, entry.user};
}

std::shared_ptr<BarcodeStore> CreateStore(const std::string& location) {
  RequireStore(location);
  if (IsPostgresLocation(location)) {
    return ServerStoreAt(location, PgBarcodeStore::OpenMode::kCreate);
  }
  std::shared_ptr<BarcodeStore> store =
      SqliteStoreAt(location, SqliteBarcodeStore::OpenMode::kCreate, StoreUse::kWrite)->store;
  NoteStoreFilesChanged();
  return store;
}

StoreRecovery RecoverStore(const std::string& location, const std::string& copy,
                           const std::string& user) {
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
  StoreRecovery recovery = SqliteBarcodeStore::Recover(location, copy, user);
  NoteStoreFilesChanged();
  return recovery;
}

void ReleaseThreadStores() {
  ThreadStores& stores = Stores();
  for (auto& [path, open] : stores.by_path) open->current = false;
  NoteStoreFilesChanged();
  stores.by_props.clear();
  stores.by_path.clear();
  stores.normal_paths.clear();
  stores.servers.clear();
}

}  // namespace tolvane::services
