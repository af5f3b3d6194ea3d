// label_error.h
//
// LabelError: a label that cannot be made (a barcode its symbology cannot
// encode, a label too small for its barcode, a file that cannot be
// written). Its text says which and why, for the clerk.
//
// The text is written as the windows write theirs: in simplified Chinese,
// translated by the catalogues without a message context, with {fields}
// filled in after the translation. what() is that text in simplified
// Chinese; a host that speaks another language translates Key() and fills
// the translation with Text().
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::labels {

class LabelError : public std::runtime_error {
 public:
  struct Field {
    std::string name;
    std::string value;
  };

  explicit LabelError(std::string key, std::vector<Field> fields = {});

  // The text before translation, {fields} and all.
  const std::string& Key() const { return key_; }
  // `translated` (Key() in the host's language) with every field filled.
  std::string Text(const std::string& translated) const;

 private:
  std::string key_;
  std::vector<Field> fields_;
};

}  // namespace tolvane::labels
