#include "suite/gtin.h"

#include <cstddef>

namespace tolvane {
namespace {

// The sum of `digits` weighted 3, 1, 3 ... from the rightmost one, or -1
// when one of them is not a digit: the rule of the check digit and the
// check that there are only digits, in one pass. Taken two digits at a
// time from the right (a window checks every row it loads): the right one
// of each pair weighs 3, the other 1.
int WeightedDigitSum(std::string_view digits) {
  unsigned threes = 0;
  unsigned ones = 0;
  std::size_t left = digits.size();
  for (; left >= 2; left -= 2) {
    const unsigned right = static_cast<unsigned char>(digits[left - 1]) - unsigned{'0'};
    const unsigned other = static_cast<unsigned char>(digits[left - 2]) - unsigned{'0'};
    if (right > 9 || other > 9) return -1;
    threes += right;
    ones += other;
  }
  if (left == 1) {
    const unsigned first = static_cast<unsigned char>(digits[0]) - unsigned{'0'};
    if (first > 9) return -1;
    threes += first;
  }
  return static_cast<int>(3 * threes + ones);
}

char CheckDigitOfSum(int sum) { return static_cast<char>('0' + (10 - sum % 10) % 10); }

GtinKind KindOfLength(std::size_t length) {
  switch (length) {
    case 8: return GtinKind::kEan8;
    case 12: return GtinKind::kUpcA;
    case 13: return GtinKind::kEan13;
    case 14: return GtinKind::kGtin14;
    default: return GtinKind::kNone;
  }
}

}  // namespace

std::string FoldFullWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // 0xEF and 0xE3 are never continuation bytes, so a match here is the
    // start of a character.
    if ((b0 == 0xEF || b0 == 0xE3) && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      const bool continuation = (b2 & 0xC0) == 0x80;
      if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) {  // U+3000
        out += ' ';
        i += 2;
        continue;
      }
      if (b0 == 0xEF && continuation && (b1 == 0xBC || b1 == 0xBD)) {
        const unsigned code_point = 0xF000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        if (code_point >= 0xFF01 && code_point <= 0xFF5E) {
          out += static_cast<char>(code_point - 0xFEE0);
          i += 2;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

const char* GtinKindName(GtinKind kind) {
  switch (kind) {
    case GtinKind::kEan8: return "EAN-8";
    case GtinKind::kUpcA: return "UPC-A";
    case GtinKind::kEan13: return "EAN-13";
    case GtinKind::kGtin14: return "GTIN-14";
    case GtinKind::kNone: break;
  }
  return "";
}

char GtinCheckDigit(std::string_view digits) {
  return CheckDigitOfSum(WeightedDigitSum(digits));
}

std::string WithGtinCheckDigit(std::string_view digits) {
  return std::string(digits) + GtinCheckDigit(digits);
}

GtinCheck CheckGtin(std::string_view code) {
  GtinCheck check;
  const GtinKind kind = KindOfLength(code.size());
  if (kind == GtinKind::kNone) return check;
  const char last = code.back();
  if (last < '0' || last > '9') return check;
  const int sum = WeightedDigitSum(code.substr(0, code.size() - 1));
  if (sum < 0) return check;
  check.kind = kind;
  check.expected = CheckDigitOfSum(sum);
  check.valid = check.expected == last;
  return check;
}

std::optional<std::string> GtinNormalForm(std::string_view code) {
  if (!CheckGtin(code).valid) return std::nullopt;
  return std::string(14 - code.size(), '0') + std::string(code);
}

}  // namespace tolvane
