/*
 * Turns statements and text-form parameters into libpq calls, and turns results and failures back
 * into C++ values and PgError. Exec and ExecScript wait for one answer, while Batch queues its
 * statements through SendAll, reads a result for each and raises only when the pipeline has been
 * read to its end or the connection is lost. Statement failures go through RaiseFor, which picks
 * the error number and the wording from the SQLSTATE and the state of the connection.
 * ReopenIfClosed belongs before a unit of work, because it rolls back an open transaction or
 * replaces the session.
 */
#include "services/internal/pg_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <charconv>
#include <cstdlib>
#include <limits>

#include "services/internal/pg_location.h"
#include "services/store_errors.h"
#include "services/messages.h"

namespace tolvane::services::internal {
namespace {

// What the kernel's socket buffers take at once, with room to spare.
constexpr std::size_t kSmallBatchBytes = 32 * 1024;

// Type OIDs of the built-in types that results are converted by.
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// The client library's message as one line: a line that ends without a
// stop gets one, the next (indented with a tab) follows after a space, and
// the end is bare.
std::string Trimmed(const char* message) {
  // For example, "could not connect\n\tIs it running?\n" becomes "could not connect. Is it
  // running?". A final period is dropped because the callers' sentences add their own.
  std::string text;
  for (const char* c = message ? message : ""; *c != '\0'; ++c) {
    const bool blank = *c == '\n' || *c == '\t' || *c == '\r' || *c == ' ';
    if (!blank) {
      text.push_back(*c);
      continue;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Blanks at the start are skipped, which also keeps back() below from being called on an empty
    // string.
    if (text.empty()) continue;
    if (*c == '\n' && std::string_view(".?!:;").find(text.back()) == std::string_view::npos) {
      text.push_back('.');
    }
    text.push_back(' ');
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

// substr shortens to what is there, so a text shorter than the prefix, such as an empty SQLSTATE,
// simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The store's error number for a server error of `sqlstate`.
int32_t NumberFor(std::string_view sqlstate, bool connection_lost) {
  // The prefix is "57P" and not "57" because the class is mixed: 57P01 is a server shutting down
  // and maps to unavailable, while 57014, a cancelled query, falls through to kErrStoreFailed.
  if (connection_lost || StartsWith(sqlstate, "08") || StartsWith(sqlstate, "57P")) {
    return kErrStoreUnavailable;
  }
  if (sqlstate == kSqlStateSerializationFailure || sqlstate == kSqlStateDeadlock ||
      sqlstate == "55P03" /* lock not available */) {
    return kErrStoreBusy;
  }
  // Class 23 covers the integrity constraints, such as unique and foreign keys.
  if (StartsWith(sqlstate, "23")) return kErrChangeRefused;
  return kErrStoreFailed;
}

// A lost connection is tested first, so it decides the wording even when a SQLSTATE also arrived.
// Codes without a wording of their own pass the server's message on.
std::string ReasonFor(std::string_view sqlstate, bool connection_lost, const std::string& message) {
  if (connection_lost) {
    return ServiceText("the connection to the server was lost ({message})", {{"message", message}});
  }
  if (sqlstate == kSqlStateSerializationFailure || sqlstate == kSqlStateDeadlock) {
    return ServiceText(
        "another workstation was writing the same data at the same moment; try again");
  }
  if (sqlstate == kSqlStateQueryCanceled) {
    return ServiceText("the server stopped it: {message}", {{"message", message}});
  }
  if (sqlstate == kSqlStateInsufficientPrivilege) {
    return ServiceText("the login may not do this ({message})", {{"message", message}});
  }
  if (sqlstate == "22021") return ServiceText("a text is not valid UTF-8");
  return message;
}

// Quotes every element, so commas, braces, an empty text and the word NULL are all taken as plain
// text. The value a"b\c becomes "a\"b\\c".
std::string EscapeArrayElement(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Parameters reach libpq as C strings, which would end at the first NUL and store a shortened text
// without an error.
void RequireNoNul(std::string_view value) {
  if (value.find('\0') != std::string_view::npos) {
    Raise(kErrChangeRefused, "",
          ServiceText("A text holds a NUL character, which the server cannot store; nothing was "
                      "sent."));
  }
}

}  // namespace

// --- PgResult --------------------------------------------------------------

PgResult::~PgResult() { PQclear(result_); }

// Frees the result held so far before taking over the other. The self test matters, since
// otherwise the object would free the result it goes on to keep.
PgResult& PgResult::operator=(PgResult&& other) noexcept {
  if (this != &other) {
    PQclear(result_);
    result_ = other.result_;
    other.result_ = nullptr;
  }
  return *this;
}

// An empty PgResult, as Batch keeps for a statement that gave no usable result, counts as having
// no rows, so loops over it do nothing.
int PgResult::Rows() const { return result_ ? PQntuples(result_) : 0; }
int PgResult::Columns() const { return result_ ? PQnfields(result_) : 0; }

std::string PgResult::ColumnName(int col) const {
  const char* name = PQfname(result_, col);
  return name ? name : "";
}

bool PgResult::IsNull(int row, int col) const { return PQgetisnull(result_, row, col) != 0; }

// The view points into the result's own memory and is valid only while this PgResult holds it;
// copy it to keep it. NULL reads as an empty text, so use IsNull where the difference matters.
std::string_view PgResult::Text(int row, int col) const {
  return std::string_view(PQgetvalue(result_, row, col),
                          static_cast<std::size_t>(PQgetlength(result_, row, col)));
}

std::optional<std::string> PgResult::OptionalText(int row, int col) const {
  if (IsNull(row, col)) return std::nullopt;
  return std::string(Text(row, col));
}

// Nothing is raised for a text that is not a number: NULL, an empty text and a value beyond 64
// bits all give 0, and "12.5" gives 12.
int64_t PgResult::Int(int row, int col) const {
  std::string_view text = Text(row, col);
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

Variant PgResult::Value(int row, int col) const {
  if (IsNull(row, col)) return Variant::Null();
  std::string_view text = Text(row, col);
  switch (PQftype(result_, col)) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid: {
      int64_t value = Int(row, col);
      // 2147483647 still becomes a Long, while 2147483648 becomes a Double. Beyond 2^53 a Double
      // can no longer hold every integer exactly.
      if (value >= std::numeric_limits<int32_t>::min() &&
          value <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(value));
      }
      return Variant(static_cast<double>(value));
    }
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid:
      return Variant(std::strtod(std::string(text).c_str(), nullptr));
    case kBoolOid:
      return Variant(text == "t");
    default:
      return Variant(std::string(text));
  }
}

// libpq answers an empty string for commands that have no row count, and this becomes 0.
int64_t PgResult::Affected() const {
  const char* tuples = PQcmdTuples(result_);
  return tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
}

// --- PgParams --------------------------------------------------------------

PgParams& PgParams::Add(int64_t value) {
  values_.emplace_back(std::to_string(value));
  return *this;
}

PgParams& PgParams::Add(std::string_view value) {
  RequireNoNul(value);
  values_.emplace_back(std::string(value));
  return *this;
}

PgParams& PgParams::Add(const std::optional<std::string>& value) {
  if (!value) return AddNull();
  return Add(std::string_view(*value));
}

PgParams& PgParams::AddNull() {
  values_.emplace_back(std::nullopt);
  return *this;
}

// An empty vector gives "{}", a valid array that matches nothing with ANY, and not NULL.
PgParams& PgParams::AddIntArray(const std::vector<int64_t>& values) {
  std::string literal = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) literal.push_back(',');
    literal += std::to_string(values[i]);
  }
  literal.push_back('}');
  values_.emplace_back(std::move(literal));
  return *this;
}

// The literal is built aside and added last, so a text refused for a NUL leaves the parameters as
// they were.
PgParams& PgParams::AddTextArray(const std::vector<std::string>& values) {
  std::string literal = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    RequireNoNul(values[i]);
    if (i > 0) literal.push_back(',');
    literal += EscapeArrayElement(values[i]);
  }
  literal.push_back('}');
  values_.emplace_back(std::move(literal));
  return *this;
}

PgParams& PgParams::AddTextArray(const std::vector<std::optional<std::string>>& values) {
  for (const auto& value : values) {
    if (value) RequireNoNul(*value);
  }
  values_.emplace_back(PgTextArrayLiteral(values));
  return *this;
}

// A missing value is written as NULL without quotes, whereas the text "NULL" gets quotes and stays
// a text. NUL characters are not looked for here; AddTextArray does that before it calls this.
std::string PgTextArrayLiteral(const std::vector<std::optional<std::string>>& values) {
  std::string literal = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) literal.push_back(',');
    literal += values[i] ? EscapeArrayElement(*values[i]) : std::string("NULL");
  }
  literal.push_back('}');
  return literal;
}

