// pg_location.h
//
// How a store location of the form
//
//   postgresql://[user@]host[:port]/dbname[?param=value&...]
//
// (or postgres://) becomes libpq's connection parameters. Everything libpq
// reads in such a URL works (several hosts, a socket folder as host, TLS
// and keepalive parameters, service=, passfile=): the URL goes to libpq
// whole, after three checks of ours.
//
// The password never travels in the location: one in the user part or as
// a password= or sslpassword= parameter is refused. It comes from the
// environment variable TOLVANE_PASSWORD when that is set (and not empty),
// or else from libpq's own sources: its password file (~/.pgpass, or
// passfile=), its service file (service=) or PGPASSWORD.
//
// Added to what the URL says: client_encoding UTF8 (always; the store
// speaks UTF-8), fallback_application_name "tolvane", and connect_timeout
// kDefaultConnectTimeoutSeconds unless the URL sets one.
//
// Pure functions (reading the environment).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::services::internal {

inline constexpr int kDefaultConnectTimeoutSeconds = 10;

// Where the password comes from, as refusals say it (the word itself is
// kept out of what the program prints), in the services' language.
std::string PgSecretSources();

struct PgConnectParams {
  // For PQconnectdbParams with expand_dbname set: keywords[0] is "dbname"
  // and values[0] the URL.
  std::vector<std::string> keywords;
  std::vector<std::string> values;
  // The location as it may be shown (no password).
  std::string display;
};

// The connection parameters for `location`. Raises kErrSessionInvalid, with
// a description that holds no password, for a location that is no
// postgresql:// URL, that libpq cannot read, or that holds a password.
PgConnectParams PgConnectParamsFor(std::string_view location);

}  // namespace tolvane::services::internal
