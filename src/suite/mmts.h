// mmts.h
//
// MMTS: the property string of the session and the help key. The property
// string is fetched from "Caddel.ShareProps", keyed by the process id, before
// every business-service call; nothing is cached. The help object is created
// on the first F1 and kept for the thread (g_oHelp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/variant.h"
#include "suite/services.h"

namespace tolvane {

inline constexpr int32_t kHelpTopicBarCode = 370094;

// The help service object of this thread, nothing until the first F1.
inline thread_local std::shared_ptr<IHelp> g_oHelp;

// GetShareProperty("PropsString") as text. Raises what the lookup raises.
std::string GetPropsString();

// Asks "Caddel.ShareProps" for `sName` of this process: once to see the
// kind of value, once to take it. An object comes back as the object itself.
Variant GetShareProperty(const std::string& sName);

// F1 (112): shows help topic `lHelpID` through the thread's help object
// (created on first use) and answers True. Any other key: False, nothing
// created. Raises what creating or calling the help service raises.
bool ShowHelpByKey(int16_t nKeyCode, int32_t lHelpID, std::string sHelpArg3, int32_t lHelpArg4,
                   std::string sHelpArg5, int32_t lHelpArg6);

}  // namespace tolvane