// --- PgConnection ----------------------------------------------------------

std::unique_ptr<PgConnection> PgConnection::Connect(const PgConnectParams& params) {
  // The two arrays run in parallel and borrow their strings from params. libpq finds their end by
  // the null entries added after the loop.
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (std::size_t i = 0; i < params.keywords.size(); ++i) {
    keywords.push_back(params.keywords[i].c_str());
    values.push_back(params.values[i].c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // The last argument lets libpq expand a dbname value that is itself a connection string.
  PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (conn == nullptr) {
    Raise(kErrStoreUnavailable, "",
          ServiceText("Cannot connect to the store {store}: out of memory.",
                      {{"store", params.display}}));
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish frees it.
    std::string why = Trimmed(PQerrorMessage(conn));
    PQfinish(conn);
    Raise(kErrStoreUnavailable, "",
          ServiceText("Cannot connect to the store {store}: {reason}.",
                      {{"store", params.display}, {"reason", why}}));
  }
  // Notices (an extension that exists already, say) are not the user's
  // business; errors arrive as results.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return std::unique_ptr<PgConnection>(new PgConnection(conn, params.display));
}

// Closing the session makes the server roll back a transaction that is still open.
PgConnection::~PgConnection() { PQfinish(conn_); }

std::string PgConnection::Login() const {
  const char* user = PQuser(conn_);
  return user ? user : "";
}

bool PgConnection::Broken() const { return PQstatus(conn_) == CONNECTION_BAD; }

// A failed transaction counts as open, because the server refuses further statements until it is
// rolled back.
bool PgConnection::InTransaction() const {
  PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void PgConnection::ReopenIfClosed() {
  if (!Broken()) {
    // A server that closed an idle connection has sent its reason and the
    // end of the stream; reading them (without waiting) tells.
    if (PQconsumeInput(conn_) == 1 && !Broken()) {
      while (PGnotify* notify = PQnotifies(conn_)) PQfreemem(notify);
      // A call never starts inside a transaction, whatever the last one left.
      RollbackQuietly();
      return;
    }
  }
  // Opens a new session with the same parameters; settings, temporary tables and session locks of
  // the old one are gone.
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) {
    Raise(kErrStoreUnavailable, "",
          ServiceText("Cannot connect to the store {store} again: {reason}.",
                      {{"store", display_}, {"reason", Trimmed(PQerrorMessage(conn_))}}));
  }
}

void PgConnection::RaiseFor(std::string_view what, const pg_result* result,
                            std::size_t statement) const {
  // A null result, or one without this field, means that the failure arose in the client or on the
  // connection and not in a statement on the server.
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string sqlstate = state ? state : "";
  bool lost = Broken() || (sqlstate.empty() && PQstatus(conn_) != CONNECTION_OK);
  std::string message = Trimmed(result && PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)
                                    ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)
                                    : PQerrorMessage(conn_));
  if (message.empty()) message = ServiceText("no answer from the server");
  // `what` is a text of the services (ServiceTextLater where it is written).
  std::string reason = ReasonFor(sqlstate, lost, message);
  // The two parts join as in "reading an item: no answer from the server.", which is why neither
  // `what` nor the reason should end with a period.
  std::string description =
      ServiceText("{what}: {reason}.", {{"what", ServiceText(what)}, {"reason", reason}});
  throw PgError(NumberFor(sqlstate, lost), std::move(description), sqlstate, lost, statement,
                std::move(reason));
}

