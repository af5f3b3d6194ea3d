#include "services/session.h"

#include <algorithm>
#include <optional>

#include "platform/error.h"
#include "platform/text.h"

namespace tolvane::services {
namespace {

[[noreturn]] void RaiseSyntax(std::size_t pos, std::string_view what) {
  RaiseInternal(kErrInvalidProcedureCall, "the property string is malformed at character " +
                                              std::to_string(pos + 1) + ": " + std::string(what));
}

}  // namespace

std::string QuotePropValue(std::string_view value) {
  bool needs_quotes = value.empty() || value.front() == ' ' || value.back() == ' ' ||
                      value.find_first_of(";=\"") != std::string_view::npos;
  if (!needs_quotes) return std::string(value);
  return "\"" + ReplaceAll(value, "\"", "\"\"") + "\"";
}

Session ParseSession(std::string_view props) {
  Session session;
  std::size_t pos = 0;
  const std::size_t n = props.size();
  auto skip_spaces = [&] {
    while (pos < n && props[pos] == ' ') ++pos;
  };
  while (true) {
    skip_spaces();
    if (pos >= n) break;
    if (props[pos] == ';') {  // an empty pair
      ++pos;
      continue;
    }
    std::size_t key_start = pos;
    while (pos < n && props[pos] != '=' && props[pos] != ';') ++pos;
    if (pos >= n || props[pos] != '=') RaiseSyntax(key_start, "a key must be followed by '='");
    std::string key = ToLowerAscii(TrimSpaces(props.substr(key_start, pos - key_start)));
    if (key.empty()) RaiseSyntax(key_start, "a key is missing before '='");
    ++pos;  // '='
    skip_spaces();
    std::string value;
    if (pos < n && props[pos] == '"') {
      std::size_t quote_start = pos++;
      bool closed = false;
      while (pos < n) {
        if (props[pos] == '"') {
          if (pos + 1 < n && props[pos + 1] == '"') {
            value.push_back('"');
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        value.push_back(props[pos++]);
      }
      if (!closed) RaiseSyntax(quote_start, "a quoted value is not closed");
      skip_spaces();
      if (pos < n && props[pos] != ';') RaiseSyntax(pos, "expected ';' after a quoted value");
    } else {
      std::size_t value_start = pos;
      while (pos < n && props[pos] != ';') {
        if (props[pos] == '"' || props[pos] == '=') {
          RaiseSyntax(pos, "a value holding '\"' or '=' must be quoted");
        }
        ++pos;
      }
      value = std::string(TrimSpaces(props.substr(value_start, pos - value_start)));
    }
    if (pos < n) ++pos;  // ';'
    if (key == "store") session.store = value;
    else if (key == "user") session.user = value;
    else if (key == "lang") session.lang = value;
    else if (key == "password") session.password = value;
    else session.extra[key] = value;
  }
  return session;
}

std::string Session::ToPropsString() const {
  std::string out;
  auto add = [&out](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    out += std::string(key) + "=" + QuotePropValue(value) + ";";
  };
  add("store", store);
  add("user", user);
  add("lang", lang);
  add("password", password);
  for (const auto& [key, value] : extra) add(key, value);
  return out;
}

namespace {

// The keys under which connection texts carry a password.
bool IsSecretKey(std::string_view key) {
  const std::string lower = ToLowerAscii(key);
  return lower == "password" || lower == "pwd" || lower == "passwd" || lower == "sslpassword";
}

bool IsKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `text` with %XX sequences decoded, as a client library reads a URL.
std::string PercentDecoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
        hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A key of a key=value list at `at` (after blanks, at the start or after a
// separator): the key's end and the position after its '=' and the blanks
// that follow, or nothing.
struct KeyAt {
  std::size_t key_end = 0;
  std::size_t value_start = 0;
};
std::optional<KeyAt> ReadKey(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsKeyChar(text[end])) ++end;
  if (end == at) return std::nullopt;
  std::size_t eq = end;
  while (eq < text.size() && IsBlank(text[eq])) ++eq;
  if (eq >= text.size() || text[eq] != '=') return std::nullopt;
  std::size_t value = eq + 1;
  while (value < text.size() && IsBlank(text[value])) ++value;
  return KeyAt{end, value};
}

// Where the value that starts at `at` ends: a quoted value ('...' with \'
// or '' inside, "..." with "" inside, {...} with }} inside) at its closing
// mark, any other at the next ';', or at blanks that a next key follows.
std::size_t ValueEnd(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  const char open = text[at];
  if (open == '\'' || open == '"' || open == '{') {
    const char close = open == '{' ? '}' : open;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      if (open == '\'' && text[i] == '\\') {
        ++i;
        continue;
      }
      if (text[i] == close) {
        if (i + 1 < text.size() && text[i + 1] == close) {
          ++i;
          continue;
        }
        return i + 1;
      }
    }
    return text.size();
  }
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == ';') return i;
    if (IsBlank(text[i])) {
      std::size_t next = i;
      while (next < text.size() && IsBlank(text[next])) ++next;
      if (next >= text.size() || ReadKey(text, next)) return i;
    }
  }
  return text.size();
}

// Visits every key of `text` read as a key=value list, separated by blanks
// (as libpq's connection strings) or by ';' (as the property string and
// the ODBC and ADO connection strings): `visit(key, value_start,
// value_end)`.
template <typename Visit>
void ForEachKey(std::string_view text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (IsBlank(text[i]) || text[i] == ';')) ++i;
    std::optional<KeyAt> key = ReadKey(text, i);
    if (!key) {
      // Not a key here: go on after the next separator.
      while (i < text.size() && !IsBlank(text[i]) && text[i] != ';') ++i;
      continue;
    }
    const std::size_t end = ValueEnd(text, key->value_start);
    visit(text.substr(i, key->key_end - i), key->value_start, end);
    i = std::max(end, key->value_start + 1);
  }
}

