// change_set_json.h
//
// Change-set files: a JSON array of barcode records, each an object with
// exactly the keys of the barcode record (suite/barcode_record.h) and their
// types:
//
//   [{"Mode":"0","NO":"1","FTypeID":4,"FItemID":1001,
//     "FBarCode":"6901234567892","FRemark":"","FID":""}]
//
// "FTypeID" and "FItemID" are whole numbers (32-bit), the other five are
// strings. What the values mean is the update service's business; the file
// format is checked here, so that a file that is not a change set never
// reaches it. Thread-compatible.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/record_vector.h"

namespace tolvane::app {

// Reads a change-set file. Raises InputError at the first fault: text that is
// not JSON, a top level that is no array, an element that is no object, an
// unknown or repeated key, a value of the wrong type (a number out of the
// 32-bit range included), or a record that lacks a key (reported at the
// record's opening brace). The records keep the file's key order.
std::shared_ptr<RecordVector> ParseChangeSet(std::string_view text);

// A vector of records as JSON: each record an object with its keys in order;
// numbers stay numbers, strings strings, Empty and Null become null. Used
// for change-set files and the "result" event.
nlohmann::ordered_json ChangeSetToJson(const RecordVector& records);

// The file text: one record a line, so that a person can read and diff it.
std::string WriteChangeSet(const RecordVector& records);

}  // namespace tolvane::app
