/*
 * Works out the store, user and language of a run from the options and the environment, then
 * publishes them for the service calls. MakeSession fills the gaps and hands the password to the
 * redactor, so it has to run before anything that might contain the password is printed.
 * StartSession then registers the services and sets the property string.
 */
#include "app/host_session.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "component/registration.h"
#include "platform/object_registry.h"
#include "services/lang_info.h"
#include "services/register_services.h"
#include "services/store_access.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {

std::string DefaultStorePath() {
  std::filesystem::path base;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over like an unset one; next come HOME, the password
  // database and finally the working directory. The function only composes a path and creates
  // nothing.
  if (data_home && *data_home && std::filesystem::path(data_home).is_absolute()) {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home && *home) {
      base = std::filesystem::path(home) / ".local" / "share";
    } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
      base = std::filesystem::path(entry->pw_dir) / ".local" / "share";
    } else {
      base = std::filesystem::current_path();
    }
  }
  return (base / "tolvane" / "store.db").string();
}

std::string DefaultUserName() {
  // The account name of the real user id wins over USER, which is just an environment variable and
  // may be missing or changed.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name) {
    return entry->pw_name;
  }
  const char* user = std::getenv("USER");
  return user && *user ? user : "user";
}

std::string DefaultLanguage() {
  return services::LanguageFromLocale(services::LocaleFromEnvironment());
}

services::Session MakeSession(const GlobalOptions& options, Redactor& redactor) {
  services::Session session;
  session.store = options.store.empty() ? DefaultStorePath() : options.store;
  // On a server store the user is the database login; a --user that names
  // someone else is refused by the services.
  if (!options.user.empty()) {
    session.user = options.user;
  } else if (!services::IsPostgresLocation(session.store)) {
    session.user = DefaultUserName();
  }
  session.lang = options.lang.empty() ? DefaultLanguage() : options.lang;
  // The server store reads TOLVANE_PASSWORD itself: the password never
  // travels in the property string, and is never printed.
  if (const char* password = std::getenv("TOLVANE_PASSWORD"); password && *password) {
    redactor.AddSecret(password);
  }
  return session;
}

void StartSession(const services::Session& session) {
  services::RegisterServices();
  RegisterComponent();
  // Registration has to come first, since the shared-properties object is created by its
  // registered name.
  auto props = CreateObject<ISharedProps>(kProgIdShareProps);
  props->SetProperty(static_cast<int32_t>(getpid()), "PropsString",
                     Variant(session.ToPropsString()));
}

bool StoreFileMissing(const std::string& location) {
  if (services::IsPostgresLocation(location)) return false;
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined, such as one below an
  // unreadable directory, counts as missing.
  return !std::filesystem::exists(location, ec);
}

}  // namespace tolvane::app
