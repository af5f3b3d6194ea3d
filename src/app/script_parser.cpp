/*
 * Turns the text of a script into a list of typed actions, one for each line that is neither blank
 * nor a comment. ParseScript checks the encoding, cuts the text at line feeds and wraps each line
 * in a LineReader, from which ParseAction takes the verb and then its operands. The reader's
 * position only moves forward, so operands have to be read in the order they are written. A fault
 * throws InputError with line and column, so a caller gets the whole list or none of it. Whether a
 * cell or control exists is not checked here.
 */
#include "app/script_parser.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "app/input_error.h"
#include "app/program_text.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "platform/ui_host.h"

namespace tolvane::app {
namespace {

// The carriage return counts as a space because ParseScript cuts lines at '\n' only: a script with
// CRLF line ends leaves a '\r' at the end of each line.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads the words of one line, keeping the byte offset of each for messages.
class LineReader {
 public:
  LineReader(std::string_view line, int line_number) : line_(line), number_(line_number) {}

  bool AtEnd() {
    SkipSpaces();
    return pos_ >= line_.size();
  }

  // The byte offset where the next word starts.
  std::size_t Offset() {
    // Callers take this offset before they read a word, since Word moves pos_ past it and a
    // message needs the column where the word starts.
    SkipSpaces();
    return pos_;
  }

