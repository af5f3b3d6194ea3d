/*
 * Reads change-set text into a vector of record dictionaries and writes such a vector back as
 * text. Reading is event driven: the JSON library pulls characters through an iterator that notes
 * the furthest point reached, and a handler fills the current record while it checks depth, key
 * and type. Iterators and handler share that furthest point, from which the handler works out the
 * offsets for its errors. The first fault leaves as a thrown InputError, so a caller gets a
 * complete vector or none.
 */
#include "app/change_set_json.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <set>

#include "app/input_error.h"
#include "app/program_text.h"
#include "platform/record_dict.h"
#include "platform/variant.h"
#include "suite/barcode_record.h"

namespace tolvane::app {
namespace {

using Json = nlohmann::json;

// An input iterator over the file text that remembers how far the JSON
// reader has read, so that each value can be given its position.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* at, const char** reached) : at_(at), reached_(reached) {}
  reference operator*() const { return *at_; }
  // The shared mark moves forward only, so a copy of the iterator that lags behind cannot pull it
  // back.
  TrackingIterator& operator++() {
    ++at_;
    if (at_ > *reached_) *reached_ = at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) {
    return a.at_ == b.at_;
  }
  friend bool operator!=(const TrackingIterator& a, const TrackingIterator& b) {
    return a.at_ != b.at_;
  }

 private:
  const char* at_;
  const char** reached_;
};

bool IsNumberKey(const std::string& key) { return key == kFieldFTypeID || key == kFieldFItemID; }

bool IsRecordKey(const std::string& key) {
  for (const char* name : kBarcodeRecordKeys) {
    if (key == name) return true;
  }
  return false;
}

// Builds the records while the JSON reader walks the text. Every event
// starts at the first character after the previous event that is not white
// space or a separator, which is how each value finds its position.
class ChangeSetReader : public nlohmann::json_sax<Json> {
 public:
  ChangeSetReader(std::string_view text, const char** reached)
      : text_(text), reached_(reached), records_(RecordVector::New()) {
    // The JSON library skips a byte order mark by itself; starting at 3 keeps the first event's
    // offset off those three bytes.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") previous_end_ = 3;
  }

  std::shared_ptr<RecordVector> Records() { return records_; }

