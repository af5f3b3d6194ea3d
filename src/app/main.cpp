// The `tolvane` program: see cli.h.
#include "app/cli.h"

int main(int argc, char** argv) { return tolvane::app::RunTolvane(argc, argv); }