  // Gives an empty view at the end of the line. The view points into the script's text, so it must
  // be copied to outlive that.
  std::string_view Word() {
    SkipSpaces();
    std::size_t start = pos_;
    while (pos_ < line_.size() && !IsSpace(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }

  [[noreturn]] void Fail(std::size_t offset, const std::string& message) const {
    // PositionOf sees this one line, so only its column is used; the line number comes from
    // ParseScript's count.
    throw InputError(number_, PositionOf(line_, offset).column, message);
  }

  // The next word, which must be there.
  std::string_view Need(const std::string& what) {
    // AtEnd has skipped the spaces, so a missing word is reported at the end of the line.
    if (AtEnd()) Fail(pos_, what);
    return Word();
  }

  int32_t Integer(const std::string& what, int32_t min) {
    std::size_t at = Offset();
    std::string_view word = Need(what);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character that is no digit, so "3x" reads as 3 and only the
    // comparison of `end` refuses it. A number beyond 32 bits sets `ec`.
    if (ec != std::errc() || end != word.data() + word.size() || value < min) {
      Fail(at, Tr("{what}, not '{word}'", {{"what", what}, {"word", std::string(word)}}));
    }
    return value;
  }

  double Number(const std::string& what) {
    std::size_t at = Offset();
    std::string_view word = Need(what);
    std::optional<double> value = ParseNumber(word);
    // Infinity and NaN are refused as well as negative numbers; 0 passes.
    if (!value || !std::isfinite(*value) || *value < 0) {
      Fail(at, Tr("{what}, not '{word}'", {{"what", what}, {"word", std::string(word)}}));
    }
    return *value;
  }

  // The rest of the line as a text: quoted with escapes, or bare and trimmed.
  std::string Text(const std::string& what) {
    if (AtEnd()) Fail(pos_, what);
    // Only a quote at the start of the text opens a quoted one. In a bare text quotes and
    // backslashes are ordinary characters, so a "b" stays as it is written.
    if (line_[pos_] != '"') {
      std::size_t end = line_.size();
      while (end > pos_ && IsSpace(line_[end - 1])) --end;
      std::string text(line_.substr(pos_, end - pos_));
      pos_ = line_.size();
      return text;
    }
    std::size_t open = pos_++;
    std::string text;
    while (true) {
      // The message points at the opening quote, not at the end of the line where the search ran
      // out.
      if (pos_ >= line_.size()) Fail(open, Tr("the quoted text is not closed on this line"));
      char c = line_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c == '\\') {
        if (pos_ + 1 >= line_.size()) Fail(pos_, Tr("a backslash ends the line inside quotes"));
        char e = line_[pos_ + 1];
        switch (e) {
          case '"': text += '"'; break;
          case '\\': text += '\\'; break;
          case 'n': text += '\n'; break;
          case 'r': text += '\r'; break;
          case 't': text += '\t'; break;
          default:
            Fail(pos_, Tr("unknown escape \\{escape} (use \\\" \\\\ \\n \\r \\t)",
                          {{"escape", std::string(1, e)}}));
        }
        // Steps over the backslash and its letter together, so an escaped quote never reaches the
        // test for the closing one.
        pos_ += 2;
        continue;
      }
      text += c;
      ++pos_;
    }
    // Only spaces may follow the closing quote: "a" b fails at b.
    End();
    return text;
  }

  void End() {
    if (AtEnd()) return;
    // Kept before the call because Word moves pos_, and the order in which arguments are evaluated
    // is not fixed.
    std::size_t at = pos_;
    Fail(at, Tr("unexpected '{word}' at the end of the action", {{"word", std::string(Word())}}));
  }

 private:
  void SkipSpaces() {
    while (pos_ < line_.size() && IsSpace(line_[pos_])) ++pos_;
  }

  std::string_view line_;
  int number_;
  std::size_t pos_ = 0;
};

struct KeyName {
  const char* name;
  int16_t code;
  int16_t shift;
};

// ParseAction lowers the typed word before it compares, so names here must be in lower case. A
// combination such as shift+tab is one word without spaces.
constexpr KeyName kKeys[] = {
    {"enter", kKeyReturn, 0},   {"return", kKeyReturn, 0}, {"escape", kKeyEscape, 0},
    {"esc", kKeyEscape, 0},     {"delete", kKeyDelete, 0}, {"del", kKeyDelete, 0},
    {"f1", kKeyF1, 0},          {"f2", kKeyF2, 0},         {"up", kKeyUp, 0},
    {"down", kKeyDown, 0},      {"left", kKeyLeft, 0},     {"right", kKeyRight, 0},
    {"tab", kKeyTab, 0},        {"shift+tab", kKeyTab, kShiftMask},
    {"backspace", kKeyBack, 0},
};

struct ButtonName {
  const char* name;
  int32_t answer;
};

constexpr ButtonName kButtons[] = {
    {"ok", kAnswerOk}, {"cancel", kAnswerCancel}, {"yes", kAnswerYes}, {"no", kAnswerNo}};

// Shown only in the message about an unknown action. The branches of ParseAction decide what is
// accepted, so a new verb has to be added in both places.
constexpr const char* kActionList =
    "click, dblclick, header, type, input, key, press, close, answer, set, choose, column, "
    "resize, minimize, restore, dump";

// Each branch must use up its line, through End or through Text, or trailing words would pass
// unnoticed. Verbs, keys and buttons are lowered first; control names keep their letter case.
ScriptAction ParseAction(LineReader& in) {
  std::size_t verb_at = in.Offset();
  std::string verb = ToLowerAscii(in.Word());
  if (verb == "click" || verb == "dblclick") {
    int32_t row = in.Integer(Tr("'{action}' needs a row number (from 1)", {{"action", verb}}), 1);
    int32_t col = in.Integer(
        Tr("'{action}' needs a column number (from 1) after the row", {{"action", verb}}), 1);
    in.End();
    if (verb == "click") return script::ClickCell{row, col};
    return script::DoubleClickCell{row, col};
  }
  if (verb == "header") {
    int32_t col = in.Integer(Tr("'header' needs a column number (from 1)"), 1);
    in.End();
    return script::Header{col};
  }
  if (verb == "type") return script::Type{in.Text(Tr("'type' needs the text to type"))};
  if (verb == "input") return script::EditorText{in.Text(Tr("'input' needs the text for the editor"))};
  if (verb == "key") {
    std::size_t at = in.Offset();
    std::string name = ToLowerAscii(in.Need(Tr("'key' needs a key name")));
    // Checked before the lookup, so "key Shift Tab" is reported for the extra word Tab and not as
    // an unknown key.
    in.End();
    for (const KeyName& key : kKeys) {
      if (name == key.name) return script::Key{key.code, key.shift};
    }
    in.Fail(at, Tr("unknown key '{key}'; keys: Enter, Escape, Delete, F1, F2, Up, Down, Left, "
                   "Right, Tab, Shift+Tab, Backspace",
                   {{"key", name}}));
  }
  if (verb == "press") {
    std::string control(in.Need(Tr("'press' needs the control name of a button, such as cmdOK")));
    in.End();
    return script::Press{control};
  }
  if (verb == "close") {
    in.End();
    return script::Close{};
  }
  if (verb == "answer") {
    std::size_t at = in.Offset();
    std::string name = ToLowerAscii(in.Need(Tr("'answer' needs a button: OK, Cancel, Yes or No")));
    in.End();
    for (const ButtonName& button : kButtons) {
      if (name == button.name) return script::Answer{button.answer};
    }
    in.Fail(at, Tr("unknown button '{button}'; buttons: OK, Cancel, Yes, No", {{"button", name}}));
  }
  if (verb == "set") {
    std::string control(in.Need(Tr("'set' needs the control name of a text box")));
    return script::SetText{control, in.Text(Tr("'set' needs the text after the control name (\"\" for none)"))};
  }
  if (verb == "choose") {
    std::string control(in.Need(Tr("'choose' needs the control name of a drop-down list")));
    int32_t index = in.Integer(Tr("'choose' needs the index of an entry (from 0)"), 0);
    in.End();
    return script::Choose{control, index};
  }
  if (verb == "column") {
    std::string control(in.Need(Tr("'column' needs the control name of a list view")));
    int32_t column = in.Integer(Tr("'column' needs a column number (from 1)"), 1);
    in.End();
    return script::ColumnClick{control, column};
  }
  if (verb == "resize") {
    double width = in.Number(Tr("'resize' needs the outer width in twips"));
    double height = in.Number(Tr("'resize' needs the outer height in twips after the width"));
    in.End();
    return script::Resize{width, height};
  }
  if (verb == "minimize") {
    in.End();
    return script::Minimize{};
  }
  if (verb == "restore") {
    in.End();
    return script::Restore{};
  }
  if (verb == "dump") {
    in.End();
    return script::Dump{};
  }
  in.Fail(verb_at, Tr("unknown action '{action}'; actions: {actions}",
                      {{"action", verb}, {"actions", kActionList}}));
}

}  // namespace

std::vector<ScriptLine> ParseScript(std::string_view text) {
  // A byte-order mark is no part of the first line: columns count from
  // after it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (std::size_t bad = FirstInvalidUtf8(text); bad != std::string_view::npos) {
    TextPosition at = PositionOf(text, bad);
    throw InputError(at.line, at.column, Tr("this is not UTF-8 text; save the script as UTF-8"));
  }
  std::vector<ScriptLine> lines;
  int number = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Blank and comment lines are counted too, so the number matches the line in the file.
    ++number;
    LineReader in(line, number);
    // AtEnd comes first because a blank line has no character at Offset. A '#' starts a comment
    // only as the first word's first character: "type a # b" types all of "a # b".
    if (!in.AtEnd() && line[in.Offset()] != '#') {
      ScriptAction action = ParseAction(in);
      lines.push_back(ScriptLine{number, std::move(action)});
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace tolvane::app
