// Commands::Import and Commands::Export: barcodes in and out as CSV.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/cli.h"
#include "app/commands.h"
#include "app/csv.h"
#include "app/field_visibility.h"
#include "app/import_rules.h"
#include "app/input_error.h"
#include "app/output_text.h"
#include "app/program_text.h"
#include "app/progress.h"
#include "app/save_watch.h"
#include "app/user_filter.h"
#include "services/barcode_store.h"
#include "services/bulk_update.h"
#include "services/session.h"
#include "services/sqlite_store.h"
#include "services/store_access.h"
#include "services/store_errors.h"
#include "platform/object_registry.h"
#include "platform/record_vector.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "suite/barcode_record.h"
#include "suite/field_rights.h"
#include "suite/filter_limits.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {
namespace {

// Lines of barcodes checked and handed to the store at a time: the import
// holds one such chunk, whatever the size of the file.
constexpr std::size_t kChunkRecords = 4096;

[[noreturn]] void RefuseRead(const std::string& file, int error) {
  throw UsageError(Tr("cannot read the {what} {file}: {reason}",
                      {{"what", Tr("CSV file")},
                       {"file", InputName(file)},
                       {"reason", std::strerror(error)}}));
}

// The CSV file (or standard input, "-") read block by block.
class CsvInput {
 public:
  CsvInput(const std::string& file, std::istream& in) : file_(file), in_(in) {
    if (file_ == "-") return;
    fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) RefuseRead(file_, errno);
  }
  ~CsvInput() {
    if (fd_ >= 0) ::close(fd_);
  }
  CsvInput(const CsvInput&) = delete;
  CsvInput& operator=(const CsvInput&) = delete;

  std::size_t Read(char* buffer, std::size_t size) {
    if (fd_ < 0) {
      in_.read(buffer, static_cast<std::streamsize>(size));
      if (in_.bad()) RefuseRead(file_, errno);
      return static_cast<std::size_t>(in_.gcount());
    }
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) RefuseRead(file_, errno);
    }
  }

  // The lines of a file that can be read twice (for the progress bar),
  // read through once and rewound; 0 for standard input and pipes.
  std::size_t CountLines() {
    if (fd_ < 0 || ::lseek(fd_, 0, SEEK_CUR) != 0) return 0;
    std::size_t lines = 0;
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        RefuseRead(file_, errno);
      }
      lines += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
    }
    if (::lseek(fd_, 0, SEEK_SET) != 0) RefuseRead(file_, errno);
    return lines + 1;
  }

 private:
  std::string file_;
  std::istream& in_;
  int fd_ = -1;
};

// Which line of the file each row of the bulk write came from, as runs of
// rows on consecutive lines: a run starts only after a refused, empty or
// many-line record, so this stays small while the import is good.
class RowLines {
 public:
  void Add(int line) {
    if (runs_.empty() || runs_.back().line + (rows_ - runs_.back().row) != line) {
      runs_.push_back({rows_, line});
    }
    ++rows_;
  }
  int LineOf(int64_t row) const {
    auto run = std::upper_bound(runs_.begin(), runs_.end(), row,
                                [](int64_t r, const Run& each) { return r < each.row; });
    --run;
    return run->line + static_cast<int>(row - run->row);
  }

 private:
  struct Run {
    int64_t row = 0;
    int line = 0;
  };
  std::vector<Run> runs_;
  int64_t rows_ = 0;
};

// A barcode row without its item class, id or barcode, which no write
// stores, was read from a cell of the store file that is damaged: the
// file's check names the damage as a damaged read does.
[[noreturn]] void RefuseDamagedRow(const services::Session& session) {
  const std::shared_ptr<services::BarcodeStore> store = services::StoreForSession(session);
  if (auto* file = dynamic_cast<services::SqliteBarcodeStore*>(store.get())) {
    file->CheckIntegrity();
  }
  Raise(services::kErrStoreDamaged, "",
        Tr("The store {store} holds a barcode without its item class, id or barcode, which no "
           "write stores: it is damaged; nothing was exported.",
           {{"store", session.store}}));
}

