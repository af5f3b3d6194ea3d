// pg_test_server.h
//
// The PostgreSQL server the tests of the server store run against.
// TOLVANE_PG names it: the location of its maintenance database as a
// superuser (scripts/pg_server.sh starts a throwaway one and sets it, and
// scripts/test.sh does so for the whole suite). Without TOLVANE_PG those
// tests are skipped, with a message; under CI (CI set) they fail instead,
// so a CI run never passes without them.
//
// Each test gets a database of its own, dropped afterwards. Logins are
// made on demand, in the clerk role that init grants (trusted by the
// throwaway server, so they need no password).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "services/internal/pg_connection.h"
#include "services/internal/pg_location.h"

namespace tolvane::services::testing {

class PgTestServer {
 public:
  // TOLVANE_PG, or "" when it is unset.
  static std::string BaseLocation() {
    const char* base = std::getenv("TOLVANE_PG");
    return base && *base ? std::string(base) : std::string();
  }

  // Why the server tests cannot run ("" when they can).
  static std::string Unavailable() {
    if (!BaseLocation().empty()) return {};
    return "TOLVANE_PG names no PostgreSQL server (run the tests through scripts/test.sh, or "
           "under scripts/pg_server.sh run)";
  }

  // Call first in a test of the server store: skips it (or fails it under
  // CI) when no server is named.
  static bool SkipOrFailWithoutServer() {
    std::string why = Unavailable();
    if (why.empty()) return false;
    const char* ci = std::getenv("CI");
    if (ci && *ci) {
      ADD_FAILURE() << why << "; CI must run the PostgreSQL tests";
    } else {
      GTEST_LOG_(INFO) << "skipped: " << why;
    }
    return true;
  }

  // `base` with another database name and login ("" keeps the login).
  static std::string WithDatabase(const std::string& base, const std::string& database,
                                  const std::string& login = "") {
    std::size_t authority = base.find("://") + 3;
    std::size_t path = base.find('/', authority);
    std::size_t query = base.find('?', authority);
    std::string host =
        base.substr(authority, (path == std::string::npos ? query : path) - authority);
    if (!login.empty()) {
      std::size_t at = host.rfind('@');
      host = login + "@" + (at == std::string::npos ? host : host.substr(at + 1));
    }
    std::string tail = query == std::string::npos ? "" : base.substr(query);
    return base.substr(0, authority) + host + "/" + database + tail;
  }

  // A connection of the test's own to `location`.
  static std::unique_ptr<internal::PgConnection> Connect(const std::string& location) {
    return internal::PgConnection::Connect(internal::PgConnectParamsFor(location));
  }

  // A new, empty database; answers its location (as the superuser).
  static std::string NewDatabase() {
    static std::atomic<int> counter{0};
    std::string name = "tolvane_t_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    Connect(BaseLocation())->Exec("creating a test database", "CREATE DATABASE " + name);
    return WithDatabase(BaseLocation(), name);
  }

  static void DropDatabase(const std::string& location) {
    std::size_t slash = location.find('/', location.find("://") + 3);
    std::string name = location.substr(slash + 1, location.find('?', slash) - slash - 1);
    Connect(BaseLocation())
        ->Exec("dropping a test database", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  }

  // `location` as login `user`, which is made a login in the clerk role
  // when it is not one yet; "" answers `location` itself.
  static std::string AsLogin(const std::string& location, const std::string& user) {
    if (user.empty()) return location;
    Connect(location)->ExecScript(
        "making a test login",
        "DO $$ BEGIN "
        "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" +
            user +
            "') THEN "
            "BEGIN CREATE ROLE \"" +
            user +
            "\" LOGIN; "
            "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END; END IF; "
            "IF NOT pg_has_role('" +
            user +
            "', 'tolvane_clerk', 'MEMBER') THEN "
            "BEGIN GRANT tolvane_clerk TO \"" +
            user +
            "\"; "
            "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END; END IF; "
            "END $$");
    std::size_t slash = location.find('/', location.find("://") + 3);
    std::string database = location.substr(slash + 1, location.find('?', slash) - slash - 1);
    return WithDatabase(location, database, user);
  }
};

}  // namespace tolvane::services::testing
