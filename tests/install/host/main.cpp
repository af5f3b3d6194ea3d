// A host program outside the project: it finds the installed package,
// creates the public class by name and calls it. With no services
// installed the call must come back as an error whose source names the
// method, exactly as a host of the suite sees it.
#include <iostream>

#include "component/cls_client_bar_code.h"
#include "component/registration.h"
#include "platform/error.h"
#include "platform/object_registry.h"

int main() {
  tolvane::RegisterComponent();
  auto barcodes = tolvane::CreateObject<tolvane::clsClientBarCode>("tolvane.CLSCLIENTBARCODE");
  try {
    barcodes->DeleteIDs(4, 7);
  } catch (const tolvane::Error& error) {
    std::cout << error.Number() << " " << error.Source() << ": " << error.Description() << "\n";
    bool ok = error.Number() == 429 &&
              error.Source() == "Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs";
    return ok ? 0 : 1;
  }
  std::cout << "DeleteIDs succeeded without any service\n";
  return 1;
}
