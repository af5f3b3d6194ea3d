#include "app/commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/change_set_json.h"
#include "app/cli.h"
#include "app/csv.h"
#include "app/demo_seed.h"
#include "app/display_host.h"
#include "app/event_printer.h"
#include "app/input_error.h"
#include "app/progress.h"
#include "app/script_parser.h"
#include "component/cls_client_bar_code.h"
#include "platform/control.h"
#include "platform/form.h"
#include "platform/grid.h"
#include "platform/headless_host.h"
#include "platform/list_view.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "platform/ui_host.h"
#include "search_dialog/frm_find.h"
#include "services/session.h"
#include "services/store_access.h"
#include "suite/call_context.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {
namespace {

// What the session's user may see of the items of one item class.
struct Visibility {
  bool number = true;
  bool name = true;
};

bool ViewAllowed(const RecordDict& rights, const char* key) {
  if (!rights.Exists(key)) return true;
  return (rights.Value(key).ToLong() & kFieldViewRight) != 0;
}

// The user's field rights on an item class, read the way the search dialog
// reads them. Rights that cannot be read hide both fields.
Visibility ReadVisibility(int32_t type_id) {
  Visibility visibility;
  if (IsRightsFreeItemClass(type_id)) return visibility;
  try {
    std::shared_ptr<IItemClass> item_class;
    {
      auto gl_data = CreateObject<IGLData>(kProgIdGLData);
      int32_t id = type_id;
      item_class = gl_data->GetItemClass(id);
    }
    if (!item_class) return visibility;
    item_class->Refresh();
    std::shared_ptr<IItemClassProperties> properties = item_class->Properties();
    std::shared_ptr<IPropertyDictionary> dictionary =
        properties ? properties->Dictionary() : nullptr;
    if (!dictionary) return Visibility{false, false};
    auto rights = dictionary->GetValue("FieldRight", Variant::Nothing()).As<RecordDict>();
    if (rights) {
      visibility.number = ViewAllowed(*rights, "FNumberAccess");
      visibility.name = ViewAllowed(*rights, "FNameAccess");
    }
  } catch (const Error&) {
    return Visibility{false, false};
  }
  return visibility;
}

constexpr const char* kMask = "*****";

// `text` on one line: every line break becomes a space.
std::string OneLine(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Text(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return "";
  return value.ToText();
}

// A text as a single-quoted literal of the filter language.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// `filter` without a leading "where".
std::string_view WithoutWhere(std::string_view filter) {
  std::string_view rest = TrimSpaces(filter);
  if (rest.size() >= 5 && ToLowerAscii(rest.substr(0, 5)) == "where" &&
      (rest.size() == 5 || rest[5] == ' ' || rest[5] == '(' || rest[5] == '\t')) {
    return TrimSpaces(rest.substr(5));
  }
  return rest;
}

constexpr const char* kCsvHeader[] = {"item", "barcode", "remark"};

bool IsCsvHeader(const CsvRecord& record) {
  if (record.fields.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (ToLowerAscii(TrimSpaces(record.fields[i])) != kCsvHeader[i]) return false;
  }
  return true;
}

// The grid that the headless host sends grid actions to: the focused one,
// else the window's first.
Grid* ScriptGrid(Form& form) {
  if (auto* grid = dynamic_cast<Grid*>(form.ActiveControl())) return grid;
  for (Control* control : form.Controls()) {
    if (auto* grid = dynamic_cast<Grid*>(control)) return grid;
  }
  return nullptr;
}

// Refuses, before it runs, an action that points outside its control: a
// cell the grid does not have, an entry a drop-down list does not have, a
// column a list view does not have. No user can click there, so it is a
// fault of the script and not an error of the window. A control that is
// missing is left to the host, which names it.
void CheckScriptTarget(Form& form, const ScriptAction& action) {
  auto cell = [&form](int32_t row, int32_t col) {
    Grid* grid = ScriptGrid(form);
    if (!grid) return;
    const int32_t rows = grid->Rows().Count();
    const int32_t cols = grid->Columns().Count();
    if (row <= rows && col <= cols) return;
    throw ScriptError("there is no cell at row " + std::to_string(row) + ", column " +
                      std::to_string(col) + ": the grid of " + form.Name() + " has " +
                      std::to_string(rows) + " rows and " + std::to_string(cols) + " columns");
  };
  if (const auto* click = std::get_if<script::ClickCell>(&action)) {
    cell(click->row, click->col);
  } else if (const auto* double_click = std::get_if<script::DoubleClickCell>(&action)) {
    cell(double_click->row, double_click->col);
  } else if (const auto* header = std::get_if<script::Header>(&action)) {
    Grid* grid = ScriptGrid(form);
    if (!grid || header->col <= grid->Columns().Count()) return;
    throw ScriptError("there is no column " + std::to_string(header->col) + ": the grid of " +
                      form.Name() + " has " + std::to_string(grid->Columns().Count()) +
                      " columns");
  } else if (const auto* choose = std::get_if<script::Choose>(&action)) {
    auto* box = dynamic_cast<ComboBox*>(form.FindControl(choose->control));
    if (!box || choose->index < box->ListCount()) return;
    throw ScriptError("the combo box " + choose->control + " has no entry " +
                      std::to_string(choose->index) + ": its entries are 0 to " +
                      std::to_string(box->ListCount() - 1));
  } else if (const auto* column = std::get_if<script::ColumnClick>(&action)) {
    auto* list = dynamic_cast<ListView*>(form.FindControl(column->control));
    if (!list || column->column <= list->ColumnCount()) return;
    throw ScriptError("the list view " + column->control + " has no column " +
                      std::to_string(column->column) + ": it has " +
                      std::to_string(list->ColumnCount()) + " columns");
  }
}

}  // namespace

Commands::Commands(Streams streams, GlobalOptions options, int& argc, char** argv)
    : io_(streams), options_(std::move(options)), argc_(argc), argv_(argv) {
  session_ = MakeSession(options_, redactor_);
}

void Commands::ReportError(const Error& error) {
  io_.err << redactor_.Apply(OneLine("tolvane: error " + std::to_string(error.Number()) +
                                     ", source " +
                                     (error.Source().empty() ? "(none)" : error.Source()) + ": " +
                                     error.Description()))
          << '\n';
}

void Commands::Start() {
  if (StoreFileMissing(session_.store)) {
    throw Refused("there is no store at " + services::RedactStoreLocation(session_.store) +
                  "; create one with `tolvane init` (or `tolvane init --demo` for a demo store)");
  }
  StartSession(session_);
}

std::string Commands::ReadInput(const std::string& file, const char* what) {
  auto read_all = [](std::istream& in) {
    std::string text;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return text;
  };
  if (file == "-") return read_all(io_.in);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError(std::string("cannot read the ") + what + " " + file);
  std::string text = read_all(in);
  if (in.bad()) throw UsageError(std::string("cannot read the ") + what + " " + file);
  return text;
}

void Commands::WriteOutput(const std::string& file, const std::string& text) {
  if (file == "-") {
    io_.out << text;
    io_.out.flush();
    return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw UsageError("cannot write " + file);
}

// --- init -----------------------------------------------------------------

int Commands::Init(bool demo) {
  const std::string& location = session_.store;
  if (!services::IsPostgresLocation(location)) {
    std::filesystem::path folder = std::filesystem::path(location).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) throw Refused("cannot create the folder " + folder.string() + ": " + ec.message());
  }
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

// --- the windows ------------------------------------------------------------

// Runs one call of the component while its windows are shown: by the
// headless host from a script, printing what they show, or by the display
// front end when no script is given.
class Commands::WindowRun {
 public:
  using Call = std::function<void(clsClientBarCode&, EventPrinter*)>;

  WindowRun(Commands& commands, std::string command) : c_(commands), command_(std::move(command)) {}

  // Reads the script before anything runs; a malformed one is a usage error.
  void LoadScript(const std::string& file) {
    if (file.empty()) return;
    script_file_ = file;
    std::string text = c_.ReadInput(file, "script");
    try {
      script_ = ParseScript(text);
    } catch (const InputError& error) {
      throw UsageError(DescribeInputError(file == "-" ? "<stdin>" : file, error));
    }
  }

  int Run(const Call& call) { return script_ ? RunScript(call) : RunOnDisplay(call); }

 private:
  int RunOnDisplay(const Call& call) {
    DisplayHostFactory factory = RegisteredDisplayHostFactory();
    if (!factory) {
      throw UsageError("this program was built without a display front end, so it cannot show "
                       "the window; drive the window from a script with --script FILE (- for "
                       "standard input), see `tolvane " + command_ + " --help`");
    }
    std::string why_not;
    std::unique_ptr<UiHost> host = factory(c_.argc_, c_.argv_, why_not);
    if (!host) {
      throw UsageError("cannot show the window here (" + why_not +
                       "); drive it from a script with --script FILE");
    }
    ScopedUiHost scope(*host);
    c_.Start();
    try {
      auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
      call(*component, nullptr);
    } catch (const Error& error) {
      c_.ReportError(error);
      return kExitRaised;
    }
    return kExitOk;
  }

  int RunScript(const Call& call) {
    HeadlessHost host;
    EventPrinter printer(c_.io_.out, c_.redactor_);
    host.on_event = [&printer](const HostEvent& event, Form* window) {
      printer.OnHostEvent(event, window);
    };
    // Each action is preceded by a marker that remembers its line, for the
    // messages about actions that cannot run, and refuses an action aimed
    // outside its control. Answers get none: an answer must stand right
    // after the action whose box it answers.
    int current_line = 0;
    for (ScriptLine& line : *script_) {
      if (!std::holds_alternative<script::Answer>(line.action)) {
        host.Add(script::Call{[&current_line, n = line.line, action = line.action](Form& form) {
          current_line = n;
          CheckScriptTarget(form, action);
        }});
      }
      host.Add(std::move(line.action));
    }
    ScopedUiHost scope(host);
    c_.Start();
    try {
      auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
      call(*component, &printer);
    } catch (const Error& error) {
      printer.PrintError(error);
      c_.ReportError(error);
      return kExitRaised;
    } catch (const ScriptError& error) {
      c_.io_.err << c_.redactor_.Apply(OneLine("tolvane: " + ScriptName() + ":" +
                                               std::to_string(current_line) + ": " + error.what()))
                 << '\n';
      return kExitUsage;
    }
    if (!host.ScriptEmpty()) {
      c_.io_.err << "tolvane: note: the window closed after line " << current_line << " of "
                 << ScriptName() << "; the actions after it were not run\n";
    }
    return kExitOk;
  }

  std::string ScriptName() const { return script_file_ == "-" ? "<stdin>" : script_file_; }

  Commands& c_;
  std::string command_;
  std::string script_file_;
  std::optional<std::vector<ScriptLine>> script_;
};

int Commands::Edit(const EditOptions& o) {
  const bool direct = o.mode == kModeDirect;
  if (direct && (!o.in_file.empty() || !o.out_file.empty())) {
    throw UsageError("--in and --out belong to the vector modes (--mode other than 1); the "
                     "direct mode reads and writes the store itself");
  }
  if (!direct && o.in_file.empty()) {
    throw UsageError("the vector mode (--mode " + std::to_string(o.mode) +
                     ") shows the host's vector: give it with --in FILE (a change-set file; [] "
                     "for none)");
  }
  if (o.in_file == "-" && o.script_file == "-") {
    throw UsageError("--in and --script cannot both read standard input");
  }
  if (!o.out_file.empty() && o.out_file != "-") {
    std::filesystem::path folder = std::filesystem::path(o.out_file).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      throw UsageError("cannot write " + o.out_file + ": there is no folder " + folder.string());
    }
    if (std::filesystem::is_directory(o.out_file, ec)) {
      throw UsageError("cannot write " + o.out_file + ": it is a folder");
    }
    // Found out now, not after the clerk confirmed the window: a change set
    // that cannot be written would be lost.
    const bool existed = std::filesystem::exists(o.out_file, ec);
    if (!std::ofstream(o.out_file, std::ios::binary | std::ios::app)) {
      throw UsageError("cannot write " + o.out_file + ": permission denied or read-only");
    }
    if (!existed) std::filesystem::remove(o.out_file, ec);
  }
  std::shared_ptr<RecordVector> vecBarCode;
  if (!o.in_file.empty()) {
    std::string text = ReadInput(o.in_file, "change-set file");
    try {
      vecBarCode = ParseChangeSet(text);
    } catch (const InputError& error) {
      throw UsageError(DescribeInputError(o.in_file == "-" ? "<stdin>" : o.in_file, error));
    }
  }
  WindowRun run(*this, "edit");
  run.LoadScript(o.script_file);
  return run.Run([&](clsClientBarCode& component, EventPrinter* printer) {
    std::shared_ptr<RecordVector> passed = vecBarCode;
    component.DisplayIDs(o.type_id, o.item_id, o.mode, vecBarCode);
    // With mode 0 a confirmed window replaces the host's vector by its
    // change set; the --out file holds that change set, or none.
    const bool handed_back = o.mode == kModeVectorReturn && vecBarCode && vecBarCode != passed;
    if (handed_back && printer) printer->PrintResult(*vecBarCode);
    if (!o.out_file.empty()) {
      WriteOutput(o.out_file, handed_back ? WriteChangeSet(*vecBarCode) : "[]\n");
    }
  });
}

int Commands::Browse(const BrowseOptions& o) {
  WindowRun run(*this, "browse");
  run.LoadScript(o.script_file);
  return run.Run([&](clsClientBarCode& component, EventPrinter*) {
    component.DisplayAllID(o.filter);
  });
}

// --- delete, lookup, save ---------------------------------------------------

int Commands::Delete(int32_t type_id, int32_t item_id) {
  Start();
  try {
    auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
    component->DeleteIDs(type_id, item_id);
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  io_.out << "Deleted every barcode of item " << item_id << " of item class " << type_id
          << ".\n";
  return kExitOk;
}

int Commands::Lookup(int32_t type_id, const std::string& barcode) {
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
    return kExitOk;
  }
  Visibility visible = ReadVisibility(type_id);
  std::string line = "The barcode " + barcode + " belongs to item " + Text(record->Value("FItemID")) +
                     " of item class " + std::to_string(type_id) + ": code " +
                     (visible.number ? Text(record->Value("FNumber")) : kMask) + ", name " +
                     (visible.name ? Text(record->Value("FName")) : kMask) + ", full name " +
                     (visible.name ? Text(record->Value("FFullName")) : kMask) + ".";
  io_.out << redactor_.Apply(line) << '\n';
  return kExitOk;
}

int Commands::Save(const std::string& file) {
  std::string text = ReadInput(file, "change-set file");
  std::shared_ptr<RecordVector> changes;
  try {
    changes = ParseChangeSet(text);
  } catch (const InputError& error) {
    throw UsageError(DescribeInputError(file == "-" ? "<stdin>" : file, error));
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
    std::vector<MessageBoxRecord> boxes = host.MessageBoxes();
    io_.err << redactor_.Apply(OneLine("tolvane: the change set was not stored: " +
                                       (boxes.empty() ? std::string("saveIDs answered False")
                                                      : boxes.back().text)))
            << '\n';
    return kExitRaised;
  }
  io_.out << "Stored the change set of " << changes->UBound() << " record"
          << (changes->UBound() == 1 ? "" : "s") << ".\n";
  return kExitOk;
}

// --- import and export ------------------------------------------------------

int Commands::Import(const ImportOptions& o) {
  std::string text = ReadInput(o.file, "CSV file");
  std::vector<CsvRecord> records;
  try {
    records = ParseCsv(text);
  } catch (const InputError& error) {
    throw UsageError(DescribeInputError(o.file == "-" ? "<stdin>" : o.file, error));
  }
  if (!records.empty() && IsCsvHeader(records.front())) records.erase(records.begin());
  const std::string file_name = o.file == "-" ? "<stdin>" : o.file;
  if (records.empty()) {
    io_.out << "The file holds no barcodes; nothing was imported.\n";
    return kExitOk;
  }
  Start();

  struct Item {
    int32_t id = 0;
    bool deleted = false;
    bool checked = false;
  };
  struct Line {
    int line = 0;
    int32_t item_id = 0;
    std::string barcode;
    std::string remark;
  };
  struct Refusal {
    int line = 0;
    std::string reason;
  };
  std::unordered_map<std::string, Item> items;  // by code
  std::vector<Line> accepted;
  std::vector<Refusal> refused;
  bool repeats = false;
  const std::string type_text = std::to_string(o.type_id);

  try {
    {
      auto gl_data = CreateObject<IGLData>(kProgIdGLData);
      int32_t id = o.type_id;
      if (!gl_data->GetItemClass(id)) {
        throw Refused("there is no item class " + type_text + "; nothing was imported");
      }
    }
    {
      // Only the item class id, a number, goes into the query.
      auto item_info = CreateObject<IItemInfo>(kProgIdItemInfo);
      std::shared_ptr<Recordset> rows = item_info->GetAnyRecordset(
          GetPropsString(),
          "select FItemID, FNumber, FDeleted, FChkUserID from t_Item where FItemClassID =" +
              type_text);
      for (; rows && !rows->Eof(); rows->MoveNext()) {
        Item item;
        item.id = rows->Field("FItemID").ToLong();
        Variant deleted = rows->Field("FDeleted");
        Variant checker = rows->Field("FChkUserID");
        item.deleted = !deleted.IsNull() && deleted.ToBool();
        item.checked = !checker.IsNull() && checker.ToBool();
        items[Text(rows->Field("FNumber"))] = item;
      }
    }
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    repeats = info->getisrepeated(GetPropsString()).ToBool();

    Progress progress(io_.err, io_.err_is_terminal, "checking " + file_name, records.size());
    std::unordered_map<std::string, int> first_line;  // barcode -> line
    for (std::size_t i = 0; i < records.size(); ++i) {
      const CsvRecord& record = records[i];
      progress.Update(i);
      auto refuse = [&](std::string reason) { refused.push_back({record.line, std::move(reason)}); };
      if (record.fields.size() < 2 || record.fields.size() > 3) {
        refuse("expected item code, barcode and remark, found " +
               std::to_string(record.fields.size()) + " field" +
               (record.fields.size() == 1 ? "" : "s"));
        continue;
      }
      std::string code(TrimSpaces(record.fields[0]));
      auto item = items.find(code);
      if (item == items.end()) {
        refuse("item class " + type_text + " has no item with the code '" + code + "'");
        continue;
      }
      if (item->second.deleted || item->second.checked) {
        refuse("the item " + code + " is " + (item->second.deleted ? "deleted" : "checked") +
               "; its barcodes cannot be changed");
        continue;
      }
      std::string barcode(TrimSpaces(record.fields[1]));
      std::string remark = record.fields.size() > 2 ? record.fields[2] : "";
      if (barcode.empty()) {
        refuse("the barcode is empty");
        continue;
      }
      if (Utf8Length(barcode) > 128) {
        refuse("the barcode is longer than 128 characters");
        continue;
      }
      if (Utf8Length(remark) > 100) {
        refuse("the remark is longer than 100 characters");
        continue;
      }
      if (!repeats) {
        auto [earlier, fresh] = first_line.emplace(barcode, record.line);
        if (!fresh) {
          refuse("the barcode " + barcode + " is on line " + std::to_string(earlier->second) +
                 " already");
          continue;
        }
      }
      accepted.push_back({record.line, item->second.id, barcode, remark});
    }
    progress.Finish();

    if (!repeats && !accepted.empty()) {
      // Barcodes stored already in the item class, asked in batches with the
      // same kind of filter the window's check sends.
      std::unordered_map<std::string, std::string> owners;
      constexpr std::size_t kBatchBytes = 32 * 1024;
      Progress lookups(io_.err, io_.err_is_terminal, "looking up " + file_name, accepted.size());
      std::size_t next = 0;
      while (next < accepted.size()) {
        std::string filter = "where FTypeID=" + type_text + " and FBarCode in (";
        std::size_t count = 0;
        while (next < accepted.size() && count < 500 && filter.size() < kBatchBytes) {
          if (count++ > 0) filter += ',';
          filter += Quoted(accepted[next++].barcode);
        }
        filter += ")";
        lookups.Update(next);
        std::shared_ptr<Recordset> rows = info->SeachBarCode(GetPropsString(), filter);
        for (; rows && !rows->Eof(); rows->MoveNext()) {
          owners.emplace(Text(rows->Field("FBarCode")),
                         Text(rows->Field("FNumber")) + " " + Text(rows->Field("FName")));
        }
      }
      lookups.Finish();
      std::vector<Line> still;
      for (Line& line : accepted) {
        auto owner = owners.find(line.barcode);
        if (owner == owners.end()) {
          still.push_back(std::move(line));
        } else {
          refused.push_back({line.line, "the barcode " + line.barcode +
                                            " is stored already, for the item " + owner->second});
        }
      }
      accepted = std::move(still);
    }
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }

  if (!refused.empty()) {
    std::sort(refused.begin(), refused.end(),
              [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
    for (const Refusal& refusal : refused) {
      io_.err << redactor_.Apply(file_name + ":" + std::to_string(refusal.line) + ": " +
                                 refusal.reason)
              << '\n';
    }
    throw Refused(std::to_string(refused.size()) + " of " + std::to_string(records.size()) +
                  " line" + (records.size() == 1 ? "" : "s") + " refused; nothing was imported");
  }

  // The same change set the window builds: new records, numbered by line.
  auto changes = RecordVector::New();
  for (const Line& line : accepted) {
    auto record = RecordDict::New();
    record->SetValue("Mode", "0");
    record->SetValue("NO", std::to_string(line.line));
    record->SetValue("FTypeID", o.type_id);
    record->SetValue("FItemID", line.item_id);
    record->SetValue("FBarCode", line.barcode);
    record->SetValue("FRemark", line.remark);
    record->SetValue("FID", "");
    changes->Add(Variant(record));
  }
  const bool show_storing = io_.err_is_terminal && accepted.size() >= Progress::kMinSteps;
  if (show_storing) io_.err << "storing " << accepted.size() << " barcodes..." << std::flush;
  auto clear_line = [&] {
    if (show_storing) io_.err << "\r\033[K" << std::flush;
  };
  Variant answer;
  try {
    auto update = CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate);
    answer = update->saveIDs(GetPropsString(), changes);
  } catch (const Error& error) {
    clear_line();
    ReportError(error);
    return kExitRaised;
  }
  clear_line();
  if (!answer.ToBool()) throw Refused("the update service did not store the barcodes");
  io_.out << redactor_.Apply("Imported " + std::to_string(accepted.size()) + " barcode" +
                             (accepted.size() == 1 ? "" : "s") + " into item class " + type_text +
                             " from " + file_name + ".")
          << '\n';
  return kExitOk;
}

int Commands::Export(const ExportOptions& o) {
  std::string filter(WithoutWhere(o.filter));
  if (o.has_type) {
    filter = "FTypeID=" + std::to_string(o.type_id) +
             (filter.empty() ? std::string() : " and (" + filter + ")");
  }
  Start();
  std::string out;
  try {
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    // The item codes come with the search, the remarks with the list.
    std::unordered_map<std::string, std::string> codes;  // FID -> item code
    {
      std::string search_filter = filter;
      std::shared_ptr<Recordset> rows = info->SeachBarCode(GetPropsString(), search_filter);
      for (; rows && !rows->Eof(); rows->MoveNext()) {
        codes[Text(rows->Field("FID"))] = Text(rows->Field("FNumber"));
      }
    }
    std::string list_filter = filter;
    std::string order = "0FItemID";
    std::shared_ptr<Recordset> rows = info->GetAllIDSet(GetPropsString(), list_filter, order);
    std::map<int32_t, Visibility> visibility;
    out = FormatCsvRecord({kCsvHeader[0], kCsvHeader[1], kCsvHeader[2]});
    for (; rows && !rows->Eof(); rows->MoveNext()) {
      int32_t type_id = rows->Field("FTypeID").ToLong();
      auto known = visibility.find(type_id);
      if (known == visibility.end()) known = visibility.emplace(type_id, ReadVisibility(type_id)).first;
      if (!known->second.number) {
        throw Refused("the user " + session_.user + " may not see the item codes of item class " +
                      std::to_string(type_id) + "; nothing was exported");
      }
      auto code = codes.find(Text(rows->Field("FID")));
      if (code == codes.end()) {
        throw Refused("the barcodes changed while they were being exported; nothing was "
                      "exported, run the export again");
      }
      out += FormatCsvRecord(
          {code->second, Text(rows->Field("FBarCode")), Text(rows->Field("FRemark"))});
    }
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  io_.out << out;
  io_.out.flush();
  return kExitOk;
}

}  // namespace tolvane::app
