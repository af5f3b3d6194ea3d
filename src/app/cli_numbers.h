// cli_numbers.h
//
// The whole numbers of the command line: item class and item ids, modes.
#pragma once

#include <CLI/CLI.hpp>

namespace tolvane::app {

// A transform for an option that takes a whole number of 32 bits. The text
// must be decimal digits after a sign at most, as a clerk writes a number
// (left to itself the parser reads "010" as octal and "0x10" as hex);
// leading zeros are dropped before the parser converts it. A refusal reads
// "not a decimal number: TEXT" or "beyond 32 bits: TEXT" after the option's
// name, which the program words anew for the clerk.
CLI::Validator WholeNumber();

}  // namespace tolvane::app
