// voredira: a console aid for solving one Grandpré cipher puzzle.
#include <csignal>

#include "solver/dialogue.h"
#include "textio/text_stream.h"

int main() {
  // A reader that has gone away is a failed write, reported as such.
  std::signal(SIGPIPE, SIG_IGN);
  voredira::BindStandardStreams(0, 1);
  return voredira::RunProgram();
}