// `text` without its password entries (key, value and the separator after
// them), as a URL loses its password parameters.
std::string RedactKeyValueSecrets(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  ForEachKey(text, [&](std::string_view key, std::size_t, std::size_t end) {
    if (!IsSecretKey(key)) return;
    const auto key_start = static_cast<std::size_t>(key.data() - text.data());
    out += std::string(text.substr(copied, key_start - copied));
    if (end < text.size() && text[end] == ';') {
      ++end;
    } else {
      while (end < text.size() && IsBlank(text[end])) ++end;
    }
    copied = end;
  });
  out += std::string(text.substr(copied));
  return out;
}

// The scheme of a URL ("postgresql" of "postgresql://..."), lower case, or
// "" when `text` is no URL.
std::string UrlScheme(std::string_view text) {
  std::size_t end = text.find("://");
  if (end == std::string_view::npos || end == 0) return {};
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      return {};
    }
  }
  return ToLowerAscii(text.substr(0, end));
}

}  // namespace

bool NamesConnectionParameters(std::string_view location) {
  static constexpr const char* kKeys[] = {
      "host",     "hostaddr", "port",    "dbname",   "user",     "password",
      "passfile", "sslmode",  "service", "options",  "server",   "database",
      "uid",      "pwd",      "passwd",  "driver",   "provider", "dsn",
      "sslpassword", "connect_timeout", "application_name", "trusted_connection"};
  bool found = false;
  ForEachKey(location, [&](std::string_view key, std::size_t, std::size_t) {
    const std::string lower = ToLowerAscii(key);
    for (const char* known : kKeys) {
      if (lower == known) found = true;
    }
  });
  return found;
}

std::string RedactStoreLocation(std::string_view original) {
  const std::string scheme = UrlScheme(TrimSpaces(original));
  if (scheme.empty()) return RedactKeyValueSecrets(original);
  std::string lower = ToLowerAscii(original);
  std::size_t scheme_end = lower.find("://");

  std::size_t authority_start = scheme_end + 3;
  // A client library takes the user part to the last '@' before the path,
  // so that a password may hold '?' or '#' unescaped: that password goes
  // first. What is left is then read as a URL whose authority ends at the
  // first '/', '?' or '#', and loses the password of either reading.
  std::string unpassworded(original);
  std::size_t path_start = unpassworded.find('/', authority_start);
  std::size_t user_end = unpassworded.substr(0, path_start).rfind('@');
  if (user_end != std::string::npos && user_end >= authority_start) {
    std::size_t colon = unpassworded.find(':', authority_start);
    if (colon < user_end) unpassworded.erase(colon, user_end - colon);
  }
  std::string_view location = unpassworded;
  std::size_t authority_end = location.find_first_of("/?#", authority_start);
  if (authority_end == std::string_view::npos) authority_end = location.size();
  std::string_view authority = location.substr(authority_start, authority_end - authority_start);
  std::string out(location.substr(0, authority_start));
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view user_info = authority.substr(0, at);
    out += std::string(user_info.substr(0, user_info.find(':')));
    out += std::string(authority.substr(at));
  } else {
    out += std::string(authority);
  }

  std::string_view rest = location.substr(authority_end);
  std::size_t query = rest.find('?');
  if (query == std::string_view::npos) return out + std::string(rest);
  std::size_t fragment = rest.find('#', query);
  out += std::string(rest.substr(0, query));
  std::string_view params = rest.substr(query + 1, fragment == std::string_view::npos
                                                        ? std::string_view::npos
                                                        : fragment - query - 1);
  std::string kept;
  while (!params.empty()) {
    std::size_t amp = params.find('&');
    std::string_view param = params.substr(0, amp);
    std::string key = PercentDecoded(param.substr(0, param.find('=')));
    if (!IsSecretKey(key) && !param.empty()) {
      if (!kept.empty()) kept += "&";
      kept += std::string(param);
    }
    if (amp == std::string_view::npos) break;
    params = params.substr(amp + 1);
  }
  if (!kept.empty()) out += "?" + kept;
  if (fragment != std::string_view::npos) out += std::string(rest.substr(fragment));
  return out;
}

std::string Session::Describe() const {
  std::string out =
      "store " + (store.empty() ? std::string("(default)") : RedactStoreLocation(store));
  if (!user.empty()) out += ", user " + user;
  if (!lang.empty()) out += ", language " + lang;
  return out;
}

}  // namespace tolvane::services