namespace {

// The pointers refer to the strings inside params, which must stay unchanged until the call that
// uses them returns. A null pointer sends SQL NULL; an empty text has a real pointer and stays an
// empty text.
std::vector<const char*> ValuePointers(const PgParams& params) {
  std::vector<const char*> pointers;
  pointers.reserve(params.Size());
  for (const auto& value : params.Values()) pointers.push_back(value ? value->c_str() : nullptr);
  return pointers;
}

// libpq ignores the lengths of text-form parameters and relies on the terminating NUL.
std::vector<int> ValueLengths(const PgParams& params) {
  std::vector<int> lengths;
  lengths.reserve(params.Size());
  for (const auto& value : params.Values()) {
    lengths.push_back(value ? static_cast<int>(value->size()) : 0);
  }
  return lengths;
}

}  // namespace

// Takes exactly one SQL statement, as the protocol for parameters demands. No parameter types are
// passed, so the server infers them, and an ambiguous place in the SQL needs a cast such as
// $2::text[].
PgResult PgConnection::Exec(std::string_view what, std::string_view sql, const PgParams& params) {
  std::vector<const char*> values = ValuePointers(params);
  std::vector<int> lengths = ValueLengths(params);
  PgResult result(PQexecParams(conn_, std::string(sql).c_str(), static_cast<int>(params.Size()),
                               nullptr, values.data(), lengths.data(), nullptr, 0));
  // A null result, which libpq gives when it is out of memory or cannot send, is treated as a
  // failed statement.
  ExecStatusType status = result.get() ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) RaiseFor(what, result.get());
  return result;
}

// Without transaction commands in the text, the server runs all of it as one transaction, so an
// error undoes the earlier statements too.
void PgConnection::ExecScript(std::string_view what, const std::string& sql) {
  PgResult result(PQexec(conn_, sql.c_str()));
  ExecStatusType status = result.get() ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) RaiseFor(what, result.get());
}

