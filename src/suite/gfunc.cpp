/*
 * Extends an error's source text by one link for the procedure that re-raises it.
 */
#include "suite/gfunc.h"

namespace tolvane {

std::string GetErrSource(const Error& current, const std::string& sQualifiedName,
                         const std::string& sProcName) {
  std::size_t dot = sQualifiedName.find('.');
  if (dot == std::string::npos) RaiseInternal(kErrInvalidProcedureCall, "Invalid procedure call or argument");
  std::string head = sQualifiedName.substr(0, dot);
  std::string rest = sQualifiedName.substr(dot);
  const std::string& source = current.Source();
  // rest keeps its dot: with "Lib.Cls" and "Run", source "Lib" gives "Lib.Cls.Run" and source "X"
  // gives "X->Lib.Cls.Run".
  std::string link = source == head ? rest : "->" + sQualifiedName;
  return source + link + "." + sProcName;
}

}  // namespace tolvane
