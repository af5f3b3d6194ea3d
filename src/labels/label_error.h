// label_error.h
//
// LabelError: a label that cannot be made (a barcode its symbology cannot
// encode, a label too small for its barcode, a file that cannot be
// written). Its text says which and why, for the clerk.
#pragma once

#include <stdexcept>

namespace tolvane::labels {

class LabelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tolvane::labels
