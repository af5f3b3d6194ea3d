// object_registry.h
//
// ObjectRegistry creates objects by ProgID. Names compare without regard to
// ASCII letter case. A ProgID is found first among the in-process
// registrations (factories registered by the product or by tests), then in
// the registry file (registry_file.h), which names a shared library that is
// loaded once and asked for the object through its DllGetClassObject entry.
//
// Process-wide and thread-safe. Created objects belong to the caller.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/export.h"
#include "platform/object.h"

namespace tolvane {

using ObjectFactory = std::function<ObjectPtr()>;

// Signature of the C entry point of a plug-in library: writes a new object
// for `prog_id` into `*out` (a tolvane::ObjectPtr*) and answers 0, or
// answers non-zero when the library has no such class.
extern "C" typedef int (*DllGetClassObjectFn)(const char* prog_id, void* out);

class TOLVANE_EXPORT ObjectRegistry {
 public:
  static ObjectRegistry& Instance();

  ObjectRegistry(const ObjectRegistry&) = delete;
  ObjectRegistry& operator=(const ObjectRegistry&) = delete;

  // Registers `factory` under `prog_id`, replacing any earlier registration.
  void Register(std::string_view prog_id, ObjectFactory factory);
  void Unregister(std::string_view prog_id);
  // The factory registered in-process under `prog_id`, if any.
  std::optional<ObjectFactory> Find(std::string_view prog_id) const;

  // A new object. Raises kErrCannotCreateObject (429) naming the ProgID when
  // nothing is registered, the plug-in cannot be loaded, or the factory
  // answers nothing. Errors raised by a factory pass through unchanged.
  ObjectPtr Create(std::string_view prog_id);

  // The registry file consulted for ProgIDs not registered in-process.
  // Defaults to RegistryFile::DefaultPath().
  void SetRegistryFile(std::filesystem::path path);
  std::filesystem::path RegistryFilePath() const;

 private:
  ObjectRegistry();
  ObjectPtr CreateFromPlugin(std::string_view prog_id);

  // Orders ProgIDs as their lower-case forms order, so that a lookup
  // needs no lower-case copy of the name it is given.
  struct LessIgnoringCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  using Factories = std::map<std::string, ObjectFactory, LessIgnoringCase>;

  mutable std::mutex mutex_;
  Factories factories_;  // keyed by lower-case ProgID
  std::optional<std::filesystem::path> registry_file_;
  std::map<std::string, void*> loaded_libraries_;   // path -> handle, never closed
};

// Creates `prog_id` and answers it as T. Raises 429 when it cannot be
// created and when the object does not offer T.
template <class T>
std::shared_ptr<T> CreateObject(std::string_view prog_id) {
  ObjectPtr object = ObjectRegistry::Instance().Create(prog_id);
  auto typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) {
    RaiseInternal(kErrCannotCreateObject,
                  "ActiveX component can't create object: the object registered as '" +
                      std::string(prog_id) + "' does not offer the interface asked for");
  }
  return typed;
}

// Registers a factory for the life of the scope and puts back what was
// registered before (or nothing) when it ends. For tests and hosts.
class TOLVANE_EXPORT ScopedRegistration {
 public:
  ScopedRegistration(std::string prog_id, ObjectFactory factory);
  ~ScopedRegistration();
  ScopedRegistration(const ScopedRegistration&) = delete;
  ScopedRegistration& operator=(const ScopedRegistration&) = delete;

 private:
  std::string prog_id_;
  std::optional<ObjectFactory> previous_;
};

}  // namespace tolvane
