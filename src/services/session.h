// session.h
//
// The session that the property string names: which store, which user and
// which language. The property string is a list of key=value pairs, each
// ended by ';' (the last ';' may be left out). Keys are ASCII names compared
// without regard to case; spaces around keys and values are ignored. A value
// that holds ';', '=', '"' or leading or trailing spaces is written in
// double quotes, a '"' inside them doubled:
//
//   store="/home/ana/tolvane store.db";user=ana;lang=en
//   store=postgresql://127.0.0.1:5432/tolvane;user=li;password="se;cret"
//
// Known keys: store (a SQLite file path, or a postgresql:// URL), user, lang
// ("chs", "cht" or "en"), password (never shown: Describe() and every error
// leave it out). Others are kept in `extra`.
//
// Values; thread-compatible.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tolvane::services {

struct Session {
  std::string store;
  std::string user;
  std::string lang;
  std::string password;
  std::map<std::string, std::string> extra;  // lower-case keys

  // The property string for this session (round-trips through ParseSession).
  std::string ToPropsString() const;
  // A text that is safe to show: store (RedactStoreLocation), user and
  // lang, no secret.
  std::string Describe() const;
};

// Parses a property string. Raises an Error (number 5, source "Tolvane")
// that says at which character the text stopped making sense; the text of
// values is never repeated in the message.
Session ParseSession(std::string_view props);

// `value` quoted when the property string form needs it.
std::string QuotePropValue(std::string_view value);

// A store location (or any connection text) that is safe to show. A URL
// (postgresql://, postgres:// or any other scheme) loses the password of
// its user part ("user:secret@host" becomes "user@host") and every
// password, pwd, passwd and sslpassword parameter of its query (their keys
// read percent-decoded). Any other text is read as a key=value list,
// separated by blanks (a client library's connection string) or by ';'
// (the property string, ODBC and ADO connection strings), and loses every
// such key with its value (a quoted value, '...', "..." or {...}, whole).
// A plain file path comes back unchanged.
std::string RedactStoreLocation(std::string_view location);

// True when `location` reads as connection parameters (host=, dbname=,
// user=, password=, Server=, Database=, ... in a key=value list) rather
// than a file path.
bool NamesConnectionParameters(std::string_view location);

}  // namespace tolvane::services
