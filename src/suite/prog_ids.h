// prog_ids.h
//
// The ProgIDs of the suite's outside components, written as each call site
// uses them. ProgID lookup ignores letter case, so the two spellings of the
// barcode services name the same registration.
#pragma once

namespace tolvane {

inline constexpr const char* kProgIdClientBarCode = "Tolvane.clsClientBarCode";
inline constexpr const char* kProgIdBarCodeInfo = "Sarnix.clsServerBarCodeInfo";
inline constexpr const char* kProgIdBarcodeInfo = "Sarnix.clsServerBarcodeInfo";
inline constexpr const char* kProgIdBarCodeUpdate = "Sarnix.clsServerBarCodeUpdate";
inline constexpr const char* kProgIdBarcodeUpdate = "Sarnix.clsServerBarcodeUpdate";
inline constexpr const char* kProgIdItemInfo = "Olmet.ItemInfo";
inline constexpr const char* kProgIdGLData = "Bratch.GLData";
inline constexpr const char* kProgIdErrorFramework = "Pruvel.Zent";
inline constexpr const char* kProgIdShareProps = "Caddel.ShareProps";
inline constexpr const char* kProgIdHelp = "Hesk.ClsCHMHelp";
inline constexpr const char* kProgIdLangInfo = "Ambry.LangInfo";
inline constexpr const char* kProgIdResLoader = "Tiplow.Loader";
inline constexpr const char* kProgIdFormResLoader = "Lorrin.LorrinLoader";

}  // namespace tolvane
