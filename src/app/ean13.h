// ean13.h
//
// EAN-13 check digits, for the demo store's barcodes. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::app {

// The check digit of the first twelve digits of `digits` ('0'..'9').
// `digits` must hold at least twelve digits.
char Ean13CheckDigit(std::string_view digits);

// The twelve digits followed by their check digit.
std::string Ean13(std::string_view twelve_digits);

// True for thirteen digits whose last is the check digit of the others.
bool IsValidEan13(std::string_view code);

}  // namespace tolvane::app
