/*
 * Compiles a typed filter, narrows it to an item class, and refuses it when it names a code or
 * name column hidden from the user. The rights check works on the compiled filter and not on its
 * text, so compiling comes first. Compiler errors leave as UsageError with the option's name in
 * front, refused rights as Refused.
 */
#include "app/user_filter.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/commands.h"
#include "app/field_visibility.h"
#include "app/program_text.h"
#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {
namespace {

using services::Filter;
using services::FilterColumn;

}  // namespace

std::vector<int64_t> AllItemClasses() {
  auto item_info = CreateObject<IItemInfo>(kProgIdItemInfo);
  std::shared_ptr<Recordset> rows =
      item_info->GetAnyRecordset(GetPropsString(), "select FItemClassID from t_ItemClass");
  // Holds 64-bit ids, as RequiredTypeIds does, so CheckFilterRights can loop over either list.
  std::vector<int64_t> ids;
  for (; rows && !rows->Eof(); rows->MoveNext()) ids.push_back(rows->Field("FItemClassID").ToLong());
  return ids;
}

Filter CompileUserFilter(std::string_view text) {
  try {
    return Filter::Parse(text);
  } catch (const Error& error) {
    throw UsageError("--filter: " + error.Description());
  }
}

// Joining trees keeps an "or" whole: for class 5, "A or B" becomes class 5 and (A or B), so B
// cannot admit rows of other classes.
Filter RestrictToItemClass(const Filter& filter, int32_t type_id) {
  try {
    return Filter::And(
        Filter::Compare(FilterColumn::kFTypeID, services::CompareOp::kEq, int64_t{type_id}),
        filter);
  } catch (const Error& error) {
    throw UsageError("--filter: " + error.Description());
  }
}

void CheckFilterRights(const Filter& filter, const std::string& user, const std::string& outcome) {
  const bool names_code = filter.References(FilterColumn::kFNumber);
  // Both name columns fall under one right, so one of them stands for both in the message: FName
  // if it is named, otherwise FFullName.
  const FilterColumn name_column =
      filter.References(FilterColumn::kFName) ? FilterColumn::kFName : FilterColumn::kFFullName;
  const bool names_name = filter.References(name_column);
  // A filter that names neither codes nor names needs no right, so it returns before item classes
  // or rights are read.
  if (!names_code && !names_name) return;

  std::optional<std::vector<int64_t>> classes = filter.RequiredTypeIds();
  if (!classes) classes = AllItemClasses();
  for (int64_t id : *classes) {
    // No item class has an id beyond 32 bits, so no row of one can pass.
    if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max()) {
      continue;
    }
    const int32_t type_id = static_cast<int32_t>(id);
    const FieldVisibility visible = ReadFieldVisibility(type_id);
    const char* field = nullptr;
    std::string refusal;
    const std::string who =
        user.empty() ? Tr("the store's login") : Tr("the user {user}", {{"user", user}});
    // Codes are tested before names: if both are hidden, the message names the code column only.
    // The first class refused ends the check.
    if (names_code && !visible.number) {
      field = services::FilterColumnName(FilterColumn::kFNumber);
      refusal = Tr("the filter names {field}, but {who} may not see the item codes of item class "
                   "{type}; {outcome}",
                   {{"field", field}, {"who", who}, {"type", std::to_string(type_id)},
                    {"outcome", outcome}});
    } else if (names_name && !visible.name) {
      field = services::FilterColumnName(name_column);
      refusal = Tr("the filter names {field}, but {who} may not see the item names of item class "
                   "{type}; {outcome}",
                   {{"field", field}, {"who", who}, {"type", std::to_string(type_id)},
                    {"outcome", outcome}});
    }
    if (field) throw Refused(refusal);
  }
}

}  // namespace tolvane::app
