// registration.h
//
// How hosts reach clsClientBarCode by name. In-process: RegisterComponent()
// registers the ProgID "Tolvane.clsClientBarCode" with the object registry.
// Across libraries: libtolvane exports the four entry points of an
// in-process server as C functions, so that a host can load the library by
// the path written in the registry file (platform/registry_file.h):
//
//   DllRegisterServer()   writes "Tolvane.clsClientBarCode=<this library>"
//   DllUnregisterServer() removes that entry
//   DllGetClassObject(prog_id, out) creates the object (out: ObjectPtr*)
//   DllCanUnloadNow()     0 when no object of the library is alive, else 1
//
// The first three answer 0 on success and a non-zero code on failure.
#pragma once

#include "platform/export.h"

namespace tolvane {

TOLVANE_EXPORT void RegisterComponent();

}  // namespace tolvane

extern "C" {
TOLVANE_EXPORT int DllRegisterServer();
TOLVANE_EXPORT int DllUnregisterServer();
TOLVANE_EXPORT int DllGetClassObject(const char* prog_id, void* out);
TOLVANE_EXPORT int DllCanUnloadNow();
}
