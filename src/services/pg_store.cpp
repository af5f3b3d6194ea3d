#include "services/pg_store.h"

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_location.h"
#include "services/internal/pg_schema.h"
#include "services/internal/pg_store_support.h"
#include "services/store_errors.h"

namespace tolvane::services {

using internal::PgConnection;

static_assert(PgBarcodeStore::kSchemaVersion == internal::kPgSchemaVersion);

namespace internal {

PgParams ParamsOf(const std::vector<FilterValue>& values) {
  PgParams params;
  for (const FilterValue& value : values) {
    if (const auto* number = std::get_if<int64_t>(&value)) {
      params.Add(*number);
      continue;
    }
    const std::string& text = std::get<std::string>(value);
    if (!Storable(text)) {
      Raise(kErrFilterRefused, "",
            "The filter holds a text that is not valid UTF-8 or holds a NUL character, which no "
            "stored text can match. Nothing was run.");
    }
    params.Add(std::string_view(text));
  }
  return params;
}

bool Storable(std::string_view text) {
  return text.find('\0') == std::string_view::npos && EncodeUtf8(DecodeUtf8(text)) == text;
}

std::shared_ptr<MemoryRecordset> FillRecordset(const PgResult& result,
                                               std::vector<std::string> field_names) {
  auto recordset = std::make_shared<MemoryRecordset>(std::move(field_names));
  const int columns = result.Columns();
  const int rows = result.Rows();
  for (int row = 0; row < rows; ++row) {
    std::vector<Variant> values;
    values.reserve(static_cast<std::size_t>(columns));
    for (int col = 0; col < columns; ++col) values.push_back(result.Value(row, col));
    recordset->AddRow(std::move(values));
  }
  return recordset;
}

}  // namespace internal

PgBarcodeStore::PgBarcodeStore(std::unique_ptr<PgConnection> conn) : conn_(std::move(conn)) {}

PgBarcodeStore::~PgBarcodeStore() = default;

std::unique_ptr<PgBarcodeStore> PgBarcodeStore::Open(std::string_view location, OpenMode mode) {
  auto conn = PgConnection::Connect(internal::PgConnectParamsFor(location));
  if (mode == OpenMode::kCreate) {
    internal::PgMigrate(*conn);
  } else {
    int32_t version = internal::PgStoredSchemaVersion(*conn);
    const std::string store = "The store " + conn->Display();
    if (version == 0) {
      Raise(kErrStoreUnavailable, "",
            store + " holds no barcode store yet; create it with tolvane init.");
    }
    if (version > kSchemaVersion) {
      Raise(kErrStoreUnavailable, "",
            store + " has schema version " + std::to_string(version) +
                ", which is newer than this program knows (" + std::to_string(kSchemaVersion) +
                "). It was left unchanged; open it with a newer version.");
    }
    if (version < kSchemaVersion) {
      Raise(kErrStoreUnavailable, "",
            store + " has schema version " + std::to_string(version) +
                ", older than this program's (" + std::to_string(kSchemaVersion) +
                "); upgrade it with tolvane init, run by the login that owns it.");
    }
  }
  return std::unique_ptr<PgBarcodeStore>(new PgBarcodeStore(std::move(conn)));
}

int32_t PgBarcodeStore::SchemaVersion() {
  return Read([&] { return internal::PgStoredSchemaVersion(*conn_); });
}

std::optional<std::string> PgBarcodeStore::AuthenticatedUser() { return conn_->Login(); }

}  // namespace tolvane::services
