/*
 * Opens the PostgreSQL store and holds the helpers that turn filter values into statement
 * parameters and results into recordsets. Open connects, then either migrates the schema or
 * insists on the exact version, and only then builds the store around the connection.
 * FillRecordset copies a result into memory, while ResultRecordset wraps it and reads values on
 * demand.
 */
#include "services/pg_store.h"

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_location.h"
#include "services/internal/pg_schema.h"
#include "services/internal/pg_store_support.h"
#include "services/messages.h"
#include "services/store_errors.h"

namespace tolvane::services {

using internal::PgConnection;

// Ties the public version number to the one the schema code works with, so that raising just one
// of them fails to compile.
static_assert(PgBarcodeStore::kSchemaVersion == internal::kPgSchemaVersion);

namespace internal {

// Parameters are added in the order of the values, so the first value becomes $1; the statement's
// placeholders must be numbered in that same order.
PgParams ParamsOf(const std::vector<FilterValue>& values) {
  PgParams params;
  for (const FilterValue& value : values) {
    if (const auto* number = std::get_if<int64_t>(&value)) {
      params.Add(*number);
      continue;
    }
    const std::string& text = std::get<std::string>(value);
    // Checked before anything is sent, so the caller gets a refusal that explains itself instead
    // of a server error about the encoding.
    if (!Storable(text)) {
      Raise(kErrFilterRefused, "",
            ServiceText("The filter holds a text that is not valid UTF-8 or holds a NUL "
                        "character, which no stored text can match. Nothing was run."));
    }
    params.Add(std::string_view(text));
  }
  return params;
}

// Three answers: true for a commit, false when the server reports another status or none, and
// nullopt when the question itself failed, so the outcome stays unknown. Callers must not read
// nullopt as false.
std::optional<bool> TransactionCommitted(PgConnection& conn, const std::string& xid) {
  try {
    conn.ReopenIfClosed();
    PgParams params;
    params.Add(std::string_view(xid));
    PgResult result = conn.Exec(ServiceTextLater("asking whether the change set was stored"),
                                "SELECT pg_xact_status($1::xid8)", params);
    // pg_xact_status gives NULL for a transaction too old for the server to remember, and "in
    // progress" or "aborted" for others; none of these counts as committed.
    return result.Rows() > 0 && result.Text(0, 0) == "committed";
  } catch (const Error&) {
    return std::nullopt;
  }
}

bool Storable(std::string_view text) {
  // Valid UTF-8 comes back byte for byte from decoding and encoding, so any difference marks the
  // text as invalid. NUL needs its own test: it is valid UTF-8, but PostgreSQL text cannot hold
  // it.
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

namespace {

// A forward-only cursor over a result it owns. position_ runs from 0 to rows_, where rows_ means
// the end; apart from State, every call first requires the recordset to be open, so a second Close
// raises too.
class ResultRows : public Recordset {
 public:
  ResultRows(PgResult result, const std::vector<std::string>& field_names)
      : result_(std::move(result)), field_names_(field_names), rows_(result_.Rows()) {}

  bool Eof() const override {
    RequireOpen();
    return position_ >= rows_;
  }
  void MoveNext() override {
    RequireOpen();
    if (position_ >= rows_) RaiseNoCurrentRecord();
    ++position_;
  }
  void Close() override {
    RequireOpen();
    state_ = kStateClosed;
  }
  int32_t State() const override { return state_; }
  std::optional<int64_t> CountUpTo(int64_t limit) override {
    RequireOpen();
    // Counts from the current row, not from the start: with 10 rows and position 4, 6 are left, so
    // a limit of 5 gives 5 and a limit of 8 gives 6.
    const int64_t left = rows_ - position_;
    return left < limit ? left : limit;
  }
  Variant Field(std::string_view name) const override {
    RequireOpen();
    const std::size_t i = FieldIndex(field_names_, name);
    if (position_ >= rows_) RaiseNoCurrentRecord();
    return result_.Value(position_, static_cast<int>(i));
  }

 private:
  void RequireOpen() const {
    if (state_ != kStateOpen) RaiseRecordsetClosed();
  }

  PgResult result_;
  // A reference, not a copy: the list of names passed to ResultRecordset must outlive the
  // recordset.
  const std::vector<std::string>& field_names_;
  // Must stay declared after result_, because members are initialised in declaration order and
  // rows_ is read from the result already moved into place.
  int rows_;
  int position_ = 0;
  int32_t state_ = kStateOpen;
};

}  // namespace

std::shared_ptr<Recordset> ResultRecordset(PgResult result,
                                           const std::vector<std::string>& field_names) {
  return std::make_shared<ResultRows>(std::move(result), field_names);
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
    // Each reason is a translated sentence ending that is set into a translated frame naming the
    // store. The call raises, so the checks below never run on after a refusal.
    auto unavailable = [&conn](const std::string& reason) {
      Raise(kErrStoreUnavailable, "",
            ServiceText("The store {store} {reason}",
                        {{"store", conn->Display()}, {"reason", reason}}));
    };
    const std::string known = std::to_string(kSchemaVersion);
    // Tested before the "older" case, which 0 would also meet, so that an empty database is told
    // to create a store and not to upgrade one. With version 4 known, 5 is refused as newer and 3
    // as older.
    if (version == 0) {
      unavailable(ServiceText("holds no barcode store yet; create it with tolvane init."));
    }
    if (version > kSchemaVersion) {
      unavailable(
          ServiceText("has schema version {version}, which is newer than this program "
                      "knows ({known}). It was left unchanged; open it with a newer "
                      "version.",
                      {{"version", std::to_string(version)}, {"known", known}}));
    }
    if (version < kSchemaVersion) {
      unavailable(
          ServiceText("has schema version {version}, older than this program's "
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