// Refuses an import (`importing`) or an export that would name the item
// codes of item class `type_id`, which `user` (empty: the store's login)
// may not see (`visible`), or whose rights cannot be read.
[[noreturn]] void RefuseHiddenCodes(const std::string& user, int32_t type_id,
                                    const FieldVisibility& visible, bool importing) {
  const std::string type = std::to_string(type_id);
  if (visible.error) {
    const std::string reason(WithoutFinalStop(visible.error->Description()));
    throw Refused(importing ? Tr("the field rights on item class {type} cannot be read: "
                                 "{reason}; nothing was imported",
                                 {{"type", type}, {"reason", reason}})
                            : Tr("the field rights on item class {type} cannot be read: "
                                 "{reason}; nothing was exported",
                                 {{"type", type}, {"reason", reason}}));
  }
  if (importing) {
    throw Refused(user.empty()
                      ? Tr("the store's login may not see the item codes of item class {type}; "
                           "nothing was imported",
                           {{"type", type}})
                      : Tr("the user {user} may not see the item codes of item class {type}; "
                           "nothing was imported",
                           {{"user", user}, {"type", type}}));
  }
  throw Refused(user.empty()
                    ? Tr("the store's login may not see the item codes of item class {type}; "
                         "nothing was exported",
                         {{"type", type}})
                    : Tr("the user {user} may not see the item codes of item class {type}; "
                         "nothing was exported",
                         {{"user", user}, {"type", type}}));
}

}  // namespace

