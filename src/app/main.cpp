// The `tolvane` program: see cli.h.
#include <csignal>

#include "app/cli.h"

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write fails with EFBIG instead of
  // ending the program, so the store rolls the change back and says why.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that has gone (a closed pipe) makes a write fail with EPIPE,
  // which the program reports as output it could not write.
  std::signal(SIGPIPE, SIG_IGN);
  return tolvane::app::RunTolvane(argc, argv);
}
