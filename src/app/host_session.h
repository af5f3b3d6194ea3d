// host_session.h
//
// HostSession is what the program does before it calls the component, as a
// host of the suite does: it registers the real services and the public
// class with the object registry, and sets the session's property string
// (store, user, language) through "Caddel.ShareProps" for its own process
// id, where every service call of the component fetches it.
//
// Also where the defaults of the global options come from: the store at
// $XDG_DATA_HOME/tolvane/store.db (~/.local/share/tolvane/store.db when
// XDG_DATA_HOME is unset or not absolute), the user the program runs as
// (none on a server store, whose user is the database login), and the
// language of the locale.
//
// Once per process, on the UI thread.
#pragma once

#include <string>

#include "app/redactor.h"
#include "services/messages.h"
#include "services/session.h"

namespace tolvane::app {

struct GlobalOptions {
  std::string store;  // empty: DefaultStorePath()
  std::string user;   // empty: DefaultUserName()
  std::string lang;   // empty: the locale's
};

std::string DefaultStorePath();
std::string DefaultUserName();
std::string DefaultLanguage();

// The session for the options, defaults filled in. The password of a
// server store comes from the environment variable TOLVANE_PASSWORD, which
// the store reads itself (it is not put in the session); it is handed to
// `redactor` so that it never appears in what is printed.
services::Session MakeSession(const GlobalOptions& options, Redactor& redactor);

// Registers the services and the component and sets the property string.
// Raises what the shared-properties service raises.
void StartSession(const services::Session& session);

// True when `location` is a file path (not a server URL) with no file at it.
bool StoreFileMissing(const std::string& location);

// While it lives, the services' texts (the refusals of a store the program
// opens itself, of a filter it compiles) speak the session's language, as
// in a service call. It keeps the property string the scope names.
class SessionTexts {
 public:
  explicit SessionTexts(const services::Session& session)
      : props_(session.ToPropsString()), scope_(props_) {}

 private:
  std::string props_;
  services::ScopedServiceSession scope_;
};

}  // namespace tolvane::app
