// call_context.h
//
// The call context that the public class shares with its windows: the item
// class, item and call mode of the last DisplayIDs on this thread, and the
// change set that a vector-mode window left for the host. One copy per
// thread (thread_local); a fresh thread starts with 0, 0, 0 and nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/record_vector.h"

namespace tolvane {

// Call modes: 1 writes through the update service; every other value is a
// vector mode, and only 0 hands the change set back to the host.
inline constexpr int32_t kModeDirect = 1;
inline constexpr int32_t kModeVectorReturn = 0;

inline thread_local int32_t g_lTypeID = 0;
inline thread_local int32_t g_lItemID = 0;
inline thread_local int32_t g_lMode = 0;
inline thread_local std::shared_ptr<RecordVector> g_vecResult;

}  // namespace tolvane