void PgConnection::SendAll(std::string_view what, const std::vector<PgStatement>& statements) {
  auto fail = [&] { RaiseFor(what, nullptr); };
  for (const PgStatement& statement : statements) {
    std::vector<const char*> values = ValuePointers(statement.params);
    std::vector<int> lengths = ValueLengths(statement.params);
    if (PQsendQueryParams(conn_, statement.sql.c_str(), static_cast<int>(statement.params.Size()),
                          nullptr, values.data(), lengths.data(), nullptr, 0) != 1) {
      fail();
    }
  }
  // The sync marks the end of the batch. Until it is sent the server may hold back its answers,
  // and after an error it skips everything up to this mark.
  if (PQpipelineSync(conn_) != 1) fail();
  // Send everything while reading what the server answers meanwhile, so
  // that neither side waits for the other with a full buffer.
  while (true) {
    // 0 means all is sent, 1 that data is still waiting, and -1 a failure. On a blocking
    // connection the first pass normally ends the loop.
    int flushed = PQflush(conn_);
    if (flushed == 0) return;
    if (flushed < 0) fail();
    pollfd fd{PQsocket(conn_), POLLIN | POLLOUT, 0};
    // A poll interrupted by a signal is no failure; the loop goes back to the flush.
    if (::poll(&fd, 1, -1) < 0) continue;
    if ((fd.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && PQconsumeInput(conn_) != 1) fail();
  }
}

// A result's index is its statement's index, which callers rely on. The batch opens no transaction
// block itself; one begun by a statement in it is left to the caller, also after a failure.
std::vector<PgResult> PgConnection::Batch(std::string_view what,
                                          const std::vector<PgStatement>& statements) {
  if (PQenterPipelineMode(conn_) != 1) RaiseFor(what, nullptr);
  // A destructor does the clean-up because SendAll and RaiseFor leave by throwing, and the
  // connection must be back in blocking, ordinary mode for the next call, such as a rollback.
  struct PipelineExit {
    PGconn* conn;
    ~PipelineExit() {
      PQsetnonblocking(conn, 0);
      if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn);
    }
  } pipeline_exit{conn_};
  // A batch that fits the socket's buffers is sent as it is; a larger one
  // (a change set of many records) without blocking, reading meanwhile.
  std::size_t bytes = 0;
  for (const PgStatement& statement : statements) {
    bytes += statement.sql.size();
    for (const auto& value : statement.params.Values()) bytes += value ? value->size() : 0;
  }
  // The limit is 32768 bytes of SQL and values: exactly that many still goes out blocking, one
  // more does not.
  const bool large = bytes > kSmallBatchBytes;
  if (large) PQsetnonblocking(conn_, 1);
  SendAll(what, statements);
  if (large) PQsetnonblocking(conn_, 0);

  std::vector<PgResult> results;
  results.reserve(statements.size());
  std::optional<PgResult> failure;
  std::size_t failed = 0;
  bool lost = false;
  for (std::size_t i = 0; i < statements.size() && !lost; ++i) {
    PgResult kept;
    // In pipeline mode libpq ends each statement's results with a null, so the inner loop reads
    // one statement and the outer loop moves on to the next.
    while (PGresult* raw = PQgetResult(conn_)) {
      PgResult result(raw);
      ExecStatusType status = PQresultStatus(raw);
      // Only the first error is kept. If statement 2 of 7 fails, failed is 2, and statements 3 to
      // 6 come back as aborted and leave empty results in their places.
      if (status == PGRES_FATAL_ERROR && !failure) {
        failure = std::move(result);
        failed = i;
      } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        kept = std::move(result);
      }
      if (Broken()) break;
    }
    if (Broken()) {
      lost = true;
      // An error already received keeps its index; otherwise the statement being read when the
      // connection went is the one named.
      if (!failure) failed = i;
    }
    results.push_back(std::move(kept));
  }
  if (!lost) {
    // The end of the pipeline.
    while (PGresult* raw = PQgetResult(conn_)) {
      // The sync result has to be read as well, because libpq cannot leave pipeline mode while
      // results are pending.
      bool sync = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
      PQclear(raw);
      if (sync || Broken()) break;
    }
  }
  // A server error goes before the check for a broken connection, since its result holds the
  // better message. Raising waits until here so that the unread answers do not disturb the next
  // call.
  if (failure) RaiseFor(what, failure->get(), failed);
  if (Broken()) RaiseFor(what, nullptr, failed);
  return results;
}

// The outcome of the ROLLBACK is dropped, so this can be called while another error is being
// handled without replacing it.
void PgConnection::RollbackQuietly() {
  if (Broken() || !InTransaction()) return;
  PQclear(PQexec(conn_, "ROLLBACK"));
}

}  // namespace tolvane::services::internal
