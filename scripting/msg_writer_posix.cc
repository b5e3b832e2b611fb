// The writer's operating-system side on macOS and Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "scripting/msg_writer.h"

namespace {

int fd = -1;

// Points a closed standard descriptor at /dev/null, so that no file opened later takes its
// number and receives what is written to it.
void parkDescriptor(int target) {
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  if (null != target) {
    dup2(null, target);
    close(null);
  }
}

}  // namespace

std::string MsgWriter::logDirectory() { return "/tmp"; }

bool MsgWriter::logFileExists(std::string const& path) { return access(path.c_str(), F_OK) == 0; }

void MsgWriter::switchStdout() {
  std::fflush(stdout);
  // A host started with standard error closed has 2 as its lowest free number; a copy there would
  // be closed below as standard error, taking every reply with it.
  fd = fcntl(fileno(stdout), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd == -1) return;
  m_out = fdopen(fd, "a");
  std::fclose(stdout);
  std::fclose(stderr);
  parkDescriptor(STDOUT_FILENO);
  parkDescriptor(STDERR_FILENO);
}

// The log lives in a world-writable directory, where anyone can plant its name. It is used only
// when it is a regular file of the user the host runs as with no other name, since a hard link
// would make another of the user's files the log; it is never created, a symbolic link is not
// followed, and nothing is changed before those checks. It then holds every request and reply,
// so only its owner may read it.
std::FILE* MsgWriter::openLogFile(std::string const& path) {
  int file = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file < 0) return nullptr;
  struct stat info;
  bool usable = fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                info.st_nlink == 1 && fchmod(file, S_IRUSR | S_IWUSR) == 0 &&
                ftruncate(file, 0) == 0;
  std::FILE* stream = usable ? fdopen(file, "wb") : nullptr;
  if (!stream) close(file);
  return stream;
}
