#include "platform/object_registry.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/registry_file.h"
#include "platform/text.h"

namespace tolvane {
namespace {

[[noreturn]] void RaiseCannotCreate(std::string_view prog_id, std::string_view why) {
  RaiseInternal(kErrCannotCreateObject, "ActiveX component can't create object: '" +
                                            std::string(prog_id) + "' (" + std::string(why) +
                                            ")");
}

// Changes, under the registry's lock, with every registration and
// unregistration: what a thread remembers serves only while it is
// unchanged.
std::atomic<uint64_t> g_registrations{1};

// Where the registry keeps the factories this thread created objects with
// last, under the ProgIDs as it spelled them. A host creates objects of a
// few ProgIDs over and over; this spares each creation the lookup. Only
// the places are remembered, never a copy of a factory, so that nothing of
// a registration outlives it.
struct RecentFactories {
  struct Entry {
    std::string prog_id;
    const ObjectFactory* factory = nullptr;
  };
  uint64_t registrations = 0;
  std::array<Entry, 4> entries;
  std::size_t used = 0;
  std::size_t next = 0;  // the entry a new one replaces once all are used

  void Forget() {
    used = next = 0;
  }
  const ObjectFactory* Find(std::string_view prog_id) const {
    for (std::size_t i = 0; i < used; ++i) {
      if (entries[i].prog_id == prog_id) return entries[i].factory;
    }
    return nullptr;
  }
  void Remember(std::string_view prog_id, const ObjectFactory* factory) {
    Entry& entry = entries[used < entries.size() ? used++ : next++ % entries.size()];
    entry.prog_id.assign(prog_id);
    entry.factory = factory;
  }
};

thread_local RecentFactories t_recent;

}  // namespace

bool ObjectRegistry::LessIgnoringCase::operator()(std::string_view a, std::string_view b) const {
  return LessIgnoreCaseAscii(a, b);
}

ObjectRegistry& ObjectRegistry::Instance() {
  static ObjectRegistry* registry = new ObjectRegistry();  // lives until the process ends
  return *registry;
}

ObjectRegistry::ObjectRegistry() = default;

void ObjectRegistry::Register(std::string_view prog_id, ObjectFactory factory) {
  std::lock_guard lock(mutex_);
  factories_[ToLowerAscii(prog_id)] = std::move(factory);
  g_registrations.fetch_add(1, std::memory_order_relaxed);
}

void ObjectRegistry::Unregister(std::string_view prog_id) {
  std::lock_guard lock(mutex_);
  factories_.erase(ToLowerAscii(prog_id));
  g_registrations.fetch_add(1, std::memory_order_relaxed);
}

std::optional<ObjectFactory> ObjectRegistry::Find(std::string_view prog_id) const {
  std::lock_guard lock(mutex_);
  auto it = factories_.find(prog_id);
  if (it == factories_.end()) return std::nullopt;
  return it->second;
}

ObjectPtr ObjectRegistry::Create(std::string_view prog_id) {
  // The factory runs outside the lock, from a copy: it may create further
  // objects, and the registration may change meanwhile.
  RecentFactories& recent = t_recent;
  std::optional<ObjectFactory> factory;
  if (const ObjectFactory* remembered = recent.Find(prog_id)) {
    std::lock_guard lock(mutex_);
    if (g_registrations.load(std::memory_order_relaxed) == recent.registrations) {
      factory = *remembered;
    }
  }
  if (!factory) {
    std::lock_guard lock(mutex_);
    const uint64_t registrations = g_registrations.load(std::memory_order_relaxed);
    if (recent.registrations != registrations) {
      recent.Forget();
      recent.registrations = registrations;
    }
    auto it = factories_.find(prog_id);
    if (it != factories_.end()) {
      factory = it->second;
      recent.Remember(prog_id, &it->second);
    }
  }
  ObjectPtr object = factory ? (*factory)() : CreateFromPlugin(prog_id);
  if (!object) RaiseCannotCreate(prog_id, "the component answered no object");
  return object;
}

void ObjectRegistry::SetRegistryFile(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  registry_file_ = std::move(path);
}

std::filesystem::path ObjectRegistry::RegistryFilePath() const {
  std::lock_guard lock(mutex_);
  return registry_file_ ? *registry_file_ : registry_file::DefaultPath();
}

ObjectPtr ObjectRegistry::CreateFromPlugin(std::string_view prog_id) {
  std::optional<std::filesystem::path> library;
  try {
    library = registry_file::Lookup(RegistryFilePath(), prog_id);
  } catch (const Error& error) {
    RaiseCannotCreate(prog_id, error.Description());
  }
  if (!library) RaiseCannotCreate(prog_id, "no component is registered under this name");

  void* handle = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = loaded_libraries_.find(library->string());
    if (it != loaded_libraries_.end()) handle = it->second;
  }
  if (!handle) {
    // Loading runs the library's start-up code, so it is loaded only from
    // a file no one but this user or root could have changed, and by the
    // path that was checked: a relative path would depend on the current
    // folder, and a symbolic link could be pointed elsewhere after the check.
    if (!library->is_absolute()) {
      RaiseCannotCreate(
          prog_id, "its library path " + library->string() + " is not absolute: it is not loaded");
    }
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(*library, ec);
    if (ec) {
      RaiseCannotCreate(prog_id,
                        "its library " + library->string() + " cannot be loaded: " + ec.message());
    }
    if (std::string why = registry_file::Distrust(file); !why.empty()) {
      const std::string named =
          file == *library ? library->string() : library->string() + " (" + file.string() + ")";
      RaiseCannotCreate(prog_id, "its library " + named + " is not loaded: " + why);
    }
    // Loaded outside the lock: a library's start-up may register or create
    // objects of its own. A library loaded twice gives the same handle.
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      RaiseCannotCreate(prog_id, "its library " + library->string() + " cannot be loaded: " +
                                     (why ? why : "unknown reason"));
    }
    std::lock_guard lock(mutex_);
    loaded_libraries_.emplace(library->string(), handle);
  }
  auto entry = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  if (!entry) RaiseCannotCreate(prog_id, library->string() + " has no DllGetClassObject");
  ObjectPtr object;
  std::string name(prog_id);
  if (entry(name.c_str(), &object) != 0 || !object) {
    RaiseCannotCreate(prog_id, library->string() + " does not provide this class");
  }
  return object;
}

ScopedRegistration::ScopedRegistration(std::string prog_id, ObjectFactory factory)
    : prog_id_(std::move(prog_id)), previous_(ObjectRegistry::Instance().Find(prog_id_)) {
  ObjectRegistry::Instance().Register(prog_id_, std::move(factory));
}

ScopedRegistration::~ScopedRegistration() {
  if (previous_) {
    ObjectRegistry::Instance().Register(prog_id_, *previous_);
  } else {
    ObjectRegistry::Instance().Unregister(prog_id_);
  }
}

}  // namespace tolvane
