// The order text under arbitrary text. Oracles: a text is read or refused
// with the order error, nothing else; what it is read as, spelled as a
// direction digit and the column's name, reads back the same; the
// statements of both stores order by that column alone (then FID), and
// the SQLite one runs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_store.h"
#include "services/internal/pg_queries.h"
#include "services/internal/sqlite_queries.h"
#include "services/order.h"
#include "services/store_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvane;
  using namespace tolvane::fuzz;
  services::Order order;
  try {
    order = services::ParseOrder(AsText(data, size));
  } catch (const Error& error) {
    FUZZ_CHECK(error.Number() == services::kErrOrderRefused, error.Description());
    FUZZ_CHECK(error.Description().size() < 400, error.Description());
    return 0;
  }
  const std::string column = services::OrderColumnName(order.column);
  const std::string spelled = (order.descending ? "1" : "0") + column;
  FUZZ_CHECK(services::ParseOrder(spelled) == order, spelled);

  const std::string direction = order.descending ? " DESC" : " ASC";
  const std::string sqlite_sql = services::internal::ItemBarcodesSql(order);
  FUZZ_CHECK(sqlite_sql.find(" ORDER BY b." + column + direction) != std::string::npos,
             sqlite_sql);
  FUZZ_CHECK(sqlite_sql.find('\'') == std::string::npos, sqlite_sql);
  std::string lower;
  for (char c : column) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::string pg_sql = services::internal::PgItemBarcodesQuery(4, 1, order).sql;
  FUZZ_CHECK(pg_sql.find(" ORDER BY b." + lower + direction) != std::string::npos, pg_sql);
  FUZZ_CHECK(pg_sql.find('\'') == std::string::npos, pg_sql);
  try {
    FuzzStore().ItemBarcodes(4, 1, order);
  } catch (const Error& error) {
    FailOn(error);
  }
  return 0;
}