int Commands::Import(const ImportOptions& o) {
  const std::string file_name = InputName(o.file);
  CsvInput input(o.file, io_.in);
  const std::size_t total_lines = input.CountLines();
  CsvReader reader([&input](char* buffer, std::size_t size) { return input.Read(buffer, size); });
  auto next = [&](CsvRecord& record) {
    try {
      return reader.Next(record);
    } catch (const InputError& error) {
      throw UsageError(DescribeInputError(file_name, error));
    }
  };
  CsvRecord record;
  bool more = next(record);
  const CsvHeader header = more ? RecognizeCsvHeader(record) : CsvHeader::kNone;
  if (header == CsvHeader::kNone && more && NamesOnlyColumns(record)) {
    throw UsageError(Tr("{file}:{line}: a header line names the columns in this order: "
                        "type,item,barcode,remark or item,barcode,remark (the remark may be left "
                        "out)",
                        {{"file", file_name}, {"line", std::to_string(record.line)}}));
  }
  if (header != CsvHeader::kNone) more = next(record);
  const bool typed = header == CsvHeader::kTypeItem;
  if (typed && o.has_type) {
    throw UsageError(Tr("{file} names the item class of every line (its header has a {column} "
                        "column); leave out --type",
                        {{"file", file_name}, {"column", kTypeColumn}}));
  }
  if (!typed && !o.has_type) {
    throw UsageError(
        Tr("give the item class of the items with --type TYPE ({file} has no {column} column)",
           {{"file", file_name}, {"column", kTypeColumn}}));
  }
  if (!more) {
    io_.out << Tr("The file holds no barcodes; nothing was imported.") << '\n';
    return kExitOk;
  }
  Start();

  // The lines are checked and handed to one bulk write chunk by chunk; the
  // store answers which barcodes are held already (by an earlier line or a
  // stored row) under its write lock, and nothing is committed unless every
  // line passed.
  std::vector<ImportRefusal> refused;
  std::vector<ImportRefusal> warnings;  // of lines stored all the same
  std::set<int32_t> classes;
  std::size_t lines_read = 0;
  int64_t accepted = 0;
  const std::string props = GetPropsString();
  // Lines refused because a stored row holds the barcode: worded once the
  // write has ended, with the holder as the user may see it (reading the
  // rights meanwhile would end a server store's write).
  struct HeldRefusal {
    int line = 0;
    std::string barcode;
    std::string held;  // the form the stored row holds
    int32_t type_id = 0;
    std::string number;
    std::string name;
  };
  std::vector<HeldRefusal> held_refusals;
  try {
    // A line names its item by code: a user who may not see the item codes
    // of a class imports nothing into it (a refusal of a line would tell
    // which codes the class has). The rights are read before the write
    // begins, which reading them would end on a server store.
    std::map<int32_t, FieldVisibility> codes_hidden;
    {
      std::vector<int64_t> checked;
      if (typed) {
        checked = AllItemClasses();
      } else {
        checked.push_back(o.type_id);
      }
      for (int64_t id : checked) {
        const auto type_id = static_cast<int32_t>(id);
        FieldVisibility visible = ReadFieldVisibility(type_id);
        if (!visible.number) codes_hidden.emplace(type_id, std::move(visible));
      }
    }
    if (auto hidden = codes_hidden.find(o.type_id); !typed && hidden != codes_hidden.end()) {
      RefuseHiddenCodes(RightsUserName(session_), o.type_id, hidden->second, true);
    }
    std::optional<services::BulkBarcodeUpdate> write(std::in_place, props);
    services::BulkBarcodeUpdate& bulk = *write;
    const services::StoreOptions options = bulk.Options();
    std::map<int32_t, bool> class_exists;
    auto exists = [&](int32_t type_id) {
      auto known = class_exists.find(type_id);
      if (known == class_exists.end()) {
        known = class_exists.emplace(type_id, bulk.ItemClassExists(type_id)).first;
      }
      return known->second;
    };
    if (!typed && !exists(o.type_id)) {
      throw Refused(Tr("there is no item class {type}; nothing was imported",
                       {{"type", std::to_string(o.type_id)}}));
    }

    Progress progress(io_.err, io_.err_is_terminal, Tr("checking {file}", {{"file", file_name}}),
                      total_lines);
    RowLines row_lines;
    const std::unordered_map<std::string, int> no_earlier;  // the store answers repeats
    std::vector<CsvRecord> chunk;
    struct Pending {
      int32_t type_id = 0;
      CsvRecord rest;  // item code, barcode, remark
    };
    std::vector<Pending> pending;
    std::vector<services::BulkBarcodeRow> rows;
    std::vector<int> lines;  // of rows
    std::vector<std::string> row_warnings;  // of rows: why stored with a warning
    while (more) {
      chunk.clear();
      while (more && chunk.size() < kChunkRecords) {
        chunk.push_back(std::move(record));
        more = next(record);
      }
      lines_read += chunk.size();
      progress.Update(static_cast<std::size_t>(chunk.back().line));

      // The item class of each line.
      pending.clear();
      for (CsvRecord& line : chunk) {
        Pending entry;
        entry.type_id = o.type_id;
        if (typed) {
          std::variant<TypedLine, ImportRefusal> split = SplitTypeColumn(line);
          if (auto* refusal = std::get_if<ImportRefusal>(&split)) {
            refused.push_back(std::move(*refusal));
            continue;
          }
          entry.type_id = std::get<TypedLine>(split).type_id;
          entry.rest = std::move(std::get<TypedLine>(split).rest);
        } else {
          entry.rest = std::move(line);
        }
        if (!exists(entry.type_id)) {
          refused.push_back({entry.rest.line, Tr("there is no item class {type}",
                                                 {{"type", std::to_string(entry.type_id)}})});
          continue;
        }
        if (auto hidden = codes_hidden.find(entry.type_id); hidden != codes_hidden.end()) {
          RefuseHiddenCodes(RightsUserName(session_), entry.type_id, hidden->second, true);
        }
        pending.push_back(std::move(entry));
      }

      // The items the chunk names, by class.
      std::map<int32_t, ImportFacts> facts;
      {
        std::map<int32_t, std::set<std::string>> codes;
        for (const Pending& entry : pending) {
          if (!entry.rest.fields.empty()) {
            codes[entry.type_id].insert(std::string(TrimSpaces(entry.rest.fields[0])));
          }
        }
        for (auto& [type_id, numbers] : codes) {
          ImportFacts& class_facts = facts[type_id];
          class_facts.type_id = type_id;
          class_facts.repeats_allowed = options.repeats_allowed;
          class_facts.check_digits_required = options.check_digits_required;
          class_facts.gtin_equivalence = options.gtin_equivalence;
          for (const services::ItemRecord& item :
               bulk.FindItems(type_id, std::vector<std::string>(numbers.begin(), numbers.end()))) {
            // Where several items share a code, the last one counts.
            class_facts.items[item.number] =
                ImportItem{item.item_id, item.deleted, item.checker_id != 0};
          }
        }
      }

      rows.clear();
      lines.clear();
      row_warnings.clear();
      for (const Pending& entry : pending) {
        ImportFacts& class_facts = facts[entry.type_id];
        class_facts.type_id = entry.type_id;
        class_facts.repeats_allowed = options.repeats_allowed;
        class_facts.check_digits_required = options.check_digits_required;
        class_facts.gtin_equivalence = options.gtin_equivalence;
        ImportVerdict verdict = CheckImportLine(entry.rest, class_facts, no_earlier);
        if (auto* refusal = std::get_if<ImportRefusal>(&verdict)) {
          refused.push_back(std::move(*refusal));
          continue;
        }
        ImportLine& line = std::get<ImportLine>(verdict);
        classes.insert(line.type_id);
        lines.push_back(line.line);
        row_warnings.push_back(std::move(line.warning));
        rows.push_back({line.type_id, line.item_id, std::move(line.barcode),
                        std::optional<std::string>(std::move(line.remark))});
      }
      for (int line : lines) row_lines.Add(line);
      accepted += static_cast<int64_t>(rows.size());
      for (const services::BulkRepeat& repeat : bulk.Add(rows)) {
        const int line = lines[repeat.row];
        const std::string& barcode = rows[repeat.row].barcode;
        if (repeat.earlier_row) {
          refused.push_back(RefuseRepeatedLine(line, barcode,
                                               row_lines.LineOf(*repeat.earlier_row),
                                               repeat.barcode == barcode));
        } else {
          held_refusals.push_back({line, barcode, repeat.barcode, rows[repeat.row].type_id,
                                   repeat.holder_number, repeat.holder_name});
        }
        row_warnings[repeat.row].clear();  // a refused line has no warning
      }
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!row_warnings[i].empty()) {
          warnings.push_back({lines[i], Tr("warning: {reason}", {{"reason", row_warnings[i]}})});
        }
      }
    }
    progress.Finish();

    if (!held_refusals.empty()) {
      write.reset();  // rolled back: nothing is stored
      std::map<int32_t, FieldVisibility> visibility;
      for (const HeldRefusal& held : held_refusals) {
        auto known = visibility.find(held.type_id);
        if (known == visibility.end()) {
          known = visibility.emplace(held.type_id, ReadFieldVisibility(held.type_id)).first;
        }
        const FieldVisibility& visible = known->second;
        refused.push_back(RefuseHeldBarcode(
            held.line, held.barcode, held.held,
            (visible.number ? held.number : std::string(kMaskedFieldText)) + " " +
                (visible.name ? held.name : std::string(kMaskedFieldText))));
      }
    }

    // The refused lines and the lines stored with a warning, in line order,
    // before anything is stored.
    const std::size_t refused_count = refused.size();
    std::vector<ImportRefusal> report = std::move(refused);
    report.insert(report.end(), std::make_move_iterator(warnings.begin()),
                  std::make_move_iterator(warnings.end()));
    std::stable_sort(report.begin(), report.end(),
                     [](const ImportRefusal& a, const ImportRefusal& b) { return a.line < b.line; });
    for (const ImportRefusal& entry : report) {
      io_.err << redactor_.Apply(file_name + ":" + std::to_string(entry.line) + ": " +
                                 entry.reason)
              << '\n';
    }
    if (refused_count > 0) {
      // Leaving the write rolls back what it holds.
      throw Refused(TrN("{refused} of {count} line refused; nothing was imported",
                        "{refused} of {count} lines refused; nothing was imported", lines_read,
                        {{"refused", std::to_string(refused_count)},
                         {"count", std::to_string(lines_read)}}));
    }

    {
      // One commit stores every line; on a terminal a line shows that it
      // goes on.
      RunWithActivity(io_.err, io_.err_is_terminal && static_cast<std::size_t>(accepted) >= Progress::kMinSteps,
                      TrN("storing {count} barcode of {file}", "storing {count} barcodes of {file}",
                          static_cast<std::size_t>(accepted),
                          {{"count", std::to_string(accepted)}, {"file", file_name}}),
                      [&] { write->Commit(); });
    }
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }

  std::string into;
  for (int32_t type_id : classes) {
    into += (into.empty() ? "" : Tr(", ")) + std::to_string(type_id);
  }
  const std::string count = std::to_string(accepted);
  const auto n = static_cast<std::size_t>(accepted);
  io_.out << redactor_.Apply(
                 classes.size() == 1
                     ? TrN("Imported {count} barcode into item class {classes} from {file}.",
                           "Imported {count} barcodes into item class {classes} from {file}.", n,
                           {{"count", count}, {"classes", into}, {"file", file_name}})
                     : TrN("Imported {count} barcode into item classes {classes} from {file}.",
                           "Imported {count} barcodes into item classes {classes} from {file}.", n,
                           {{"count", count}, {"classes", into}, {"file", file_name}}))
          << '\n';
  return kExitOk;
}

