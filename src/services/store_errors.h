// store_errors.h
//
// Numbers of the errors that the barcode store and the services raise, in
// the range that components use for their own errors (above the automation
// base, vbObjectError). The source of such an error is the ProgID of the
// service that raised it. Descriptions never hold a password or any other
// secret of the property string.
#pragma once

#include <cstdint>

namespace tolvane::services {

inline constexpr int32_t kErrObjectBase = -2147221504;  // vbObjectError

// The property string names no usable store (no `store` key, or a kind of
// store this build cannot reach).
inline constexpr int32_t kErrSessionInvalid = kErrObjectBase + 1001;
// The store cannot be opened: missing file, not a store, a schema newer
// than this program knows.
inline constexpr int32_t kErrStoreUnavailable = kErrObjectBase + 1002;
// Another program held the store for longer than the busy timeout.
inline constexpr int32_t kErrStoreBusy = kErrObjectBase + 1003;
// The database answered an error while running a statement.
inline constexpr int32_t kErrStoreFailed = kErrObjectBase + 1004;
// The store can be read but not written: a file, folder or disk that this
// program may not write, or a server that refuses writes.
inline constexpr int32_t kErrStoreReadOnly = kErrObjectBase + 1005;
// The disk is full, or the store file reached the file-size limit.
inline constexpr int32_t kErrStoreFull = kErrObjectBase + 1006;
// Reading or writing the store file failed (an I/O error of the system).
inline constexpr int32_t kErrStoreIoError = kErrObjectBase + 1007;
// The store file is damaged (pages overwritten or cut off).
inline constexpr int32_t kErrStoreDamaged = kErrObjectBase + 1008;
// A filter text that is not in the condition language (filter.h).
inline constexpr int32_t kErrFilterRefused = kErrObjectBase + 1010;
// An order text outside the whitelist (order.h).
inline constexpr int32_t kErrOrderRefused = kErrObjectBase + 1011;
// A query for the item-information service that is not a single read-only
// statement over the item tables.
inline constexpr int32_t kErrQueryRefused = kErrObjectBase + 1012;
// A record of a change set that cannot be stored (empty or long text, an
// unknown item or record, a malformed record).
inline constexpr int32_t kErrChangeRefused = kErrObjectBase + 1020;
// A barcode that its item class would hold twice while repeats are off.
inline constexpr int32_t kErrDuplicateBarcode = kErrObjectBase + 1021;
// A barcode asked about that holds a character no barcode may hold
// (suite/barcode_text.h).
inline constexpr int32_t kErrBarcodeRefused = kErrObjectBase + 1022;
// A system option that cannot be set as asked (store_options.h): the store
// holds what the option would forbid, or the login may not change options.
inline constexpr int32_t kErrOptionRefused = kErrObjectBase + 1030;

}  // namespace tolvane::services
