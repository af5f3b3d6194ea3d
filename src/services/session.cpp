#include "services/session.h"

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

std::string RedactStoreLocation(std::string_view original) {
  std::string lower = ToLowerAscii(original);
  std::size_t scheme_end = lower.find("://");
  if (scheme_end == std::string::npos) return std::string(original);
  std::string_view scheme = std::string_view(lower).substr(0, scheme_end);
  if (scheme != "postgresql" && scheme != "postgres") return std::string(original);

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
    std::string key = ToLowerAscii(param.substr(0, param.find('=')));
    if (key != "password" && key != "sslpassword" && !param.empty()) {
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
