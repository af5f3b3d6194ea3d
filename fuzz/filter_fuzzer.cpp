// The filter compiler under arbitrary text. Oracles:
// - a text is compiled or refused with the filter error, nothing else;
// - a compiled filter's own spelling compiles back to the same tree, and
//   so does the filter joined under an and with an item class (or the join
//   is refused with the filter error);
// - the statements that both stores build from it hold no literal: every
//   value is bound, each placeholder names one of them, and the only
//   quoted texts are the store's own;
// - both statements run in a SQLite store without a database failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_store.h"
#include "services/filter.h"
#include "services/internal/pg_queries.h"
#include "services/internal/sqlite_queries.h"
#include "services/order.h"
#include "services/store_errors.h"

namespace tolvane::fuzz {
namespace {

using services::Filter;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
}

// `sql` holds no literal of the filter: no quote but around the store's own
// texts, no comment or second statement, and every number is a placeholder
// (`marker` and 1..`params`), each of them used, but for the store's own
// " OFFSET 0" that keeps a subquery whole.
void CheckNoLiteral(const std::string& sql, std::size_t params, char marker) {
  static constexpr std::string_view kStoreTexts[] = {" OFFSET 0)"};
  std::string rest;
  for (std::size_t i = 0; i < sql.size();) {
    bool own = false;
    for (std::string_view text : kStoreTexts) {
      if (sql.compare(i, text.size(), text) == 0) {
        rest += "T";
        i += text.size();
        own = true;
        break;
      }
    }
    if (!own) rest += sql[i++];
  }
  for (std::string_view banned : {"'", "\"", "--", "/*", ";", "\\"}) {
    FUZZ_CHECK(rest.find(banned) == std::string::npos, sql);
  }
  std::string seen(params, '-');
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (!IsDigit(rest[i]) || (i > 0 && IsWordChar(rest[i - 1]))) continue;
    FUZZ_CHECK(i > 0 && rest[i - 1] == marker, sql);
    std::size_t end = i;
    std::size_t number = 0;
    while (end < rest.size() && IsDigit(rest[end])) number = number * 10 + (rest[end++] - '0');
    FUZZ_CHECK(number >= 1 && number <= params, sql);
    seen[number - 1] = 'x';
    i = end;
  }
  FUZZ_CHECK(seen.find('-') == std::string::npos, sql);
}

void CheckSpelling(const Filter& filter) {
  const std::string spelled = filter.Text();
  if (spelled.size() > services::kMaxFilterBytes) return;  // respelled past the length limit
  try {
    FUZZ_CHECK(Filter::Parse(spelled) == filter, spelled);
  } catch (const Error& error) {
    Fail("the spelling compiles", spelled + " -> " + error.Description());
  }
}

}  // namespace
}  // namespace tolvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvane;
  using namespace tolvane::fuzz;
  using services::Filter;
  Filter filter;
  try {
    filter = Filter::Parse(AsText(data, size));
  } catch (const Error& error) {
    FUZZ_CHECK(error.Number() == services::kErrFilterRefused, error.Description());
    return 0;
  }
  CheckSpelling(filter);
  try {
    CheckSpelling(Filter::And(
        Filter::Compare(services::FilterColumn::kFTypeID, services::CompareOp::kEq, int64_t{4}),
        filter));
  } catch (const Error& error) {
    FUZZ_CHECK(error.Number() == services::kErrFilterRefused, error.Description());
  }

  const services::Order order;
  for (const auto& query : {services::internal::FilteredBarcodesQuery(filter, order),
                            services::internal::SearchQuery(filter)}) {
    CheckNoLiteral(query.sql, query.params.size(), '?');
  }
  for (const auto& query : {services::internal::PgFilteredBarcodesQuery(filter, order),
                            services::internal::PgSearchQuery(filter)}) {
    CheckNoLiteral(query.sql, query.params.size(), '$');
  }

  services::SqliteBarcodeStore& store = FuzzStore();
  try {
    store.FilteredBarcodes(filter, order);
    store.SearchBarcodes(filter);
  } catch (const Error& error) {
    FailOn(error);
  }
  return 0;
}
