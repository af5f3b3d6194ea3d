// gfunc.h
//
// GFunc: general helpers of the component. Free functions; thread-safe.
#pragma once

#include <string>

#include "platform/error.h"

namespace tolvane {

// The source chain for re-raising `current` from procedure `sProcName` of
// class `sQualifiedName` ("Library.Class"): the error's source, then either
// the part of the name from its first "." on (when the source is exactly
// the library part) or "->" and the whole name, then "." and the procedure.
// Raises kErrInvalidProcedureCall when `sQualifiedName` holds no ".".
std::string GetErrSource(const Error& current, const std::string& sQualifiedName,
                         const std::string& sProcName);

}  // namespace tolvane
