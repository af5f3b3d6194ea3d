// shared_props.h
//
// SharedProps is "Caddel.ShareProps": named properties kept per process
// id, in memory, for the life of the process. Every SharedProps object of
// the process sees the same table, so a host sets the property string once
// (SetProperty(getpid(), "PropsString", ...)) and every later lookup finds
// it. Names compare without regard to ASCII case.
//
// Thread-safe. A stored object is handed out as the same reference; the
// object itself is as thread-safe as its own type.
#pragma once

#include <string>

#include "suite/services.h"

namespace tolvane::services {

class SharedProps : public ISharedProps {
 public:
  SharedProps() = default;

  // The value stored for the process under `name`, or Empty when none is.
  Variant GetProperty(int32_t& process_id, std::string& name) override;
  // Stores `value`, replacing an earlier one; an Empty value removes it.
  void SetProperty(int32_t process_id, const std::string& name, Variant value) override;
};

}  // namespace tolvane::services
