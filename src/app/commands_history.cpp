// Commands::History: the audit trail of an item or of a barcode, with the
// item's code and name masked by the user's field rights as lookup masks
// them; a table with aligned columns, or CSV.
#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/cli.h"
#include "app/csv.h"
#include "app/field_visibility.h"
#include "app/output_text.h"
#include "app/program_text.h"
#include "platform/text.h"
#include "services/barcode_store.h"
#include "services/store_access.h"
#include "suite/barcode_text.h"
#include "suite/field_rights.h"

namespace tolvane::app {
namespace {

// The order of these twelve columns is shared with TableHeader and with the rows that History
// builds. A column added or moved must change in all three places, or values will stand under the
// wrong heading.
const std::vector<std::string> kHistoryHeader = {
    "time (UTC)", "user",    "action",         "item class",    "item",          "code",
    "name",       "barcode id", "barcode before", "remark before", "barcode after", "remark after"};

// Columns a terminal shows for `text`: two for East Asian wide and
// full-width characters and emoji, one for the others.
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  // Counts code points, not bytes: "A中" takes four bytes in UTF-8 but has a width of 1 + 2 = 3.
  // The padding in History relies on this.
  for (char32_t code : DecodeUtf8(text)) {
    bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F) ||
                (code >= 0x1F680 && code <= 0x1F6FF) || (code >= 0x1F900 && code <= 0x1F9FF) ||
                (code >= 0x1FA70 && code <= 0x1FAFF) || code >= 0x20000;
    width += wide ? 2 : 1;
  }
  return width;
}

// The table's header in the program's language (the CSV keeps kHistoryHeader).
std::vector<std::string> TableHeader() {
  return {Tr("time (UTC)"),     Tr("user"),          Tr("action"),        Tr("item class"),
          Tr("item"),           Tr("code"),          Tr("name"),          Tr("barcode id"),
          Tr("barcode before"), Tr("remark before"), Tr("barcode after"), Tr("remark after")};
}

// An action as the table names it; the CSV keeps the stored word.
std::string ActionText(const std::string& action) {
  if (action == services::kAuditNew) return Tr("new");
  if (action == services::kAuditChanged) return Tr("changed");
  if (action == services::kAuditDeleted) return Tr("deleted");
  if (action == services::kAuditItemCleared) return Tr("item cleared");
  if (action == services::kAuditImported) return Tr("imported");
  if (action == services::kAuditLostInRecovery) return Tr("lost in recovery");
  // A stored word without a translation here is shown as it is, so the entry keeps its action.
  return action;
}

}  // namespace

int Commands::History(const HistoryOptions& options) {
  std::optional<std::string> barcode;
  if (options.barcode) {
    // The normal form is used from here on, for the flaw check, the query and the message when
    // nothing is found.
    barcode = NormalBarcode(*options.barcode);
    if (barcode->empty()) throw UsageError(Tr("the barcode whose history to print is empty"));
  }
  Start();
  if (barcode) RefuseFlawedBarcode(*barcode);
  services::AuditQuery query;
  query.type_id = options.type_id;
  query.item_id = options.item_id;
  query.barcode = barcode;
  std::vector<services::BarcodeAuditEntry> entries;
  try {
    entries = services::StoreForSession(session_)->BarcodeHistory(query);
    // Stands after the query but before any output, so a user who is refused sees no entry, nor
    // that there are none.
    CheckFieldRightsUser(session_);
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }

  // The history of a barcode can span several item classes. Keeping each class's rights here means
  // they are read once, and a failure to read them is warned of once, however many entries the
  // class has.
  std::map<int32_t, FieldVisibility> visibility;  // by item class
  std::vector<std::vector<std::string>> rows;
  rows.reserve(entries.size());
  for (const services::BarcodeAuditEntry& entry : entries) {
    auto known = visibility.find(entry.type_id);
    if (known == visibility.end()) {
      known = visibility.emplace(entry.type_id, ReadFieldVisibility(entry.type_id)).first;
      if (const std::optional<Error>& error = known->second.error) {
        io_.err << redactor_.Apply(OneLine(
                       "tolvane: " + Tr("the field rights on item class {type} cannot be read, "
                                        "so the item's code and names are hidden: {reason}",
                                        {{"type", std::to_string(entry.type_id)},
                                         {"reason", error->Description()}})))
                << '\n';
      }
    }
    const FieldVisibility& visible = known->second;
    // The table shows each text on one line; the CSV keeps it as stored,
    // line breaks quoted, for programs that read it.
    auto text = [&options](const std::string& value) {
      return options.csv ? value : OneLine(value);
    };
    // A side of the change that has no value gives an empty field, the same as a stored empty
    // text.
    auto optional_text = [&text](const std::optional<std::string>& value) {
      return value ? text(*value) : std::string();
    };
    // The code and name are masked by the rights on the entry's own class, in the CSV as in the
    // table. The CSV also keeps the stored action word, which does not vary with the language.
    rows.push_back({entry.time, text(entry.user), options.csv ? entry.action : ActionText(entry.action),
                    std::to_string(entry.type_id),
                    std::to_string(entry.item_id),
                    visible.number ? text(entry.item_number) : kMaskedFieldText,
                    visible.name ? text(entry.item_name) : kMaskedFieldText,
                    std::to_string(entry.barcode_id), optional_text(entry.old_barcode),
                    optional_text(entry.old_remark), optional_text(entry.new_barcode),
                    optional_text(entry.new_remark)});
  }

  std::string out;
  // Without entries the CSV still carries its header line, so a program reading it finds the same
  // columns; only the table form answers with a sentence.
  if (options.csv) {
    out += FormatCsvRecord(kHistoryHeader);
    for (const auto& row : rows) out += FormatCsvRecord(row);
  } else if (rows.empty()) {
    out = (barcode ? Tr("No stored change names the barcode {barcode}.", {{"barcode", *barcode}})
                   : Tr("No stored change names item {item} of item class {type}.",
                        {{"item", std::to_string(options.item_id)},
                         {"type", std::to_string(options.type_id)}})) +
          '\n';
  } else {
    const std::vector<std::string> header = TableHeader();
    std::vector<std::size_t> widths(header.size());
    // Each column starts as wide as its translated heading and is then widened to its longest
    // field.
    for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = DisplayWidth(header[c]);
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < widths.size(); ++c) {
        widths[c] = std::max(widths[c], DisplayWidth(row[c]));
      }
    }
    auto line = [&](const std::vector<std::string>& fields) {
      std::string text;
      for (std::size_t c = 0; c < fields.size(); ++c) {
        text += fields[c];
        // Pads by display width and adds a gap of two: in a column 6 wide, a field of width 2 gets
        // 6 - 2 + 2 = 6 spaces. The unsigned subtraction cannot wrap, because the widths were
        // taken over the header and all the rows printed here. The last column gets no padding,
        // and spaces left by empty fields at the end are cut off below.
        if (c + 1 < fields.size()) text.append(widths[c] - DisplayWidth(fields[c]) + 2, ' ');
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text + '\n';
    };
    out += line(header);
    for (const auto& row : rows) out += line(row);
  }
  // The output is collected whole and passes the redactor at this one place, whether it is a
  // table, CSV or the sentence for no entries.
  io_.out << redactor_.Apply(out);
  return kExitOk;
}

}  // namespace tolvane::app
