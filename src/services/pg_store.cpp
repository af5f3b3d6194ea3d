#include "services/pg_store.h"

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_location.h"
#include "services/internal/pg_schema.h"
#include "services/internal/pg_store_support.h"
#include "services/store_errors.h"
#include "services/messages.h"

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
            ServiceText("The filter holds a text that is not valid UTF-8 or holds a NUL "
                        "character, which no stored text can match. Nothing was run."));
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
    auto unavailable = [&conn](const std::string& reason) {
      Raise(kErrStoreUnavailable, "",
            ServiceText("The store {store} {reason}",
                        {{"store", conn->Display()}, {"reason", reason}}));
    };
    const std::string known = std::to_string(kSchemaVersion);
    if (version == 0) {
      unavailable(ServiceText("holds no barcode store yet; create it with tolvane init."));
    }
    if (version > kSchemaVersion) {
      unavailable(ServiceText("has schema version {version}, which is newer than this program "
                              "knows ({known}). It was left unchanged; open it with a newer "
                              "version.",
                              {{"version", std::to_string(version)}, {"known", known}}));
    }
    if (version < kSchemaVersion) {
      unavailable(ServiceText("has schema version {version}, older than this program's "
                              "({known}); upgrade it with tolvane init, run by the login that "
                              "owns it.",
                              {{"version", std::to_string(version)}, {"known", known}}));
    }
  }
  return std::unique_ptr<PgBarcodeStore>(new PgBarcodeStore(std::move(conn)));
}

int32_t PgBarcodeStore::SchemaVersion() {
  return Read([&] { return internal::PgStoredSchemaVersion(*conn_); });
}

std::optional<std::string> PgBarcodeStore::AuthenticatedUser() { return conn_->Login(); }

}  // namespace tolvane::services
