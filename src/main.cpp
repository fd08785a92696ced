// voredira: a console aid for solving one Grandpré cipher puzzle.
#include <csignal>

#include "dialogue/command_line.h"
#include "textio/text_stream.h"

int main(int Argc, char** Argv) {
  // A reader that has gone away, or a file past its size limit, is a failed
  // write, reported as such.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  voredira::BindStandardStreams(0, 1);
  return voredira::RunCommandLine(voredira::ParseCommandLine(Argc, Argv));
}
