// pg_connection.h
//
// Thin RAII wrappers over libpq for the PostgreSQL store: a result
// (PgResult), the text-form parameters of a statement (PgParams), and a
// connection (PgConnection) that runs one statement or a batch of them in a
// single round trip (pipeline mode).
//
// Every failure raises PgError, an Error whose number and description are
// the store's own (store_errors.h): the description says what was being
// done and what the server answered, never a bound value, a password or a
// bare SQLSTATE. The SQLSTATE travels beside it for the store's retry and
// mapping decisions.
//
// One PgConnection per thread; the results it hands out may outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/variant.h"

struct pg_conn;
struct pg_result;

namespace tolvane::services::internal {

struct PgConnectParams;

// SQLSTATEs the store reacts to.
inline constexpr std::string_view kSqlStateUniqueViolation = "23505";
inline constexpr std::string_view kSqlStateForeignKeyViolation = "23503";
inline constexpr std::string_view kSqlStateSerializationFailure = "40001";
inline constexpr std::string_view kSqlStateDeadlock = "40P01";
inline constexpr std::string_view kSqlStateQueryCanceled = "57014";
inline constexpr std::string_view kSqlStateInsufficientPrivilege = "42501";
inline constexpr std::string_view kSqlStateUndefinedTable = "42P01";

class PgError : public Error {
 public:
  PgError(int32_t number, std::string description, std::string sqlstate, bool connection_lost,
          std::size_t failed_statement, std::string reason = std::string())
      : Error(number, "", std::move(description)),
        sqlstate_(std::move(sqlstate)),
        connection_lost_(connection_lost),
        failed_statement_(failed_statement),
        reason_(std::move(reason)) {}

  // The server's SQLSTATE ("" when the failure was the client's or the
  // connection's).
  const std::string& SqlState() const { return sqlstate_; }
  // True when the connection is gone (the server closed it, was stopped or
  // is unreachable).
  bool ConnectionLost() const { return connection_lost_; }
  // A serialization failure or a deadlock: the transaction was rolled back
  // and may be run again.
  bool Retryable() const {
    return sqlstate_ == kSqlStateSerializationFailure || sqlstate_ == kSqlStateDeadlock;
  }
  // The index of the statement of a batch that failed (0 for Exec). The
  // server ran none of the statements after it.
  std::size_t FailedStatement() const { return failed_statement_; }
  // The part of the description after what was being done: the server's
  // answer in the services' words ("the login may not do this (...)").
  const std::string& Reason() const { return reason_; }

 private:
  std::string sqlstate_;
  bool connection_lost_;
  std::size_t failed_statement_;
  std::string reason_;
};

class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(pg_result* result) : result_(result) {}
  ~PgResult();
  PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  PgResult& operator=(PgResult&& other) noexcept;
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  pg_result* get() const { return result_; }
  int Rows() const;
  int Columns() const;
  std::string ColumnName(int col) const;
  bool IsNull(int row, int col) const;
  std::string_view Text(int row, int col) const;
  std::optional<std::string> OptionalText(int row, int col) const;
  int64_t Int(int row, int col) const;
  // The value as a Variant: integers as Long when they fit (else Double),
  // floating and numeric values as Double, booleans as Boolean, anything
  // else as its text, NULL as Null.
  Variant Value(int row, int col) const;
  // The number of rows a command touched (DELETE, UPDATE, INSERT).
  int64_t Affected() const;

 private:
  pg_result* result_ = nullptr;
};

// The parameters of one statement, in text form ($1, $2, ... in order).
// Text values must hold no NUL character (the server cannot store one):
// Add raises kErrChangeRefused for such a text.
class PgParams {
 public:
  PgParams& Add(int64_t value);
  PgParams& Add(std::string_view value);
  PgParams& Add(const std::string& value) { return Add(std::string_view(value)); }
  PgParams& Add(const char* value) { return Add(std::string_view(value)); }
  PgParams& Add(const std::optional<std::string>& value);
  PgParams& AddNull();
  // An array literal of integers ("{1,2,3}") or of texts, nullopt as NULL.
  PgParams& AddIntArray(const std::vector<int64_t>& values);
  PgParams& AddTextArray(const std::vector<std::string>& values);
  PgParams& AddTextArray(const std::vector<std::optional<std::string>>& values);

  std::size_t Size() const { return values_.size(); }
  const std::vector<std::optional<std::string>>& Values() const { return values_; }

 private:
  std::vector<std::optional<std::string>> values_;
};

struct PgStatement {
  std::string sql;
  PgParams params;
};

class PgConnection {
 public:
  // Connects with `params`. Raises kErrStoreUnavailable naming the location
  // (without its password) and libpq's reason.
  static std::unique_ptr<PgConnection> Connect(const PgConnectParams& params);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  pg_conn* get() const { return conn_; }
  // The location as it may be shown.
  const std::string& Display() const { return display_; }
  // The login the server authenticated.
  std::string Login() const;

  // Reads whatever the server sent while the connection was idle and
  // reconnects when it has closed the connection (a restart, an idle
  // timeout, a terminated backend). Called before a store call starts,
  // never inside a transaction. Raises kErrStoreUnavailable when the
  // server cannot be reached again.
  void ReopenIfClosed();
  // True when the connection is gone.
  bool Broken() const;
  // True inside a transaction block (also a failed one).
  bool InTransaction() const;

  // Runs one statement. Raises PgError; `what` opens the description
  // ("reading the barcodes of an item").
  PgResult Exec(std::string_view what, std::string_view sql, const PgParams& params = {});
  // Runs statements without parameters (several, separated by ';').
  void ExecScript(std::string_view what, const std::string& sql);
  // Runs `statements` in one round trip, in order, and answers a result
  // for each. When one fails the rest are skipped by the server and the
  // first failure raises (after every result has been read).
  std::vector<PgResult> Batch(std::string_view what, const std::vector<PgStatement>& statements);

  // Rolls back an open transaction; quiet when the connection is gone.
  void RollbackQuietly();

 private:
  PgConnection(pg_conn* conn, std::string display) : conn_(conn), display_(std::move(display)) {}

  [[noreturn]] void RaiseFor(std::string_view what, const pg_result* result,
                             std::size_t statement = 0) const;
  void SendAll(std::string_view what, const std::vector<PgStatement>& statements);

  pg_conn* conn_;
  std::string display_;
};

// A text array literal of `values` for PgParams ("{\"a\",NULL}").
std::string PgTextArrayLiteral(const std::vector<std::optional<std::string>>& values);

}  // namespace tolvane::services::internal
