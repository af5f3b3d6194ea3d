/*
 * Puts one factory per language service into the process-wide registry, keyed by ProgID;
 * registering builds no service, since each lambda makes its object when the registry runs it.
 */
#include "services/language_services.h"

#include <memory>

#include "platform/object_registry.h"
#include "services/form_res_loader.h"
#include "services/lang_info.h"
#include "services/res_loader.h"
#include "suite/prog_ids.h"

namespace tolvane::services {

void RegisterLanguageServices() {
  ObjectRegistry& registry = ObjectRegistry::Instance();
  registry.Register(kProgIdLangInfo, [] { return std::make_shared<LangInfo>(); });
  registry.Register(kProgIdResLoader, [] { return std::make_shared<ResLoader>(); });
  registry.Register(kProgIdFormResLoader, [] { return std::make_shared<FormResLoader>(); });
}

}  // namespace tolvane::services
