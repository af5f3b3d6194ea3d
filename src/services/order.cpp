/*
 * Reads an order text into an Order and gives the column names back, both from one table, so that
 * parsing and naming cannot disagree.
 */
#include "services/order.h"

#include <array>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/store_errors.h"
#include "services/messages.h"

namespace tolvane::services {
namespace {

constexpr std::array<std::pair<OrderColumn, const char*>, 5> kColumns = {{
    {OrderColumn::kFBarCode, "FBarCode"},
    {OrderColumn::kFRemark, "FRemark"},
    {OrderColumn::kFID, "FID"},
    {OrderColumn::kFItemID, "FItemID"},
    {OrderColumn::kFTypeID, "FTypeID"},
}};

}  // namespace

const char* OrderColumnName(OrderColumn column) {
  for (const auto& [value, name] : kColumns) {
    if (value == column) return name;
  }
  return "FBarCode";
}

Order ParseOrder(std::string_view text) {
  std::string_view trimmed = TrimSpaces(text);
  if (trimmed.empty()) return Order{};
  // A digit alone is refused, because a column name must follow it. For "1fid" the name is "fid",
  // which matches FID, and the result is {kFID, true}.
  if (trimmed.size() > 1 && (trimmed[0] == '0' || trimmed[0] == '1')) {
    std::string_view name = trimmed.substr(1);
    for (const auto& [value, column_name] : kColumns) {
      if (EqualsIgnoreCaseAscii(name, column_name)) return Order{value, trimmed[0] == '1'};
    }
  }
  // Reached for a wrong digit as well as for an unknown column; what is quoted is the trimmed
  // text, cut to keep the message short.
  std::string shown = Utf8Truncate(trimmed, 40);
  Raise(kErrOrderRefused, "",
        ServiceText("The order \"{order}\" is not understood: it must be 0 (ascending) or 1 "
                    "(descending) followed by FBarCode, FRemark, FID, FItemID or FTypeID.",
                    {{"order", shown}}));
}

}  // namespace tolvane::services
