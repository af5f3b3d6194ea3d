/*
 * Makes clsClientBarCode creatable by its ProgID, in two ways. RegisterComponent puts a factory
 * into the running process's ObjectRegistry, while the exported C functions record this library's
 * path in the registry file, remove it again, hand out instances and report whether unloading is
 * possible. Those that touch the registry file turn standard exceptions into a return code.
 */
#include "component/registration.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include "component/cls_client_bar_code.h"
#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/registry_file.h"
#include "platform/text.h"
#include "suite/prog_ids.h"

namespace tolvane {
namespace {

constexpr int kOk = 0;
constexpr int kFalse = 1;
constexpr int kClassNotAvailable = 0x0111;  // the low word of the usual code
constexpr int kRegistryFailed = 0x0400;

// The path of the shared library (or program) that holds this code.
std::filesystem::path ThisLibrary() {
  Dl_info info{};
  // dladdr finds the module containing the given address, so a function defined here leads to this
  // library's own path; it returns 0 when nothing matches.
  if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(info.dli_fname, ec);
  return ec ? std::filesystem::path(info.dli_fname) : path;
}

}  // namespace

void RegisterComponent() {
  ObjectRegistry::Instance().Register(kProgIdClientBarCode,
                                      [] { return std::make_shared<clsClientBarCode>(); });
}

}  // namespace tolvane

extern "C" {

int DllRegisterServer() {
  try {
    std::filesystem::path library = tolvane::ThisLibrary();
    if (library.empty()) return tolvane::kRegistryFailed;
    tolvane::registry_file::Write(tolvane::ObjectRegistry::Instance().RegistryFilePath(),
                                  tolvane::kProgIdClientBarCode, library);
    return tolvane::kOk;
  } catch (const std::exception&) {
    return tolvane::kRegistryFailed;
  }
}

int DllUnregisterServer() {
  try {
    tolvane::registry_file::Remove(tolvane::ObjectRegistry::Instance().RegistryFilePath(),
                                   tolvane::kProgIdClientBarCode);
    return tolvane::kOk;
  } catch (const std::exception&) {
    return tolvane::kRegistryFailed;
  }
}

// Hands back a ready instance, not a class factory. `out` must point to a constructed ObjectPtr,
// since the result is assigned to it and releases what it held; on refusal it stays unchanged.
int DllGetClassObject(const char* prog_id, void* out) {
  if (!prog_id || !out) return tolvane::kClassNotAvailable;
  if (!tolvane::EqualsIgnoreCaseAscii(prog_id, tolvane::kProgIdClientBarCode)) {
    return tolvane::kClassNotAvailable;
  }
  *static_cast<tolvane::ObjectPtr*>(out) = std::make_shared<tolvane::clsClientBarCode>();
  return tolvane::kOk;
}

// One living instance is enough to answer kFalse, because its code must stay loaded until its
// destructor has run.
int DllCanUnloadNow() {
  return tolvane::clsClientBarCode::LiveInstances() == 0 ? tolvane::kOk : tolvane::kFalse;
}

}  // extern "C"
