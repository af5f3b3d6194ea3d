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

std::string Session::Describe() const {
  std::string out = "store " + (store.empty() ? std::string("(default)") : store);
  if (!user.empty()) out += ", user " + user;
  if (!lang.empty()) out += ", language " + lang;
  return out;
}

}  // namespace tolvane::services
