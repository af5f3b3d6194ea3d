// Commands: the session, the files the user names, and the commands that
// are one call each (init, delete, lookup, save). The window runs are in
// commands_window.cpp, import and export in commands_import_export.cpp.
#include "app/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "app/change_set_json.h"
#include "app/cli.h"
#include "app/demo_seed.h"
#include "app/field_visibility.h"
#include "app/input_error.h"
#include "app/output_text.h"
#include "app/save_watch.h"
#include "component/cls_client_bar_code.h"
#include "platform/headless_host.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "platform/ui_host.h"
#include "services/messages.h"
#include "services/session.h"
#include "services/store_access.h"
#include "suite/field_rights.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {
namespace {

[[noreturn]] void RefuseRead(const char* what, const std::string& file, int error) {
  throw UsageError(std::string("cannot read the ") + what + " " + InputName(file) + ": " +
                   std::strerror(error));
}

}  // namespace

Commands::Commands(Streams streams, GlobalOptions options, int& argc, char** argv)
    : io_(streams), options_(std::move(options)), argc_(argc), argv_(argv) {
  session_ = MakeSession(options_, redactor_);
}

Commands::~Commands() = default;

void Commands::ReportError(const Error& error) {
  io_.err << redactor_.Apply(OneLine("tolvane: error " + std::to_string(error.Number()) +
                                     ", source " +
                                     (error.Source().empty() ? "(none)" : error.Source()) + ": " +
                                     error.Description()))
          << '\n';
}

void Commands::CheckLocation() {
  const std::string props = session_.ToPropsString();
  services::ScopedServiceSession language(props);
  try {
    services::CheckStoreLocation(session_.store);
  } catch (const Error& error) {
    throw UsageError(error.Description());
  }
}

void Commands::Start() {
  CheckLocation();
  if (StoreFileMissing(session_.store)) {
    throw Refused("there is no store at " + services::RedactStoreLocation(session_.store) +
                  "; create one with `tolvane init` (or `tolvane init --demo` for a demo store)");
  }
  StartSession(session_);
  save_watch_ = std::make_unique<SaveWatch>();
}

