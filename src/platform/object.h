// object.h
//
// Object is the base of everything that the platform creates by name or
// hands around by reference: service objects, records, vectors, recordsets.
// Such objects are shared (std::shared_ptr); "nothing" is a null pointer.
#pragma once

#include <memory>

#include "platform/export.h"

namespace tolvane {

class TOLVANE_EXPORT Object {
 public:
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

 protected:
  Object() = default;
};

using ObjectPtr = std::shared_ptr<Object>;

}  // namespace tolvane
