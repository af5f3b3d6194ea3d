// register_services.h
//
// RegisterServices registers every outside component of the suite that this
// library provides under its ProgID in the process-wide object registry:
// the barcode info and update services (both spellings), the item
// information, the ledger-view data, the error framework, the shared
// properties, the help, and the language services (language_services.h).
// Each creation answers a new, cheap object; the stores behind them are
// opened once per thread (store_access.h). Registrations made earlier under
// the same names are replaced. Thread-safe; call it once at start-up.
#pragma once

namespace tolvane::services {

void RegisterServices();

}  // namespace tolvane::services
