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

// The keys of the errors of a file that could not be written, whole or
// at all: failed output, where the others refuse what was asked.
inline constexpr const char* kFileNotWritten = "无法写入 {file}：{reason}";
inline constexpr const char* kNoMemoryToWrite = "写入 {file} 时内存不足";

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
  // True for kFileNotWritten and kNoMemoryToWrite.
  bool IsWriteFailure() const { return key_ == kFileNotWritten || key_ == kNoMemoryToWrite; }

 private:
  std::string key_;
  std::vector<Field> fields_;
};

}  // namespace tolvane::labels
