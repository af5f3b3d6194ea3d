#include <iostream>

int main() {
  std::cout << "tolvane: barcode maintenance host (subcommands arrive with the host program)\n";
  return 0;
}
