#include "suite/gtin.h"

#include <cstddef>

namespace tolvane {
namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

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
  int sum = 0;
  int weight = 3;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = 4 - weight;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string WithGtinCheckDigit(std::string_view digits) {
  return std::string(digits) + GtinCheckDigit(digits);
}

GtinCheck CheckGtin(std::string_view code) {
  GtinCheck check;
  if (!AllDigits(code)) return check;
  check.kind = KindOfLength(code.size());
  if (check.kind == GtinKind::kNone) return check;
  check.expected = GtinCheckDigit(code.substr(0, code.size() - 1));
  check.valid = check.expected == code.back();
  return check;
}

std::optional<std::string> GtinNormalForm(std::string_view code) {
  if (!CheckGtin(code).valid) return std::nullopt;
  return std::string(14 - code.size(), '0') + std::string(code);
}

}  // namespace tolvane
