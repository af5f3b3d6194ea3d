// Commands::Import and Commands::Export: barcodes in and out as CSV.
#include <algorithm>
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
#include "platform/object_registry.h"
#include "platform/record_vector.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "suite/barcode_record.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {
namespace {

// A text as a single-quoted literal of the filter language.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The items of item class `type_id`, for the line checks, or nothing when
// there is no such item class.
std::optional<ImportFacts> ReadItemFacts(int32_t type_id, bool repeats_allowed,
                                         bool check_digits_required) {
  ImportFacts facts;
  facts.type_id = type_id;
  facts.repeats_allowed = repeats_allowed;
  facts.check_digits_required = check_digits_required;
  const std::string type_text = std::to_string(type_id);
  {
    auto gl_data = CreateObject<IGLData>(kProgIdGLData);
    int32_t id = type_id;
    if (!gl_data->GetItemClass(id)) return std::nullopt;
  }
  {
    // Only the item class id, a number, goes into the query.
    auto item_info = CreateObject<IItemInfo>(kProgIdItemInfo);
    std::shared_ptr<Recordset> rows = item_info->GetAnyRecordset(
        GetPropsString(),
        "select FItemID, FNumber, FDeleted, FChkUserID from t_Item where FItemClassID =" +
            type_text);
    for (; rows && !rows->Eof(); rows->MoveNext()) {
      ImportItem item;
      item.id = rows->Field("FItemID").ToLong();
      Variant deleted = rows->Field("FDeleted");
      Variant checker = rows->Field("FChkUserID");
      item.deleted = !deleted.IsNull() && deleted.ToBool();
      item.checked = !checker.IsNull() && checker.ToBool();
      facts.items[FieldText(rows->Field("FNumber"))] = item;
    }
  }
  return facts;
}

// Which of the barcodes of `lines` item class `type_id` holds already
// (stored barcode -> "CODE NAME"), asked in batches with the same kind of
// filter the window's check sends; with GTIN equivalence on, the service
// answers the other forms of their product codes too.
std::unordered_map<std::string, std::string> ReadHolders(IBarcodeInfo& info, int32_t type_id,
                                                         const std::vector<ImportLine>& lines,
                                                         Progress& progress,
                                                         std::size_t done_before) {
  std::unordered_map<std::string, std::string> holders;
  constexpr std::size_t kBatchBytes = std::size_t{32} * 1024;
  std::size_t next = 0;
  while (next < lines.size()) {
    std::string filter = "where FTypeID=" + std::to_string(type_id) + " and FBarCode in (";
    std::size_t count = 0;
    while (next < lines.size() && count < 500 && filter.size() < kBatchBytes) {
      if (count++ > 0) filter += ',';
      filter += Quoted(lines[next++].barcode);
    }
    filter += ")";
    progress.Update(done_before + next);
    std::shared_ptr<Recordset> rows = info.SeachBarCode(GetPropsString(), filter);
    for (; rows && !rows->Eof(); rows->MoveNext()) {
      holders.emplace(FieldText(rows->Field("FBarCode")),
                      FieldText(rows->Field("FNumber")) + " " + FieldText(rows->Field("FName")));
    }
  }
  return holders;
}

// The same change set the window builds: new records, numbered by line.
std::shared_ptr<RecordVector> NewBarcodeRecords(const std::vector<ImportLine>& lines) {
  auto changes = RecordVector::New();
  for (const ImportLine& line : lines) {
    BarcodeRecordFields fields;
    fields.mode = kBarcodeModeNew;
    fields.no = std::to_string(line.line);
    fields.type_id = line.type_id;
    fields.item_id = line.item_id;
    fields.barcode = line.barcode;
    fields.remark = line.remark;
    changes->Add(Variant(NewBarcodeRecord(fields)));
  }
  return changes;
}

}  // namespace