std::string Commands::ReadInput(const std::string& file, const char* what) {
  std::string text;
  char buffer[1 << 16];
  if (file == "-") {
    while (io_.in.read(buffer, sizeof buffer) || io_.in.gcount() > 0) {
      text.append(buffer, static_cast<std::size_t>(io_.in.gcount()));
    }
    if (io_.in.bad()) RefuseRead(what, file, errno);
    return text;
  }
  // Read with the system's calls, so that a refusal can say why.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RefuseRead(what, file, errno);
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      RefuseRead(what, file, error);
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

void Commands::WriteOutput(const std::string& file, const std::string& text) {
  if (file == "-") {
    io_.out << text;
    io_.out.flush();
    if (!io_.out) {
      throw Refused("cannot write to standard output: " + std::string(std::strerror(errno)));
    }
    return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw UsageError("cannot write " + file + ": " + std::strerror(errno));
  out << text;
  out.close();
  if (!out) throw UsageError("cannot write " + file + ": " + std::strerror(errno));
}

// --- init -----------------------------------------------------------------

int Commands::Init(bool demo) {
  CheckLocation();
  const std::string& location = session_.store;
  if (!services::IsPostgresLocation(location)) {
    std::filesystem::path folder = std::filesystem::path(location).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) throw Refused("cannot create the folder " + folder.string() + ": " + ec.message());
  }
  // The store speaks the session's language here too, as in a service call.
  const std::string props = session_.ToPropsString();
  services::ScopedServiceSession language(props);
  std::shared_ptr<services::BarcodeStore> store = services::CreateStore(location);
  io_.out << redactor_.Apply("The store " + services::RedactStoreLocation(location) +
                             " is ready (schema version " +
                             std::to_string(store->SchemaVersion()) + ").")
          << '\n';
  if (!demo) return kExitOk;
  if (!SeedDemo(*store)) {
    io_.out << "The store holds the demo already; nothing was added.\n";
    return kExitOk;
  }
  DemoData data = MakeDemoData();
  io_.out << "Seeded the demo: " << data.item_classes.size() << " item classes (4 materials, 8 "
          << "fixed assets, 105 packaging), " << data.items.size() << " items, "
          << data.barcodes.size() << " barcodes.\n"
          << "Users: zhang sees everything, li may not see item codes, wang may not see item "
          << "names (item classes 4 and 8; 105 is free of rights).\n"
          << "Item 1005 is deleted and item 1006 checked: their barcodes are read-only in the "
          << "window. "
          << "Item 1007 has no barcode yet.\n";
  return kExitOk;
}

// --- delete, lookup, save -------------------------------------------------

namespace {

// Whether item `item_id` of item class `type_id` exists (deleted and checked
// items count), and how many barcodes it holds.
struct ItemHoldings {
  bool exists = false;
  int64_t barcodes = 0;
};

ItemHoldings ReadItemHoldings(int32_t type_id, int32_t item_id) {
  ItemHoldings holdings;
  {
    // Only numbers go into the query.
    auto item_info = CreateObject<IItemInfo>(kProgIdItemInfo);
    std::shared_ptr<Recordset> rows = item_info->GetAnyRecordset(
        GetPropsString(), "select 1 from t_Item where FItemClassID =" + std::to_string(type_id) +
                              " and FItemID =" + std::to_string(item_id));
    holdings.exists = rows && !rows->Eof();
  }
  auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
  int32_t type = type_id;
  int32_t item = item_id;
  std::string order = "0FBarCode";
  std::shared_ptr<Recordset> rows = info->GetIDSet(GetPropsString(), type, item, order);
  for (; rows && !rows->Eof(); rows->MoveNext()) ++holdings.barcodes;
  return holdings;
}

std::string Barcodes(int64_t count) {
  return std::to_string(count) + (count == 1 ? " barcode" : " barcodes");
}

}  // namespace

int Commands::Delete(int32_t type_id, int32_t item_id) {
  Start();
  ItemHoldings holdings;
  try {
    holdings = ReadItemHoldings(type_id, item_id);
    if (holdings.exists) {
      auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
      component->DeleteIDs(type_id, item_id);
    }
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  // The store keeps no barcode for an item it does not hold.
  if (!holdings.exists) {
    throw Refused("there is no item " + std::to_string(item_id) + " in item class " +
                  std::to_string(type_id) + "; nothing was deleted");
  }
  const std::string item = "item " + std::to_string(item_id) + " of item class " +
                           std::to_string(type_id);
  if (holdings.barcodes == 0) {
    io_.out << "The " << item << " has no barcodes; nothing was deleted.\n";
  } else {
    io_.out << "Deleted " << Barcodes(holdings.barcodes) << " of " << item << ".\n";
  }
  return kExitOk;
}

int Commands::Lookup(int32_t type_id, const std::string& barcode) {
  if (TrimSpaces(barcode).empty()) {
    throw UsageError("the barcode to look up is empty");
  }
  Start();
  Variant owner;
  try {
    auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
    owner = component->GetItemID(type_id, barcode);
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  std::shared_ptr<RecordDict> record;
  if (owner.IsObject()) record = std::dynamic_pointer_cast<RecordDict>(owner.ToObject());
  if (!record) {
    io_.out << redactor_.Apply("No item of item class " + std::to_string(type_id) +
                               " holds the barcode " + barcode + ".")
            << '\n';
    return kExitRaised;
  }
  FieldVisibility visible = ReadFieldVisibility(type_id);
  if (visible.error) {
    io_.err << redactor_.Apply(OneLine("tolvane: the field rights on item class " +
                                       std::to_string(type_id) + " cannot be read, so the " +
                                       "item's code and names are hidden: " +
                                       visible.error->Description()))
            << '\n';
  }
  std::string line = "The barcode " + barcode + " belongs to item " +
                     FieldText(record->Value("FItemID")) + " of item class " +
                     std::to_string(type_id) + ": code " +
                     (visible.number ? FieldText(record->Value("FNumber")) : kMaskedFieldText) + ", name " +
                     (visible.name ? FieldText(record->Value("FName")) : kMaskedFieldText) + ", full name " +
                     (visible.name ? FieldText(record->Value("FFullName")) : kMaskedFieldText) + ".";
  io_.out << redactor_.Apply(line) << '\n';
  return kExitOk;
}

int Commands::Save(const std::string& file) {
  std::string text = ReadInput(file, "change-set file");
  std::shared_ptr<RecordVector> changes;
  try {
    changes = ParseChangeSet(text);
  } catch (const InputError& error) {
    throw UsageError(DescribeInputError(InputName(file), error));
  }
  Start();
  // saveIDs shows its failure in a box and answers False; the box is
  // caught here and printed as the reason.
  HeadlessHost host;
  ScopedUiHost scope(host);
  bool stored = false;
  try {
    auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
    stored = component->saveIDs(changes);
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  if (!stored) {
    std::optional<SaveOutcome> last = save_watch_->Last();
    std::vector<MessageBoxRecord> boxes = host.MessageBoxes();
    std::string reason = last && !last->stored ? last->reason
                         : boxes.empty()       ? std::string("saveIDs answered False")
                                               : boxes.back().text;
    io_.err << redactor_.Apply(OneLine("tolvane: the change set of " +
                                       CountChangeSet(changes.get()).Describe("record") +
                                       " was not stored: " + reason))
            << '\n';
    return kExitRaised;
  }
  io_.out << "Stored the change set of " << changes->UBound() << " record"
          << (changes->UBound() == 1 ? "" : "s") << ".\n";
  return kExitOk;
}

// --- recover ----------------------------------------------------------------

int Commands::Recover(const std::string& file) {
  CheckLocation();
  const std::string props = session_.ToPropsString();
  services::ScopedServiceSession language(props);
  services::StoreRecovery recovery = services::RecoverStore(session_.store, file);
  static const std::map<std::string, std::string> kWhat = {
      {"t_ItemClass", "item classes"}, {"t_Item", "items"},
      {"t_User", "users"},             {"t_FieldRight", "field rights"},
      {"t_SystemOption", "options"},   {"t_BarCode", "barcodes"},
      {"t_BarCodeAudit", "records of the audit trail"}};
  bool lost = false;
  io_.out << redactor_.Apply("Copied what " + session_.store + " still holds into " + file + ":")
          << '\n';
  for (const services::StoreRecovery::Table& table : recovery.tables) {
    auto what = kWhat.find(table.name);
    std::string line = "  " + std::to_string(table.copied) + " " +
                       (what == kWhat.end() ? table.name : what->second);
    if (table.refused > 0) {
      line += ", " + std::to_string(table.refused) + " left out (they refer to what was lost)";
    }
    if (table.damaged) line += "; some could not be read and are lost";
    lost = lost || table.damaged || table.refused > 0;
    io_.out << redactor_.Apply(line) << '\n';
  }
  io_.out << (lost ? "Check what the copy holds, then use it in place of the damaged file.\n"
                   : "Nothing was lost. Use the copy in place of the damaged file.\n");
  return kExitOk;
}

}  // namespace tolvane::app
