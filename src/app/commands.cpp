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
#include <optional>
#include <ostream>
#include <vector>

#include "app/change_set_json.h"
#include "app/cli.h"
#include "app/demo_seed.h"
#include "app/field_visibility.h"
#include "app/input_error.h"
#include "app/output_text.h"
#include "app/program_text.h"
#include "app/save_watch.h"
#include "component/cls_client_bar_code.h"
#include "platform/file_write.h"
#include "platform/headless_host.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "platform/ui_host.h"
#include "services/messages.h"
#include "services/session.h"
#include "services/store_access.h"
#include "suite/barcode_text.h"
#include "suite/field_rights.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {
namespace {

// Takes the error number by value, so the caller reads errno before the text is built, which could
// change it. It does not return, so callers need no branch after it.
[[noreturn]] void RefuseRead(const std::string& what, const std::string& file, int error) {
  throw UsageError(Tr("cannot read the {what} {file}: {reason}",
                      {{"what", what}, {"file", InputName(file)}, {"reason", std::strerror(error)}}));
}

}  // namespace

Commands::Commands(Streams streams, GlobalOptions options, int& argc, char** argv)
    : io_(streams), options_(std::move(options)), argc_(argc), argv_(argv) {
  // The parameter `options` has been moved from by now, so the session is built from the member
  // options_.
  session_ = MakeSession(options_, redactor_);
}

// Defaulted here and not in commands.h, where SaveWatch is only declared: the unique_ptr needs the
// complete type to destroy it.
Commands::~Commands() = default;

// The description may hold line breaks, so OneLine folds the text before it is printed as one
// line. The redactor runs last, over the whole line, and so covers the source as well as the
// description.
void Commands::ReportError(const Error& error) {
  io_.err << redactor_.Apply(OneLine(
                 "tolvane: " +
                 Tr("error {number}, source {source}: {description}",
                    {{"number", std::to_string(error.Number())},
                     {"source", error.Source().empty() ? Tr("(none)") : error.Source()},
                     {"description", error.Description()}})))
          << '\n';
}

void Commands::CheckLocation() {
  const SessionTexts language(session_);
  try {
    services::CheckStoreLocation(session_.store);
  } catch (const Error& error) {
    // Turns the Error of the location check into a UsageError, so a bad --store ends with status 2
    // and not with the 1 of a raised call.
    throw UsageError(error.Description());
  }
}

void Commands::Start() {
  CheckLocation();
  // Tested before the session is started, so that a missing store is answered with the command
  // that creates one and not with whatever opening it would raise.
  if (StoreFileMissing(session_.store)) {
    throw Refused(Tr("there is no store at {store}; create one with `tolvane init` (or `tolvane "
                     "init --demo` for a demo store)",
                     {{"store", services::RedactStoreLocation(session_.store)}}));
  }
  StartSession(session_);
  // On a server store the user is the login: a --user that names another
  // is refused before any command runs, whatever it would read or write.
  if (!session_.user.empty() && services::IsPostgresLocation(session_.store)) {
    CheckFieldRightsUser(session_);
  }
  // Save reads save_watch_ without testing it for null, so it must call Start() first.
  save_watch_ = std::make_unique<SaveWatch>();
}

std::string Commands::ReadInput(const std::string& file, const std::string& what) {
  std::string text;
  char buffer[1 << 16];
  if (file == "-") {
    // The last, short block makes read() fail but still leaves its bytes in the buffer, so
    // gcount() is asked too. With 70000 bytes waiting, the first pass takes 65536, the second
    // fails with 4464 in hand and is still appended, and the third gets 0 and ends the loop.
    while (io_.in.read(buffer, sizeof buffer) || io_.in.gcount() > 0) {
      text.append(buffer, static_cast<std::size_t>(io_.in.gcount()));
    }
    // The end of the input sets only the eof and fail bits; the bad bit means that reading itself
    // broke, so text read up to then is not passed off as the whole input.
    if (io_.in.bad()) RefuseRead(what, file, errno);
    return text;
  }
  // Read with the system's calls, so that a refusal can say why.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RefuseRead(what, file, errno);
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // Only a count of 0 is the end of the file. A count below the buffer's size is normal, from a
    // pipe for example, and the loop goes on.
    if (got == 0) break;
    if (got < 0) {
      // A signal arrived before any byte was read; nothing is lost and the read is simply
      // repeated.
      if (errno == EINTR) continue;
      // Kept before close(), which may set errno itself and so hide the reason of the failed read.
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
    // Without the flush the text could still sit in the buffer, and a full disk or a closed pipe
    // would show only after the command had answered success.
    io_.out.flush();
    if (!io_.out) {
      throw Refused(Tr("cannot write to standard output: {reason}",
                       {{"reason", std::strerror(errno)}}));
    }
    return;
  }
  // The answer is an error number for strerror, with 0 for success.
  if (const int error = WriteFileWhole(file, text)) {
    throw Refused(
        Tr("cannot write {file}: {reason}", {{"file", file}, {"reason", std::strerror(error)}}));
  }
}

