// filter_limits.h
//
// Limits of the filter language that the barcode info service reads
// (GetAllIDSet, SeachBarCode; services/filter.h): a caller that builds a
// filter of its own keeps within them.
#pragma once

#include <cstddef>

namespace tolvane {

// Values in one in-list ("FID in (1,2,...)").
inline constexpr std::size_t kMaxFilterInValues = 1000;

}  // namespace tolvane