int Commands::Import(const ImportOptions& o) {
  std::string text = ReadInput(o.file, Tr("CSV file"));
  const std::string file_name = InputName(o.file);
  std::vector<CsvRecord> records;
  try {
    records = ParseCsv(text);
  } catch (const InputError& error) {
    throw UsageError(DescribeInputError(file_name, error));
  }
  const CsvHeader header = records.empty() ? CsvHeader::kNone : RecognizeCsvHeader(records.front());
  if (header != CsvHeader::kNone) records.erase(records.begin());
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
  if (records.empty()) {
    io_.out << Tr("The file holds no barcodes; nothing was imported.") << '\n';
    return kExitOk;
  }
  Start();

  std::vector<ImportLine> accepted;
  std::vector<ImportRefusal> refused;
  std::set<int32_t> classes;
  try {
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    const bool repeats_allowed = info->getisrepeated(GetPropsString()).ToBool();
    const bool check_digits_required = info->GetCheckDigitsRequired(GetPropsString()).ToBool();
    const bool gtin_equivalence = info->GetGtinEquivalence(GetPropsString()).ToBool();
    // The facts of each item class, read when a line first names it;
    // nothing for a class that does not exist.
    std::map<int32_t, std::optional<ImportFacts>> facts;
    auto facts_of = [&](int32_t type_id) -> const std::optional<ImportFacts>& {
      auto known = facts.find(type_id);
      if (known == facts.end()) {
        known = facts
                    .emplace(type_id,
                             ReadItemFacts(type_id, repeats_allowed, check_digits_required))
                    .first;
        if (known->second) known->second->gtin_equivalence = gtin_equivalence;
      }
      return known->second;
    };
    if (!typed && !facts_of(o.type_id)) {
      throw Refused(Tr("there is no item class {type}; nothing was imported",
                       {{"type", std::to_string(o.type_id)}}));
    }

    Progress progress(io_.err, io_.err_is_terminal, Tr("checking {file}", {{"file", file_name}}),
                      records.size());
    std::map<int32_t, std::unordered_map<std::string, int>> earlier;  // class -> barcode -> line
    for (std::size_t i = 0; i < records.size(); ++i) {
      progress.Update(i);
      int32_t type_id = o.type_id;
      const CsvRecord* record = &records[i];
      std::variant<TypedLine, ImportRefusal> split;
      if (typed) {
        split = SplitTypeColumn(records[i]);
        if (auto* refusal = std::get_if<ImportRefusal>(&split)) {
          refused.push_back(std::move(*refusal));
          continue;
        }
        type_id = std::get<TypedLine>(split).type_id;
        record = &std::get<TypedLine>(split).rest;
      }
      const std::optional<ImportFacts>& class_facts = facts_of(type_id);
      if (!class_facts) {
        refused.push_back(
            {record->line, Tr("there is no item class {type}", {{"type", std::to_string(type_id)}})});
        continue;
      }
      ImportVerdict verdict = CheckImportLine(*record, *class_facts, earlier[type_id]);
      if (auto* refusal = std::get_if<ImportRefusal>(&verdict)) {
        refused.push_back(std::move(*refusal));
        continue;
      }
      ImportLine& line = std::get<ImportLine>(verdict);
      earlier[type_id].emplace(ImportRepeatKey(line.barcode, *class_facts), line.line);
      classes.insert(type_id);
      accepted.push_back(std::move(line));
    }
    progress.Finish();

    if (!repeats_allowed && !accepted.empty()) {
      Progress lookups(io_.err, io_.err_is_terminal,
                       Tr("looking up {file}", {{"file", file_name}}), accepted.size());
      std::vector<ImportLine> still;
      std::size_t done = 0;
      for (int32_t type_id : classes) {
        std::vector<ImportLine> lines;
        for (const ImportLine& line : accepted) {
          if (line.type_id == type_id) lines.push_back(line);
        }
        const auto holders = ReadHolders(*info, type_id, lines, lookups, done);
        done += lines.size();
        for (ImportLine& line : lines) {
          if (auto refusal = CheckHeldBarcode(line, *facts_of(type_id), holders)) {
            refused.push_back(std::move(*refusal));
          } else {
            still.push_back(std::move(line));
          }
        }
      }
      lookups.Finish();
      std::sort(still.begin(), still.end(),
                [](const ImportLine& a, const ImportLine& b) { return a.line < b.line; });
      accepted = std::move(still);
    }
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }

  // The refused lines and the lines stored with a warning, in line order.
  const std::size_t refused_count = refused.size();
  std::vector<ImportRefusal> report = std::move(refused);
  for (const ImportLine& line : accepted) {
    if (!line.warning.empty()) {
      report.push_back({line.line, Tr("warning: {reason}", {{"reason", line.warning}})});
    }
  }
  std::stable_sort(report.begin(), report.end(),
                   [](const ImportRefusal& a, const ImportRefusal& b) { return a.line < b.line; });
  for (const ImportRefusal& entry : report) {
    io_.err << redactor_.Apply(file_name + ":" + std::to_string(entry.line) + ": " + entry.reason)
            << '\n';
  }
  if (refused_count > 0) {
    throw Refused(TrN("{refused} of {count} line refused; nothing was imported",
                      "{refused} of {count} lines refused; nothing was imported", records.size(),
                      {{"refused", std::to_string(refused_count)},
                       {"count", std::to_string(records.size())}}));
  }

  std::shared_ptr<RecordVector> changes = NewBarcodeRecords(accepted);
  const std::string props = GetPropsString();
  Variant answer;
  try {
    // One call stores every line or none; on a terminal a line shows that
    // it goes on.
    RunWithActivity(io_.err, io_.err_is_terminal && accepted.size() >= Progress::kMinSteps,
                    TrN("storing {count} barcode of {file}", "storing {count} barcodes of {file}",
                        accepted.size(),
                        {{"count", std::to_string(accepted.size())}, {"file", file_name}}),
                    [&] {
                      auto update = CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate);
                      answer = update->saveIDs(props, changes);
                    });
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  if (!AnswersTrue(answer)) throw Refused(Tr("the update service did not store the barcodes"));
  std::string into;
  for (int32_t type_id : classes) {
    into += (into.empty() ? "" : Tr(", ")) + std::to_string(type_id);
  }
  const std::string count = std::to_string(accepted.size());
  io_.out << redactor_.Apply(
                 classes.size() == 1
                     ? TrN("Imported {count} barcode into item class {classes} from {file}.",
                           "Imported {count} barcodes into item class {classes} from {file}.",
                           accepted.size(),
                           {{"count", count}, {"classes", into}, {"file", file_name}})
                     : TrN("Imported {count} barcode into item classes {classes} from {file}.",
                           "Imported {count} barcodes into item classes {classes} from {file}.",
                           accepted.size(),
                           {{"count", count}, {"classes", into}, {"file", file_name}}))
          << '\n';
  return kExitOk;
}