// --- init -----------------------------------------------------------------

int Commands::Init(bool demo) {
  // Init checks the location by itself and does not call Start(), which refuses a store that is
  // not there yet.
  CheckLocation();
  const std::string& location = session_.store;
  if (!services::IsPostgresLocation(location)) {
    std::filesystem::path folder = std::filesystem::path(location).parent_path();
    std::error_code ec;
    // A bare file name such as "shop.db" has an empty parent path, which create_directories would
    // report as an error. A folder that exists already leaves `ec` clear.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
      throw Refused(Tr("cannot create the folder {folder}: {reason}",
                       {{"folder", folder.string()}, {"reason", ec.message()}}));
    }
  }
  // The store speaks the session's language here too, as in a service call.
  const SessionTexts language(session_);
  std::shared_ptr<services::BarcodeStore> store = services::CreateStore(location);
  io_.out << redactor_.Apply(Tr("The store {store} is ready (schema version {version}).",
                                {{"store", services::RedactStoreLocation(location)},
                                 {"version", std::to_string(store->SchemaVersion())}}))
          << '\n';
  if (!demo) return kExitOk;
  // False means that the demo was there before. That is no failure, so a repeated `init --demo`
  // ends with status 0.
  if (!SeedDemo(*store)) {
    io_.out << Tr("The store holds the demo already; nothing was added.") << '\n';
    return kExitOk;
  }
  // Built here only to count what the message reports, after SeedDemo has run. The class numbers,
  // users and items named in the text below are written out by hand, so they must be changed along
  // with the demo data.
  DemoData data = MakeDemoData();
  io_.out << Tr("Seeded the demo: {classes} item classes (4 materials, 8 fixed assets, 105 "
                "packaging), {items} items, {barcodes} barcodes.",
                {{"classes", std::to_string(data.item_classes.size())},
                 {"items", std::to_string(data.items.size())},
                 {"barcodes", std::to_string(data.barcodes.size())}})
          << '\n'
          << Tr("Users: zhang sees everything, li may not see item codes, wang may not see item "
                "names (item classes 4 and 8; 105 is free of rights).")
          << '\n'
          << Tr("Item 1005 is deleted and item 1006 checked: their barcodes are read-only in the "
                "window. Item 1007 has no barcode yet.")
          << '\n';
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

// Raises an Error when either service fails; Delete catches it and goes on without the holdings.
ItemHoldings ReadItemHoldings(int32_t type_id, int32_t item_id) {
  ItemHoldings holdings;
  {
    // Only numbers go into the query.
    auto item_info = CreateObject<IItemInfo>(kProgIdItemInfo);
    std::shared_ptr<Recordset> rows = item_info->GetAnyRecordset(
        GetPropsString(), "select 1 from t_Item where FItemClassID =" + std::to_string(type_id) +
                              " and FItemID =" + std::to_string(item_id));
    // A null recordset counts as no such item, just like one without rows.
    holdings.exists = rows && !rows->Eof();
  }
  auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
  int32_t type = type_id;
  int32_t item = item_id;
  std::string order = "0FBarCode";
  std::shared_ptr<Recordset> rows = info->GetIDSet(GetPropsString(), type, item, order);
  // Counts by walking the rows, which leaves the recordset at its end; it is not used again. A
  // null recordset gives 0.
  for (; rows && !rows->Eof(); rows->MoveNext()) ++holdings.barcodes;
  return holdings;
}

}  // namespace