  bool null() override { return Misplaced(Tr("null")); }
  bool boolean(bool) override { return Misplaced(Tr("a Boolean")); }
  bool number_integer(number_integer_t value) override { return Integer(value); }
  bool number_unsigned(number_unsigned_t value) override {
    // A plain cast could wrap: 18446744073709551615 would become -1 and pass as a 32-bit number.
    // Whatever exceeds the 32-bit maximum is replaced by the 64-bit maximum, which Integer
    // refuses.
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<int32_t>::max())) {
      return Integer(std::numeric_limits<int64_t>::max());
    }
    return Integer(static_cast<int64_t>(value));
  }
  bool number_float(number_float_t, const string_t&) override {
    // Start moves the position on, so it is called once per event and the offset handed to
    // Misplaced, whose other overload would call it again. A value such as 4.0 arrives here and is
    // refused for a number key although it is whole.
    std::size_t at = Start();
    if (depth_ == 2 && IsNumberKey(key_)) {
      Fail(at, Tr("\"{key}\" must be a whole number", {{"key", key_}}));
    }
    return Misplaced(Tr("a number"), at);
  }
  bool string(string_t& value) override {
    std::size_t at = Start();
    if (depth_ == 2 && !IsNumberKey(key_)) {
      record_->SetValue(key_, Variant(value));
      return true;
    }
    return Misplaced(Tr("a string"), at);
  }
  bool binary(binary_t&) override { return Misplaced(Tr("binary data")); }

  bool start_object(std::size_t) override {
    std::size_t at = Start();
    if (depth_ == 1) {
      ++index_;
      record_ = RecordDict::New();
      record_start_ = at;
      seen_.clear();
      depth_ = 2;
      return true;
    }
    return Misplaced(Tr("an object"), at);
  }
  // Keys arrive only inside a record, since start_object refuses objects elsewhere. The name is
  // kept in key_ because the value comes as a separate event.
  bool key(string_t& name) override {
    std::size_t at = Start();
    if (!IsRecordKey(name)) {
      Fail(at, Tr("record {index} has the unknown key \"{key}\"; the keys are Mode, NO, FTypeID, "
                  "FItemID, FBarCode, FRemark, FID",
                  {{"index", std::to_string(index_)}, {"key", name}}));
    }
    if (!seen_.insert(name).second) {
      Fail(at, Tr("record {index} has the key \"{key}\" twice",
                  {{"index", std::to_string(index_)}, {"key", name}}));
    }
    key_ = name;
    return true;
  }
  bool end_object() override {
    // Called for its side effect: it moves previous_end_ past the brace.
    Start();
    // Unknown and repeated keys were refused on arrival, so with none missing here the record has
    // exactly the expected set.
    for (const char* name : kBarcodeRecordKeys) {
      if (!seen_.count(name)) {
        Fail(record_start_, Tr("record {index} has no key \"{key}\"",
                               {{"index", std::to_string(index_)}, {"key", name}}));
      }
    }
    records_->Add(Variant(record_));
    record_.reset();
    depth_ = 1;
    return true;
  }
  bool start_array(std::size_t) override {
    std::size_t at = Start();
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    return Misplaced(Tr("an array"), at);
  }
  bool end_array() override {
    Start();
    depth_ = 0;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    std::string message = error.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    std::size_t colon = message.find(": ", message.find("column"));
    if (colon != std::string::npos) message = message.substr(colon + 2);
    // The library counts the characters read from 1, offsets here count from 0: position 1 is
    // offset 0. Position 0 must not be lowered, as the unsigned type would wrap.
    Fail(position > 0 ? position - 1 : 0, Tr("not JSON: {reason}", {{"reason", message}}));
  }

 private:
  [[noreturn]] void Fail(std::size_t offset, const std::string& message) const {
    TextPosition at = PositionOf(text_, offset);
    throw InputError(at.line, at.column, message);
  }

  // Returns the offset of the current event and sets where the search for the next one begins. In
  // [{"Mode":"0" the key starts at 2 and the reader has reached 8; the value's search begins at 8,
  // skips the colon and returns 9. After a number the reader has already taken one more character,
  // a separator or a closing brace; the offsets of closing events are discarded, so that does not
  // show.
  std::size_t Start() {
    std::size_t at = previous_end_;
    while (at < text_.size() &&
           (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' || text_[at] == '\r' ||
            text_[at] == ',' || text_[at] == ':')) {
      ++at;
    }
    previous_end_ = static_cast<std::size_t>(*reached_ - text_.data());
    return at;
  }

  bool Integer(int64_t value) {
    std::size_t at = Start();
    if (depth_ == 2 && IsNumberKey(key_)) {
      if (value < std::numeric_limits<int32_t>::min() ||
          value > std::numeric_limits<int32_t>::max()) {
        Fail(at, Tr("\"{key}\" is out of the 32-bit range", {{"key", key_}}));
      }
      record_->SetValue(key_, Variant(static_cast<int32_t>(value)));
      return true;
    }
    return Misplaced(Tr("a number"), at);
  }

  // A value where it does not belong: names what is expected there.
  bool Misplaced(const std::string& what) { return Misplaced(what, Start()); }
  // Does not return: each path ends in Fail, and the bool result lets callers write it as their
  // return value. At depth 1 index_ counts the records begun so far, so after two records the
  // faulty element is number 3.
  bool Misplaced(const std::string& what, std::size_t at) {
    if (depth_ == 0) {
      Fail(at, Tr("a change set is a JSON array of barcode records, not {what}", {{"what", what}}));
    }
    if (depth_ == 1) {
      Fail(at, Tr("element {index} of the change set is {what}, not a barcode record (an object)",
                  {{"index", std::to_string(index_ + 1)}, {"what", what}}));
    }
    if (IsNumberKey(key_)) {
      Fail(at, Tr("\"{key}\" of record {index} must be a whole number, not {what}",
                  {{"key", key_}, {"index", std::to_string(index_)}, {"what", what}}));
    }
    Fail(at, Tr("\"{key}\" of record {index} must be a string, not {what}",
                {{"key", key_}, {"index", std::to_string(index_)}, {"what", what}}));
  }

  std::string_view text_;
  const char** reached_;
  std::size_t previous_end_ = 0;
  int depth_ = 0;  // 0 outside, 1 in the change set, 2 in a record
  int index_ = 0;  // the current record, from 1
  std::size_t record_start_ = 0;
  std::shared_ptr<RecordVector> records_;
  std::shared_ptr<RecordDict> record_;
  std::set<std::string> seen_;
  std::string key_;
};

nlohmann::ordered_json ToJson(const Variant& value) {
  switch (value.Type()) {
    case VarType::kBoolean: return value.ToBool();
    case VarType::kInteger:
    case VarType::kLong: return value.ToLong();
    case VarType::kDouble: return value.ToDouble();
    case VarType::kString: return value.ToText();
    default: return nullptr;
  }
}

}  // namespace

std::shared_ptr<RecordVector> ParseChangeSet(std::string_view text) {
  const char* reached = text.data();
  ChangeSetReader reader(text, &reached);
  TrackingIterator first(text.data(), &reached);
  TrackingIterator last(text.data() + text.size(), &reached);
  // The result is not looked at because the handler either returns true or throws. Text after the
  // closing bracket is a parse error too, so a normal return means that the whole text was read.
  Json::sax_parse(first, last, &reader);
  return reader.Records();
}

nlohmann::ordered_json ChangeSetToJson(const RecordVector& records) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (int32_t i = records.LBound(); i <= records.UBound(); ++i) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    // An element that is not a record dictionary stays an empty object, so positions in the array
    // still match the vector.
    if (auto dict = records.Item(i).As<RecordDict>()) {
      for (const auto& [key, value] : dict->Entries()) record[key] = ToJson(value);
    }
    out.push_back(std::move(record));
  }
  return out;
}

std::string WriteChangeSet(const RecordVector& records) {
  nlohmann::ordered_json json = ChangeSetToJson(records);
  if (json.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < json.size(); ++i) {
    // Non-ASCII text is written as it is, and bytes that are not valid UTF-8 are replaced rather
    // than making dump throw.
    out += "  " + json[i].dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out += i + 1 < json.size() ? ",\n" : "\n";
  }
  out += "]\n";
  return out;
}

}  // namespace tolvane::app