int Commands::Export(const ExportOptions& o) {
  services::Filter compiled = CompileUserFilter(o.filter);
  if (o.has_type) compiled = RestrictToItemClass(compiled, o.type_id);
  // The services take the filter as text: the tree's own spelling, which
  // they compile back into the same tree.
  const std::string filter = compiled.Text();
  Start();
  std::string out;
  try {
    CheckFilterRights(compiled, session_.user, Tr("nothing was exported"));
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    // The item codes come with the search, the remarks with the list.
    std::unordered_map<std::string, std::string> codes;  // FID -> item code
    {
      std::string search_filter = filter;
      std::shared_ptr<Recordset> rows = info->SeachBarCode(GetPropsString(), search_filter);
      for (; rows && !rows->Eof(); rows->MoveNext()) {
        codes[FieldText(rows->Field("FID"))] = FieldText(rows->Field("FNumber"));
      }
    }
    std::string list_filter = filter;
    std::string order = "0FItemID";
    std::shared_ptr<Recordset> rows = info->GetAllIDSet(GetPropsString(), list_filter, order);
    std::map<int32_t, FieldVisibility> visibility;
    // More than one item class: each line names its class, so that the file
    // can be imported again as it is.
    const bool with_class = !o.has_type;
    std::vector<std::string> header(std::begin(kItemColumns), std::end(kItemColumns));
    if (with_class) header.insert(header.begin(), kTypeColumn);
    out = FormatCsvRecord(header);
    Progress progress(io_.err, io_.err_is_terminal, Tr("exporting"), codes.size());
    std::size_t done = 0;
    for (; rows && !rows->Eof(); rows->MoveNext()) {
      progress.Update(done++);
      int32_t type_id = rows->Field("FTypeID").ToLong();
      auto known = visibility.find(type_id);
      if (known == visibility.end()) {
        known = visibility.emplace(type_id, ReadFieldVisibility(type_id)).first;
      }
      if (!known->second.number) {
        const std::string type = std::to_string(type_id);
        throw Refused(
            session_.user.empty()
                ? Tr("the store's login may not see the item codes of item class {type}; "
                     "nothing was exported",
                     {{"type", type}})
                : Tr("the user {user} may not see the item codes of item class {type}; nothing "
                     "was exported",
                     {{"user", session_.user}, {"type", type}}));
      }
      auto code = codes.find(FieldText(rows->Field("FID")));
      if (code == codes.end()) {
        throw Refused(Tr("the barcodes changed while they were being exported; nothing was "
                         "exported, run the export again"));
      }
      std::vector<std::string> fields = {code->second, FieldText(rows->Field("FBarCode")),
                                         FieldText(rows->Field("FRemark"))};
      if (with_class) fields.insert(fields.begin(), std::to_string(type_id));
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
