#include "suite/mmts.h"

#include "platform/object_registry.h"
#include "platform/process.h"
#include "suite/prog_ids.h"

namespace tolvane {

std::string GetPropsString() { return GetShareProperty("PropsString").ToText(); }

Variant GetShareProperty(const std::string& sName) {
  int32_t process_id = ProcessId();
  std::string name = sName;
  auto props = CreateObject<ISharedProps>(kProgIdShareProps);
  Variant first = props->GetProperty(process_id, name);
  // The service is asked twice: once for the kind of value, once to take it,
  // so an object comes back as the reference the service holds.
  if (first.IsObject()) return Variant(props->GetProperty(process_id, name).ToObject());
  return props->GetProperty(process_id, name);
}

bool ShowHelpByKey(int16_t nKeyCode, int32_t lHelpID, std::string sHelpArg3, int32_t lHelpArg4,
                   std::string sHelpArg5, int32_t lHelpArg6) {
  if (nKeyCode != 112) return false;
  if (!g_oHelp) g_oHelp = CreateObject<IHelp>(kProgIdHelp);
  g_oHelp->ShowHELP(lHelpID, 0, sHelpArg3, lHelpArg4, sHelpArg5, lHelpArg6);
  return true;
}

}  // namespace tolvane
