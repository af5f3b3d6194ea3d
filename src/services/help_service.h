// help_service.h
//
// HelpService is "Hesk.ClsCHMHelp": ShowHELP asks the current UI host to
// show the help topic given as its first argument (the other arguments are
// not used). Stateless; use it on the thread of the UI host.
#pragma once

#include "suite/services.h"

namespace tolvane::services {

class HelpService : public IHelp {
 public:
  HelpService() = default;

  // Shows topic `help_id`; answers True.
  Variant ShowHELP(int32_t& help_id, int16_t reserved, std::string& arg3, int32_t& arg4,
                   std::string& arg5, int32_t& arg6) override;
};

}  // namespace tolvane::services
