// A host program outside the project: it finds the installed package and
// uses the public face only. With no services installed, calls come back as
// errors whose source names the method, exactly as a host of the suite sees
// them; the library shows its error box on the host's own UI host, so both
// sides share one current host and one object registry.
#include <iostream>
#include <memory>
#include <string>

#include "component/cls_client_bar_code.h"
#include "component/registration.h"
#include "platform/error.h"
#include "platform/headless_host.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/ui_host.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::cout << (ok ? "ok: " : "FAILED: ") << what << "\n";
  if (!ok) ++failures;
}

}  // namespace

int main() {
  tolvane::RegisterComponent();
  auto barcodes = tolvane::CreateObject<tolvane::clsClientBarCode>("tolvane.CLSCLIENTBARCODE");

  // An error raised inside the library is caught here as tolvane::Error.
  try {
    barcodes->DeleteIDs(4, 7);
    Check(false, "DeleteIDs without any service raises");
  } catch (const tolvane::Error& error) {
    std::cout << error.Number() << " " << error.Source() << ": " << error.Description() << "\n";
    Check(error.Number() == 429 &&
              error.Source() == "Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs",
          "DeleteIDs raises 429 from clsClientBarCode_DeleteIDs");
  }

  // saveIDs never raises: its error box goes to the host installed here.
  tolvane::HeadlessHost host;
  {
    tolvane::ScopedUiHost scope(host);
    auto record = tolvane::RecordDict::New();
    record->SetValue("FBarCode", tolvane::Variant("6901234567892"));
    auto records = tolvane::RecordVector::New();
    records->Add(tolvane::Variant(record));
    Check(!barcodes->saveIDs(records), "saveIDs without any service answers False");
  }
  Check(host.MessageBoxes().size() == 1, "saveIDs showed one error box on the host's UI host");

  // The entry points of an in-process server.
  tolvane::ObjectPtr object;
  Check(DllGetClassObject("Tolvane.clsClientBarCode", &object) == 0 &&
            std::dynamic_pointer_cast<tolvane::clsClientBarCode>(object) != nullptr,
        "DllGetClassObject creates the public class");
  Check(DllGetClassObject("Tolvane.NoSuchClass", &object) != 0,
        "DllGetClassObject refuses another ProgID");
  Check(DllCanUnloadNow() != 0, "DllCanUnloadNow answers 1 while objects live");
  object.reset();
  barcodes.reset();
  Check(DllCanUnloadNow() == 0, "DllCanUnloadNow answers 0 once none lives");
  return failures == 0 ? 0 : 1;
}
