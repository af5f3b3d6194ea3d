/*
 * Computes, appends and verifies the EAN-13 check digit, using weights 1 and 3 in turn.
 */
#include "app/ean13.h"

namespace tolvane::app {

char Ean13CheckDigit(std::string_view digits) {
  int sum = 0;
  for (int i = 0; i < 12; ++i) {
    int digit = digits[static_cast<std::size_t>(i)] - '0';
    sum += i % 2 == 0 ? digit : 3 * digit;
  }
  // For 690123456789 the sum is 128, giving 10 - 8 = 2; the outer modulo turns a 10 into 0.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string Ean13(std::string_view twelve_digits) {
  return std::string(twelve_digits.substr(0, 12)) + Ean13CheckDigit(twelve_digits);
}

bool IsValidEan13(std::string_view code) {
  if (code.size() != 13) return false;
  for (char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return Ean13CheckDigit(code) == code[12];
}

}  // namespace tolvane::app
