// order.h
//
// The order texts that callers give GetIDSet and GetAllIDSet: a direction
// digit, "0" ascending or "1" descending, followed by a column name of the
// barcode table (FBarCode, FRemark, FID, FItemID, FTypeID; letter case
// ignored). The empty text means "0FBarCode". Rows that tie on the column
// follow FID in the same direction, so every order is total.
//
// Values; pure functions.
#pragma once

#include <string_view>

namespace tolvane::services {

// kFTypeID stays last: statement texts are kept in a table by column.
enum class OrderColumn { kFBarCode, kFRemark, kFID, kFItemID, kFTypeID };

struct Order {
  OrderColumn column = OrderColumn::kFBarCode;
  bool descending = false;

  friend bool operator==(const Order&, const Order&) = default;
};

// Parses an order text. Raises kErrOrderRefused for anything else; the
// description repeats at most the first 40 characters of the text.
Order ParseOrder(std::string_view text);

// The column's name as the barcode table spells it ("FBarCode").
const char* OrderColumnName(OrderColumn column);

}  // namespace tolvane::services
