// The host's standard-stream side of the writer on Windows: the frames leave through a private
// copy of standard output, and the process's own standard streams are closed so that nothing
// else can write into the channel.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <vector>

#include "scripting/msg_writer.h"

namespace {

int fd = -1;

// A duplicate that lands on a free standard descriptor would be closed with that stream below,
// taking every frame with it; such numbers are held until the duplicate lies above them.
int duplicateAboveStandardStreams(int source) {
  std::vector<int> held;
  int copy = _dup(source);
  while (copy != -1 && copy <= 2) {
    held.push_back(copy);
    copy = _dup(source);
  }
  for (int number : held) _close(number);
  return copy;
}

}  // namespace

void MsgWriter::switchStdout() {
  std::fflush(stdout);
  fd = duplicateAboveStandardStreams(_fileno(stdout));
  if (fd == -1) return;
  m_out = _fdopen(fd, "a");
  std::fclose(stdout);
  std::fclose(stderr);
  if (m_out) _setmode(_fileno(m_out), _O_BINARY);
}
