/*
 * Turns a number typed on the command line into plain decimal text that the parser cannot read as
 * octal or hex, or answers why it is refused.
 */
#include "app/cli_numbers.h"

#include <cstdint>
#include <limits>
#include <regex>
#include <string>

namespace tolvane::app {

CLI::Validator WholeNumber() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        static const std::regex kDecimal("^([+-]?)0*([0-9]+)$");
        std::smatch m;
        if (!std::regex_match(value, m, kDecimal)) return "not a decimal number: " + value;
        // Group 2 keeps at least one digit, so "-007" becomes "-7" and "000" becomes "0".
        const std::string number = (m[1] == "-" ? "-" : "") + m[2].str();
        // More than ten digits cannot fit, and would overflow the check.
        if (m[2].length() > 10 || std::stoll(number) < std::numeric_limits<int32_t>::min() ||
            std::stoll(number) > std::numeric_limits<int32_t>::max()) {
          return "beyond 32 bits: " + value;
        }
        value = number;
        return "";
      },
      "", "");
}

}  // namespace tolvane::app
