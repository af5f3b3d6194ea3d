/*
 * Reads and rewrites UTF-8 text in two ways. Counting, cutting and DecodeUtf8 step through the
 * bytes with NextCharLength, which takes a byte it cannot place as one character, so these calls
 * get through malformed input to the end. IsValidUtf8 relies on DecodeUtf8At instead, which
 * refuses overlong forms, surrogates and values past U+10FFFF. Case folding touches ASCII letters
 * alone and so leaves multi-byte characters whole. Functions that return a string_view point into
 * the caller's text, which must outlive the result.
 */
#include "platform/text.h"

namespace tolvane {
namespace {

// Length of the UTF-8 sequence that starts with `lead`, or 1 for a stray byte.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Needs pos < text.size(). The answer is at least 1 and does not run past the end, so loops that
// add it to their position end exactly at text.size(). It looks only at the lead byte's length and
// the continuation bits; the value spelled is not checked here.
std::size_t NextCharLength(std::string_view text, std::size_t pos) {
  std::size_t length = SequenceLength(static_cast<unsigned char>(text[pos]));
  // A sequence cut short by the end of the text counts byte by byte: E5 8A alone is two
  // characters.
  if (pos + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  // Without this, npos would go into substr as a start position and throw. Past it, some character
  // is not a space, so the search from the end finds one too.
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += NextCharLength(text, pos)) ++count;
  return count;
}

// Cuts between characters, not inside one: "力a" with max_chars 1 keeps the three bytes of 力. A
// text with fewer characters comes back whole.
std::string Utf8Truncate(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size() && count < max_chars; ++count) {
    pos += NextCharLength(text, pos);
  }
  return std::string(text.substr(0, pos));
}

// Takes off one stop at most: "Wait.." becomes "Wait.". The comparison is bytewise, and "。" is
// three bytes long, hence the use of stop.size() rather than 1.
std::string_view WithoutFinalStop(std::string_view sentence) {
  for (std::string_view stop : {std::string_view("."), std::string_view("。")}) {
    if (sentence.size() >= stop.size() &&
        sentence.compare(sentence.size() - stop.size(), stop.size(), stop) == 0) {
      return sentence.substr(0, sentence.size() - stop.size());
    }
  }
  return sentence;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position without moving `pos`, and the loop would not
  // end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Goes on after the match in the source text, so what `to` brings in is not searched again.
    // Replacing "aa" by "b" in "aaa" gives "ba".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  // Folding keeps the number of bytes, so texts of different size cannot be equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    if (x != y) return false;
  }
  return true;
}

bool LessIgnoreCaseAscii(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    // Compared as unsigned, since char may be signed and bytes from 0x80 up would then sort before
    // the ASCII letters.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  // With equal beginnings the shorter text comes first; equal texts answer false, as a sort's
  // ordering needs.
  return a.size() < b.size();
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// Each range takes the shortest form that holds the value: six bits in every continuation byte,
// the rest in the lead byte. U+3002 falls in the three-byte range and becomes E3 80 82.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::optional<Utf8Char> DecodeUtf8At(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return Utf8Char{b0, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes. A smaller result is an overlong form: C0 80
  // spells 0, which is below 0x80, and is refused.
  char32_t least = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    value = b0 & 0x1F;
    least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    value = b0 & 0x0F;
    least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    value = b0 & 0x07;
    least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (b & 0x3F);
  }
  // Can be checked only once all the bits are in: F4 90 80 80 has well-formed bytes but gives
  // 0x110000, past the last code point.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return Utf8Char{value, length};
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // ASCII bytes are valid by themselves and skip the full decoding.
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::optional<Utf8Char> c = DecodeUtf8At(text, at);
    if (!c) return false;
    at += c->length;
  }
  return true;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = NextCharLength(text, pos);
    auto lead = static_cast<unsigned char>(text[pos]);
    // A length of 1 keeps the whole byte, be it ASCII or stray; longer sequences drop the length
    // marker bits from the lead before the continuation bits are shifted in.
    char32_t cp = lead;
    if (length == 2) cp = lead & 0x1F;
    if (length == 3) cp = lead & 0x0F;
    if (length == 4) cp = lead & 0x07;
    for (std::size_t i = 1; i < length; ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    }
    out.push_back(cp);
    pos += length;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

}  // namespace tolvane