int Commands::Delete(int32_t type_id, int32_t item_id) {
  Start();
  // What the item holds is read first, to refuse an item the store does
  // not have and to say how much went. When it cannot be read, DeleteIDs
  // runs all the same: what failed then reaches the host as DeleteIDs
  // raises it, its source chained to the method.
  std::optional<ItemHoldings> read;
  try {
    // If this raises, the assignment does not take place and `read` stays empty, which stands for
    // "unknown" in the rest of the method.
    read = ReadItemHoldings(type_id, item_id);
  } catch (const Error&) {
  }
  try {
    // Three cases meet here. Holdings unknown: DeleteIDs runs and the answer names no count. Item
    // absent: the call is skipped and the request is refused below. Item present: DeleteIDs runs,
    // even when the item holds no barcode.
    if (!read || read->exists) {
      auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
      component->DeleteIDs(type_id, item_id);
    }
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  if (!read) {
    io_.out << Tr("Deleted the barcodes of item {item} of item class {type}.",
                  {{"item", std::to_string(item_id)}, {"type", std::to_string(type_id)}})
            << '\n';
    return kExitOk;
  }
  // The count was taken before DeleteIDs ran, so the messages below give what the item held at
  // that time, not a number reported by the deletion.
  const ItemHoldings& holdings = *read;
  // The store keeps no barcode for an item it does not hold.
  if (!holdings.exists) {
    throw Refused(Tr("there is no item {item} in item class {type}; nothing was deleted",
                     {{"item", std::to_string(item_id)}, {"type", std::to_string(type_id)}}));
  }
  if (holdings.barcodes == 0) {
    io_.out << Tr("The item {item} of item class {type} has no barcodes; nothing was deleted.",
                  {{"item", std::to_string(item_id)}, {"type", std::to_string(type_id)}})
            << '\n';
  } else {
    io_.out << TrN("Deleted {count} barcode of item {item} of item class {type}.",
                   "Deleted {count} barcodes of item {item} of item class {type}.",
                   static_cast<uint64_t>(holdings.barcodes),
                   {{"count", std::to_string(holdings.barcodes)},
                    {"item", std::to_string(item_id)},
                    {"type", std::to_string(type_id)}})
            << '\n';
  }
  return kExitOk;
}

void Commands::RefuseFlawedBarcode(const std::string& barcode) {
  // As every place where a barcode enters refuses it: no barcode holds it.
  if (std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(barcode)) {
    const SessionTexts language(session_);
    throw UsageError(Tr("the barcode {flaw}", {{"flaw", services::DescribeBarcodeFlaw(*flaw)}}));
  }
}

int Commands::Lookup(int32_t type_id, const std::string& barcode) {
  // The barcode as the store reads it, for the answer to name.
  const std::string asked = NormalBarcode(barcode);
  // The normalised text is tested, so input that normalises to nothing is refused as empty too.
  // This and the flaw check come before Start(), so a bad argument ends with status 2 without the
  // store being opened.
  if (asked.empty()) throw UsageError(Tr("the barcode to look up is empty"));
  RefuseFlawedBarcode(barcode);
  Start();
  Variant owner;
  try {
    auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
    // Gets the barcode as it was typed; `asked` serves only the messages.
    owner = component->GetItemID(type_id, barcode);
    // Nothing is shown to a --user that is not the login of a server store,
    // not even that no item holds the barcode.
    CheckFieldRightsUser(session_);
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  std::shared_ptr<RecordDict> record;
  // An owner that is not an object, or is an object of another kind, leaves `record` null, and
  // both are answered as "no item holds it".
  if (owner.IsObject()) record = std::dynamic_pointer_cast<RecordDict>(owner.ToObject());
  if (!record) {
    io_.out << redactor_.Apply(Tr("No item of item class {type} holds the barcode {barcode}.",
                                  {{"type", std::to_string(type_id)}, {"barcode", asked}}))
            << '\n';
    // Finding nothing gives status 1 although nothing was raised, so a script can tell a miss from
    // a hit without reading the text. The message itself goes to standard output.
    return kExitRaised;
  }
  FieldVisibility visible = ReadFieldVisibility(type_id);
  // Unreadable rights do not stop the command: the reason goes to standard error, the answer is
  // still printed with its fields masked by `visible`, and the status stays 0.
  if (visible.error) {
    io_.err << redactor_.Apply(OneLine(
                   "tolvane: " + Tr("the field rights on item class {type} cannot be read, so "
                                    "the item's code and names are hidden: {reason}",
                                    {{"type", std::to_string(type_id)},
                                     {"reason", visible.error->Description()}})))
            << '\n';
  }
  // The one flag visible.name governs both the name and the full name, while visible.number
  // governs the code. The item id, item class and barcode are printed whatever the rights are.
  std::string line = Tr(
      "The barcode {barcode} belongs to item {item} of item class {type}: code {code}, name "
      "{name}, full name {full_name}.",
      {{"barcode", asked},
       {"item", FieldText(record->Value("FItemID"))},
       {"type", std::to_string(type_id)},
       {"code", visible.number ? FieldText(record->Value("FNumber")) : kMaskedFieldText},
       {"name", visible.name ? FieldText(record->Value("FName")) : kMaskedFieldText},
       {"full_name", visible.name ? FieldText(record->Value("FFullName")) : kMaskedFieldText}});
  io_.out << redactor_.Apply(line) << '\n';
  return kExitOk;
}

int Commands::Save(const std::string& file) {
  // The file is read and parsed before Start(), so one that is not in its format ends with status
  // 2 before the session is started.
  std::string text = ReadInput(file, Tr("change-set file"));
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
  // `host` is declared before `scope` and so outlives it; the scope must still be in force when
  // saveIDs shows its box.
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
    // The watched outcome comes first if it says the save was not stored. Failing that, the last
    // box shown gives the reason, and a fixed text serves when there was no box either, so the
    // line always carries some reason.
    std::string reason = last && !last->stored ? last->reason
                         : boxes.empty()       ? Tr("saveIDs answered False")
                                               : boxes.back().text;
    io_.err << redactor_.Apply(OneLine(
                   "tolvane: " + Tr("the change set of {records} was not stored: {reason}",
                                    {{"records", CountChangeSet(changes.get()).DescribeRecords()},
                                     {"reason", reason}})))
            << '\n';
    return kExitRaised;
  }
  io_.out << TrN("Stored the change set of {count} record.",
                 "Stored the change set of {count} records.",
                 static_cast<uint64_t>(changes->UBound()),
                 {{"count", std::to_string(changes->UBound())}})
          << '\n';
  return kExitOk;
}

// --- recover ----------------------------------------------------------------

int Commands::Recover(const std::string& file) {
  // Recover does not call Start(), since the damaged store may not bear a normal session; it
  // checks the location and hands the store to RecoverStore directly.
  CheckLocation();
  const SessionTexts language(session_);
  services::StoreRecovery recovery = services::RecoverStore(session_.store, file, session_.user);
  // Gives a table's rows as words for the user. TrN takes the number itself to choose between
  // singular and plural, and the text `c` to fill in {count}.
  auto what_of = [](const std::string& table, uint64_t n) {
    const std::string c = std::to_string(n);
    if (table == "t_ItemClass") {
      return TrN("{count} item class", "{count} item classes", n, {{"count", c}});
    }
    if (table == "t_Item") return TrN("{count} item", "{count} items", n, {{"count", c}});
    if (table == "t_User") return TrN("{count} user", "{count} users", n, {{"count", c}});
    if (table == "t_FieldRight") {
      return TrN("{count} field right", "{count} field rights", n, {{"count", c}});
    }
    if (table == "t_SystemOption") {
      return TrN("{count} option", "{count} options", n, {{"count", c}});
    }
    if (table == "t_BarCode") return TrN("{count} barcode", "{count} barcodes", n, {{"count", c}});
    if (table == "t_BarCodeAudit") {
      return TrN("{count} record of the audit trail", "{count} records of the audit trail", n,
                 {{"count", c}});
    }
    // A table not listed above is still reported, under its raw name: 3 rows of t_Other read "3
    // t_Other".
    return c + " " + table;
  };
  // Set by a damaged table, by rows left out, or by barcodes known only from the audit trail. It
  // chooses the closing sentence but not the exit status, which is 0 either way.
  bool lost = false;
  io_.out << redactor_.Apply(Tr("Copied what {store} still holds into {file}:",
                                {{"store", session_.store}, {"file", file}}))
          << '\n';
  for (const services::StoreRecovery::Table& table : recovery.tables) {
    std::string line = "  " + what_of(table.name, static_cast<uint64_t>(table.copied));
    // For t_Item with 12 rows copied and 2 refused, the line reads "  12 items, 2 left out (they
    // refer to what was lost)". The note on damage can follow on the same line.
    if (table.refused > 0) {
      line += Tr(", {count} left out (they refer to what was lost)",
                 {{"count", std::to_string(table.refused)}});
    }
    if (table.damaged) line += Tr("; some could not be read and are lost");
    lost = lost || table.damaged || table.refused > 0;
    io_.out << redactor_.Apply(line) << '\n';
  }
  // Counted apart from the tables, since the audit trail can name a barcode that is missing from
  // the copy. Without setting `lost` here, the last line could claim that nothing was lost.
  if (recovery.lost_barcodes > 0) {
    const auto n = static_cast<uint64_t>(recovery.lost_barcodes);
    io_.out << "  "
            << TrN("{count} barcode that the audit trail held stored is not in the copy; the "
                   "copy's trail records it as lost in recovery",
                   "{count} barcodes that the audit trail held stored are not in the copy; the "
                   "copy's trail records them as lost in recovery",
                   n, {{"count", std::to_string(n)}})
            << '\n';
    lost = true;
  }
  io_.out << (lost ? Tr("Check what the copy holds, then use it in place of the damaged file.")
                   : Tr("Nothing was lost. Use the copy in place of the damaged file."))
          << '\n';
  return kExitOk;
}

}  // namespace tolvane::app
