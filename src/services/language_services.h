// language_services.h
//
// Registration of the language services under their ProgIDs:
// "Ambry.LangInfo" (LangInfo), "Tiplow.Loader" (ResLoader) and
// "Lorrin.LorrinLoader" (FormResLoader). Each creation answers a new object.
#pragma once

namespace tolvane::services {

// Registers the three factories in the process-wide object registry,
// replacing earlier registrations under the same names. Thread-safe.
void RegisterLanguageServices();

}  // namespace tolvane::services
