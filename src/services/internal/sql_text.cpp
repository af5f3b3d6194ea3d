/*
 * Copies SQL text piece by piece, swapping the name of IsNull calls for another on the way. One
 * pass cuts the text into quoted runs, comments, words and single characters, and whatever is not
 * such a name goes out unchanged. A quote or comment left open runs to the end of the text.
 */
#include "services/internal/sql_text.h"

#include "platform/text.h"

namespace tolvane::services::internal {
namespace {

// Bytes from 0x80 up count as word characters, so a UTF-8 name that merely ends in isnull stays
// one word and is not matched.
bool IsWordChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$' || c >= 0x80;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The end of a quoted run that starts at `pos` with `close` as its closing
// character (doubled inside to stand for itself); the text's end when open.
std::size_t SkipQuoted(std::string_view sql, std::size_t pos, char close) {
  std::size_t n = sql.size();
  ++pos;
  while (pos < n) {
    if (sql[pos] == close) {
      if (close != ']' && pos + 1 < n && sql[pos + 1] == close) {
        pos += 2;
        continue;
      }
      return pos + 1;
    }
    ++pos;
  }
  return n;
}

}  // namespace

std::string RenameIsNullCalls(std::string_view sql, std::string_view replacement) {
  std::string out;
  out.reserve(sql.size());
  std::size_t pos = 0;
  const std::size_t n = sql.size();
  while (pos < n) {
    char c = sql[pos];
    std::size_t end = pos + 1;
    if (c == '\'' || c == '"' || c == '`') {
      end = SkipQuoted(sql, pos, c);
    } else if (c == '[') {
      end = SkipQuoted(sql, pos, ']');
    } else if (c == '-' && pos + 1 < n && sql[pos + 1] == '-') {
      end = sql.find('\n', pos);
      end = end == std::string_view::npos ? n : end;
    } else if (c == '/' && pos + 1 < n && sql[pos + 1] == '*') {
      end = sql.find("*/", pos + 2);
      end = end == std::string_view::npos ? n : end + 2;
    } else if (IsWordChar(static_cast<unsigned char>(c))) {
      while (end < n && IsWordChar(static_cast<unsigned char>(sql[end]))) ++end;
      std::string_view word = sql.substr(pos, end - pos);
      if (EqualsIgnoreCaseAscii(word, "isnull")) {
        // The spaces are only looked past: copying resumes at the end of the word, so IsNull (a,
        // 0) becomes IFNULL (a, 0) when the replacement is IFNULL.
        std::size_t next = end;
        while (next < n && IsSpace(sql[next])) ++next;
        if (next < n && sql[next] == '(') {
          out += replacement;
          pos = end;
          continue;
        }
      }
    }
    out.append(sql.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

}  // namespace tolvane::services::internal
