#include "services/internal/pg_location.h"

#include <libpq-fe.h>

#include <cstdlib>

#include "platform/error.h"
#include "platform/text.h"
#include "services/messages.h"
#include "services/session.h"
#include "services/store_errors.h"

namespace tolvane::services::internal {
namespace {

// `why` is a text of the services with a {location} field.
[[noreturn]] void Refuse(const std::string& display, const char* why,
                         std::string reason = std::string()) {
  Raise(kErrSessionInvalid, "",
        ServiceText(why, {{"location", display},
                          {"sources", PgSecretSources()},
                          {"reason", std::move(reason)}}));
}

// The password of the user part ("user:secret@host"), or "" when none; read
// as libpq reads it (up to the last '@' before the path).
std::string UserPartPassword(std::string_view url) {
  std::size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  start += 3;
  std::size_t path = url.find('/', start);
  std::string_view authority =
      url.substr(start, path == std::string_view::npos ? path : path - start);
  std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {};
  std::size_t colon = authority.find(':');
  if (colon == std::string_view::npos || colon > at) return {};
  return std::string(authority.substr(colon + 1, at - colon - 1));
}

// `display` without its parameters, for refusals of a location whose
// parameters the client library reads differently from the redaction (a
// percent-encoded key, say): none of them is shown.
std::string WithoutParameters(const std::string& display) {
  std::size_t query = display.find('?', display.find("://") + 3);
  return query == std::string::npos ? display : display.substr(0, query) + "?...";
}

// `message` with every parameter value of `url` cut out.
std::string WithoutParameterValues(std::string message, std::string_view url) {
  std::size_t query = url.find('?');
  if (query == std::string_view::npos) return message;
  std::string_view params = url.substr(query + 1);
  while (!params.empty()) {
    std::size_t amp = params.find('&');
    std::string_view param = params.substr(0, amp);
    std::size_t equals = param.find('=');
    if (equals != std::string_view::npos && equals + 1 < param.size()) {
      message = ReplaceAll(message, param.substr(equals + 1), "...");
    }
    if (amp == std::string_view::npos) break;
    params = params.substr(amp + 1);
  }
  return message;
}

}  // namespace

std::string PgSecretSources() {
  return ServiceText(
      "A server store takes the login's secret only from the environment variable "
      "TOLVANE_PASSWORD, libpq's passfile (~/.pgpass) or its service file");
}

PgConnectParams PgConnectParamsFor(std::string_view location) {
  std::string url(TrimSpaces(location));
  const std::string display = RedactStoreLocation(url);
  std::size_t scheme_end = url.find("://");
  std::string scheme =
      scheme_end == std::string::npos ? "" : ToLowerAscii(url.substr(0, scheme_end));
  if (scheme != "postgresql" && scheme != "postgres") {
    Refuse(display, ServiceTextLater("The store location {location} is not a postgresql:// URL."));
  }
  // libpq knows the scheme in lower case only.
  url.replace(0, scheme_end, scheme);

  // Checked before libpq reads the URL, so that none of its messages can
  // repeat a piece of a password.
  if (!UserPartPassword(url).empty() || RedactStoreLocation(url) != url) {
    Refuse(display, ServiceTextLater("The store location {location} holds the login's secret. "
                                     "{sources}, never from the location."));
  }

  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (options == nullptr) {
    std::string why = error ? std::string(TrimSpaces(error)) : ServiceText("it cannot be read");
    PQfreemem(error);
    while (!why.empty() && (why.back() == '\n' || why.back() == '.')) why.pop_back();
    Refuse(WithoutParameters(display),
           ServiceTextLater("The store location {location} cannot be read by the PostgreSQL "
                            "client library ({reason})."),
           WithoutParameterValues(why, url));
  }
  bool has_password = false;
  bool has_timeout = false;
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr) continue;
    std::string_view keyword = option->keyword;
    if (keyword == "password" || keyword == "sslpassword") has_password = true;
    if (keyword == "connect_timeout") has_timeout = true;
  }
  PQconninfoFree(options);
  if (has_password) {
    Refuse(WithoutParameters(display),
           ServiceTextLater("The store location {location} holds the login's secret as a "
                            "parameter. {sources}, never from the location."));
  }

  PgConnectParams params;
  params.display = display;
  auto add = [&params](std::string keyword, std::string value) {
    params.keywords.push_back(std::move(keyword));
    params.values.push_back(std::move(value));
  };
  add("dbname", url);
  add("client_encoding", "UTF8");
  add("fallback_application_name", "tolvane");
  if (!has_timeout) add("connect_timeout", std::to_string(kDefaultConnectTimeoutSeconds));
  if (const char* password = std::getenv("TOLVANE_PASSWORD"); password && *password) {
    add("password", password);
  }
  return params;
}

}  // namespace tolvane::services::internal