int Commands::Export(const ExportOptions& o) {
  services::Filter compiled;
  {
    // Before the session starts, a refusal speaks the session's language.
    const SessionTexts language(session_);
    compiled = CompileUserFilter(o.filter);
    if (o.has_type) compiled = RestrictToItemClass(compiled, o.type_id);
  }
  // The services take the filter as text: the tree's own spelling, which
  // they compile back into the same tree.
  const std::string filter = compiled.Text();
  Start();
  std::string out;
  try {
    CheckFieldRightsUser(session_);
    CheckFilterRights(compiled, RightsUserName(session_), Tr("nothing was exported"));
    // The barcodes come from one read of the list, so that a save on
    // another workstation meanwhile cannot make them disagree with
    // themselves; the item codes from the items, master data that no
    // barcode save changes, read for the items the rows name.
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    std::string list_filter = filter;
    std::string order = "0FItemID";
    std::shared_ptr<Recordset> rows = info->GetAllIDSet(GetPropsString(), list_filter, order);
    info.reset();
    struct Line {
      int32_t type_id = 0;
      int32_t item_id = 0;
      std::string barcode;
      std::string remark;
    };
    std::vector<Line> lines;
    std::map<int32_t, FieldVisibility> visibility;
    for (; rows && !rows->Eof(); rows->MoveNext()) {
      if (rows->Field("FTypeID").IsNull() || rows->Field("FID").IsNull() ||
          rows->Field("FBarCode").IsNull()) {
        RefuseDamagedRow(session_);
      }
      const auto type_id = static_cast<int32_t>(rows->Field("FTypeID").ToLong());
      auto known = visibility.find(type_id);
      if (known == visibility.end()) {
        known = visibility.emplace(type_id, ReadFieldVisibility(type_id)).first;
      }
      if (!known->second.number) {
        RefuseHiddenCodes(RightsUserName(session_), type_id, known->second, false);
      }
      const Variant item = rows->Field("FItemID");
      lines.push_back({type_id, item.IsNull() ? 0 : static_cast<int32_t>(item.ToLong()),
                       FieldText(rows->Field("FBarCode")), FieldText(rows->Field("FRemark"))});
    }
    rows.reset();

    // The codes, a list of items at a time (an item the store does not
    // hold has none, as a row of it shows none elsewhere).
    std::map<std::pair<int32_t, int32_t>, std::string> codes;
    {
      std::map<int32_t, std::set<int32_t>> wanted;
      for (const Line& line : lines) wanted[line.type_id].insert(line.item_id);
      auto item_info = CreateObject<IItemInfo>(kProgIdItemInfo);
      for (const auto& [type_id, items] : wanted) {
        auto next = items.begin();
        while (next != items.end()) {
          std::string sql = "select FItemID, FNumber from t_Item where FItemClassID = " +
                            std::to_string(type_id) + " and FItemID in (";
          for (std::size_t n = 0; next != items.end() && n < kMaxFilterInValues; ++n, ++next) {
            if (n > 0) sql += ",";
            sql += std::to_string(*next);
          }
          sql += ")";
          std::shared_ptr<Recordset> found = item_info->GetAnyRecordset(GetPropsString(), sql);
          for (; found && !found->Eof(); found->MoveNext()) {
            codes[{type_id, static_cast<int32_t>(found->Field("FItemID").ToLong())}] =
                FieldText(found->Field("FNumber"));
          }
        }
      }
    }

    // More than one item class: each line names its class, so that the file
    // can be imported again as it is.
    const bool with_class = !o.has_type;
    std::vector<std::string> header(std::begin(kItemColumns), std::end(kItemColumns));
    if (with_class) header.insert(header.begin(), kTypeColumn);
    out = FormatCsvRecord(header);
    Progress progress(io_.err, io_.err_is_terminal, Tr("exporting"), lines.size());
    std::size_t done = 0;
    for (const Line& line : lines) {
      progress.Update(done++);
      auto code = codes.find({line.type_id, line.item_id});
      std::vector<std::string> fields = {code == codes.end() ? std::string() : code->second,
                                         line.barcode, line.remark};
      if (with_class) fields.insert(fields.begin(), std::to_string(line.type_id));
      out += FormatCsvRecord(fields);
    }
    progress.Finish();
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  WriteOutput("-", out);
  return kExitOk;
}

}  // namespace tolvane::app
