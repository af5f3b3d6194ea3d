/*
 * Fills the process-wide object registry: RegisterServices gives each ProgID, through RegisterAs,
 * a factory for one service class, then lets RegisterLanguageServices add its own. No service
 * object is built here, only when a factory is run.
 */
#include "services/register_services.h"

#include <memory>

#include "platform/object_registry.h"
#include "services/barcode_info_service.h"
#include "services/barcode_update_service.h"
#include "services/error_framework.h"
#include "services/gl_data_service.h"
#include "services/help_service.h"
#include "services/item_info_service.h"
#include "services/language_services.h"
#include "services/shared_props.h"
#include "suite/prog_ids.h"

namespace tolvane::services {
namespace {

template <class T>
void RegisterAs(const char* prog_id) {
  // The lambda captures nothing, so it can outlive this call; T needs a default constructor.
  ObjectRegistry::Instance().Register(prog_id, [] { return std::make_shared<T>(); });
}

}  // namespace

void RegisterServices() {
  RegisterAs<BarcodeInfoService>(kProgIdBarCodeInfo);
  RegisterAs<BarcodeInfoService>(kProgIdBarcodeInfo);
  RegisterAs<BarcodeUpdateService>(kProgIdBarCodeUpdate);
  RegisterAs<BarcodeUpdateService>(kProgIdBarcodeUpdate);
  RegisterAs<ItemInfoService>(kProgIdItemInfo);
  RegisterAs<GLDataService>(kProgIdGLData);
  RegisterAs<ErrorFramework>(kProgIdErrorFramework);
  RegisterAs<SharedProps>(kProgIdShareProps);
  RegisterAs<HelpService>(kProgIdHelp);
  RegisterLanguageServices();
}

}  // namespace tolvane::services
