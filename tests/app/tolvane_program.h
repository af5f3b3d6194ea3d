// tolvane_program.h
//
// The fixture of the end-to-end tests of the `tolvane` program: each test
// runs the built binary (or the one TOLVANE_BIN names, for example an
// installed one) in a temporary folder of its own, against a real SQLite
// store there, and reads what the program printed and wrote. With
// TOLVANE_E2E_STORE=postgres the store is a new database of the PostgreSQL
// server that TOLVANE_PG names instead (tests/services/pg_test_server.h).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "services/pg_test_server.h"
#include "support/temp_dir.h"

namespace tolvane::app {

using Json = nlohmann::json;

inline std::string Binary() {
  const char* bin = std::getenv("TOLVANE_BIN");
  return bin && *bin ? bin : TOLVANE_APP_BINARY;
}

inline std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;

  // The JSON lines of standard output.
  std::vector<Json> Events() const {
    std::vector<Json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) events.push_back(Json::parse(line));
    }
    return events;
  }
  std::vector<Json> EventsOf(const std::string& kind) const {
    std::vector<Json> found;
    for (Json& event : Events()) {
      if (event["event"] == kind) found.push_back(std::move(event));
    }
    return found;
  }
};

// The barcodes of the demo that the tests refer to.
inline constexpr const char* kColaBarcode = "6901234567892";  // item 1001, "01.001" 可口可乐 500ml

class TolvaneProgram : public ::testing::Test {
 protected:
  // True when the tests run against a server store.
  static bool OnServer() {
    const char* kind = std::getenv("TOLVANE_E2E_STORE");
    return kind && std::string(kind) == "postgres";
  }

  void SetUp() override {
    if (!OnServer()) return;
    if (services::testing::PgTestServer::SkipOrFailWithoutServer()) GTEST_SKIP();
    store_ = services::testing::PgTestServer::NewDatabase();
  }

  void TearDown() override {
    if (OnServer() && store_.rfind("postgresql://", 0) == 0) {
      services::testing::PgTestServer::DropDatabase(store_);
    }
  }

  // Runs `tolvane ARGS` in the test's folder, with `input` on standard
  // input, English texts (LANGUAGE cleared) and the folder as home. `env`
  // goes in front (NAME=value ...).
  // `out` is where standard output goes (by default a file read back; "&N"
  // is the test's open descriptor N).
  ProgramRun Tolvane(const std::vector<std::string>& args, const std::string& input = "",
                     const std::string& env = "", const std::string& out = "") {
    WriteFile(dir_ / "stdin", input);
    std::string command = shell_prefix_ + "cd " + ShellQuote(dir_.string()) + " && HOME=" +
                          ShellQuote(dir_.string()) + " XDG_DATA_HOME=" +
                          ShellQuote((dir_ / "data").string()) + " LC_ALL=en_US.UTF-8 LANGUAGE= " +
                          env + " " + ShellQuote(Binary());
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    command += " <stdin >" +
               (out.empty()      ? std::string("stdout")
                : out[0] == '&' ? out
                                 : ShellQuote(out)) +
               " 2>stderr";
    int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(dir_ / "stdout");
    run.err = ReadFile(dir_ / "stderr");
    return run;
  }

  // The same on the test's store, in English. On a server store, whose
  // user is the database login, a leading "--user NAME" logs in as NAME.
  ProgramRun OnStore(std::vector<std::string> args, const std::string& input = "",
              const std::string& env = "") {
    std::string location = store_;
    if (OnServer() && args.size() >= 2 && args[0] == "--user") {
      location = services::testing::PgTestServer::AsLogin(store_, args[1]);
    }
    args.insert(args.begin(), {"--store", location, "--lang", "en"});
    return Tolvane(args, input, env);
  }

  void SeedDemo() {
    ProgramRun run = OnStore({"init", "--demo"});
    ASSERT_EQ(run.status, 0) << run.err;
  }

  // Runs `sql` on the store file (or the SQLite file `file`), as another
  // tool would.
  void Sql(const std::string& sql, const std::string& file = "") {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.empty() ? store_.c_str() : file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // The first column of the first row of `sql` with ?1 bound to `text`, on
  // the store file (or the SQLite file `file`); 0 when there is no row.
  int64_t SqlInt(const std::string& sql, const std::string& text, const std::string& file = "") {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.empty() ? store_.c_str() : file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    const int64_t value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
  }

  // Overwrites page `page` (from 1; 4096 bytes) of the store file.
  void Overwrite(int64_t page) {
    std::fstream file(store_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * 4096);
    const std::string junk(4096, 'Z');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }

  // Shell commands run before the program, e.g. "ulimit -f 100; ".
  std::string shell_prefix_;
  testing::TempDir temp_{"app"};
  const std::filesystem::path dir_ = temp_.Path();
  std::string store_ = (dir_ / "store.db").string();
};

}  // namespace tolvane::app
