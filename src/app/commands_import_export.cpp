// Commands::Import and Commands::Export: barcodes in and out as CSV.
#include <algorithm>
#include <map>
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
#include "app/progress.h"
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

constexpr const char* kCsvHeader[] = {"item", "barcode", "remark"};

bool IsCsvHeader(const CsvRecord& record) {
  if (record.fields.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (ToLowerAscii(TrimSpaces(record.fields[i])) != kCsvHeader[i]) return false;
  }
  return true;
}

// The items of item class `type_id`, for the line checks. Raises Refused
// when there is no such item class.
ImportFacts ReadItemFacts(int32_t type_id) {
  ImportFacts facts;
  facts.type_id = type_id;
  const std::string type_text = std::to_string(type_id);
  {
    auto gl_data = CreateObject<IGLData>(kProgIdGLData);
    int32_t id = type_id;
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
// (barcode -> "CODE NAME"), asked in batches with the same kind of filter
// the window's check sends.
std::unordered_map<std::string, std::string> ReadHolders(IBarcodeInfo& info, int32_t type_id,
                                                         const std::vector<ImportLine>& lines,
                                                         Progress& progress) {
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
    progress.Update(next);
    std::shared_ptr<Recordset> rows = info.SeachBarCode(GetPropsString(), filter);
    for (; rows && !rows->Eof(); rows->MoveNext()) {
      holders.emplace(FieldText(rows->Field("FBarCode")),
                      FieldText(rows->Field("FNumber")) + " " + FieldText(rows->Field("FName")));
    }
  }
  progress.Finish();
  return holders;
}

// The same change set the window builds: new records, numbered by line.
std::shared_ptr<RecordVector> NewBarcodeRecords(int32_t type_id,
                                                const std::vector<ImportLine>& lines) {
  auto changes = RecordVector::New();
  for (const ImportLine& line : lines) {
    BarcodeRecordFields fields;
    fields.mode = kBarcodeModeNew;
    fields.no = std::to_string(line.line);
    fields.type_id = type_id;
    fields.item_id = line.item_id;
    fields.barcode = line.barcode;
    fields.remark = line.remark;
    changes->Add(Variant(NewBarcodeRecord(fields)));
  }
  return changes;
}

}  // namespace

int Commands::Import(const ImportOptions& o) {
  std::string text = ReadInput(o.file, "CSV file");
  const std::string file_name = InputName(o.file);
  std::vector<CsvRecord> records;
  try {
    records = ParseCsv(text);
  } catch (const InputError& error) {
    throw UsageError(DescribeInputError(file_name, error));
  }
  if (!records.empty() && IsCsvHeader(records.front())) records.erase(records.begin());
  if (records.empty()) {
    io_.out << "The file holds no barcodes; nothing was imported.\n";
    return kExitOk;
  }
  Start();

  std::vector<ImportLine> accepted;
  std::vector<ImportRefusal> refused;
  try {
    ImportFacts facts = ReadItemFacts(o.type_id);
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    facts.repeats_allowed = info->getisrepeated(GetPropsString()).ToBool();

    Progress progress(io_.err, io_.err_is_terminal, "checking " + file_name, records.size());
    std::unordered_map<std::string, int> earlier;  // barcode -> line
    for (std::size_t i = 0; i < records.size(); ++i) {
      progress.Update(i);
      ImportVerdict verdict = CheckImportLine(records[i], facts, earlier);
      if (auto* refusal = std::get_if<ImportRefusal>(&verdict)) {
        refused.push_back(std::move(*refusal));
        continue;
      }
      ImportLine& line = std::get<ImportLine>(verdict);
      earlier.emplace(line.barcode, line.line);
      accepted.push_back(std::move(line));
    }
    progress.Finish();

    if (!facts.repeats_allowed && !accepted.empty()) {
      Progress lookups(io_.err, io_.err_is_terminal, "looking up " + file_name, accepted.size());
      const auto holders = ReadHolders(*info, o.type_id, accepted, lookups);
      std::vector<ImportLine> still;
      for (ImportLine& line : accepted) {
        if (auto refusal = CheckHeldBarcode(line, facts, holders)) {
          refused.push_back(std::move(*refusal));
        } else {
          still.push_back(std::move(line));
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
              [](const ImportRefusal& a, const ImportRefusal& b) { return a.line < b.line; });
    for (const ImportRefusal& refusal : refused) {
      io_.err << redactor_.Apply(file_name + ":" + std::to_string(refusal.line) + ": " +
                                 refusal.reason)
              << '\n';
    }
    throw Refused(std::to_string(refused.size()) + " of " + std::to_string(records.size()) +
                  " line" + (records.size() == 1 ? "" : "s") + " refused; nothing was imported");
  }

  std::shared_ptr<RecordVector> changes = NewBarcodeRecords(o.type_id, accepted);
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
                             (accepted.size() == 1 ? "" : "s") + " into item class " +
                             std::to_string(o.type_id) + " from " + file_name + ".")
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
    CheckFilterRights(compiled, session_.user, "nothing was exported");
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
    out = FormatCsvRecord({kCsvHeader[0], kCsvHeader[1], kCsvHeader[2]});
    for (; rows && !rows->Eof(); rows->MoveNext()) {
      int32_t type_id = rows->Field("FTypeID").ToLong();
      auto known = visibility.find(type_id);
      if (known == visibility.end()) {
        known = visibility.emplace(type_id, ReadFieldVisibility(type_id)).first;
      }
      if (!known->second.number) {
        std::string who = session_.user.empty() ? "the store's login" : "the user " + session_.user;
        throw Refused(who + " may not see the item codes of item class " +
                      std::to_string(type_id) + "; nothing was exported");
      }
      auto code = codes.find(FieldText(rows->Field("FID")));
      if (code == codes.end()) {
        throw Refused("the barcodes changed while they were being exported; nothing was "
                      "exported, run the export again");
      }
      out += FormatCsvRecord(
          {code->second, FieldText(rows->Field("FBarCode")), FieldText(rows->Field("FRemark"))});
    }
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  WriteOutput("-", out);
  return kExitOk;
}

}  // namespace tolvane::app
