#include "services/help_service.h"

#include "platform/ui_host.h"

namespace tolvane::services {

Variant HelpService::ShowHELP(int32_t& help_id, int16_t /*reserved*/, std::string& /*arg3*/,
                              int32_t& /*arg4*/, std::string& /*arg5*/, int32_t& /*arg6*/) {
  CurrentUiHost().ShowHelp("", help_id);
  return Variant(true);
}

}  // namespace tolvane::services
