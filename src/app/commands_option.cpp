// Commands::Option: reads and sets the store's system options
// (services/store_options.h) by their names: repeats, check-digits,
// gtin-equivalence.
#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "app/cli.h"
#include "app/commands.h"
#include "app/program_text.h"
#include "services/barcode_store.h"
#include "services/service_error.h"
#include "services/store_access.h"
#include "services/store_errors.h"
#include "services/store_options.h"
#include "suite/prog_ids.h"

namespace tolvane::app {
namespace {

const char* OnOff(bool on) { return on ? "on" : "off"; }

std::string OptionNames() {
  std::string names;
  for (services::StoreOption option : services::kStoreOptions) {
    if (!names.empty()) names += Tr(", ");
    names += services::StoreOptionName(option);
  }
  return names;
}

}  // namespace

int Commands::Option(const OptionOptions& options) {
  std::optional<services::StoreOption> named;
  if (options.name) {
    named = services::StoreOptionNamed(*options.name);
    if (!named) {
      throw UsageError(Tr("there is no option {name}; the options are {names}",
                          {{"name", *options.name}, {"names", OptionNames()}}));
    }
  }
  Start();
  // The store's refusals speak the session's language, as in a service call.
  const SessionTexts language(session_);
  try {
    std::shared_ptr<services::BarcodeStore> store = services::StoreForSession(
        session_, options.value ? services::StoreUse::kWrite : services::StoreUse::kRead);
    if (options.value) {
      store->SetOption(*named, *options.value == "on");
      io_.out << Tr("The option {name} is {value} now.",
                    {{"name", services::StoreOptionName(*named)}, {"value", *options.value}})
              << '\n';
      return kExitOk;
    }
    const services::StoreOptions stored = store->Options();
    if (named) {
      io_.out << OnOff(stored.Get(*named)) << '\n';
      return kExitOk;
    }
    std::size_t width = 0;
    for (services::StoreOption option : services::kStoreOptions) {
      width = std::max(width, std::strlen(services::StoreOptionName(option)));
    }
    for (services::StoreOption option : services::kStoreOptions) {
      const std::string name = services::StoreOptionName(option);
      io_.out << name << std::string(width + 2 - name.size(), ' ') << OnOff(stored.Get(option))
              << '\n';
    }
  } catch (const Error& error) {
    // A refusal lists what stands in the way, one line each.
    if (error.Number() == services::kErrOptionRefused) throw Refused(error.Description());
    // The store's own errors name the service that reads or stores the
    // options, as they do when a window or a host asks for them.
    ReportError(services::AsServiceError(
        options.value ? kProgIdBarCodeUpdate : kProgIdBarCodeInfo, error));
    return kExitRaised;
  }
  return kExitOk;
}

}  // namespace tolvane::app
