// The writer's log file on Windows. Every Windows build shares it; the standard-stream side is
// chosen per program (see msg_writer_stdout_windows.cc).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "scripting/msg_writer.h"

namespace {

bool isPlainFileAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

std::string MsgWriter::logDirectory() {
  char const* directory = std::getenv("TMP");
  return directory ? directory : "";
}

bool MsgWriter::logFileExists(std::string const& path) { return _access(path.c_str(), 0) == 0; }

// The log's folder is whatever TMP names. The log is used only when the name is a plain file with
// one name: a folder, a device, a pipe or a link (symbolic link, junction or a second hard link
// to some other file) is never written, and a link is not followed should one replace the file
// between the test and the opening. Nothing is emptied before those checks.
std::FILE* MsgWriter::openLogFile(std::string const& path) {
  if (!isPlainFileAttributes(GetFileAttributesA(path.c_str()))) return nullptr;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  bool usable = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                isPlainFileAttributes(info.dwFileAttributes) && info.nNumberOfLinks == 1 &&
                SetEndOfFile(file);
  int descriptor =
      usable ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY) : -1;
  if (descriptor == -1) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "wb");
  if (!stream) _close(descriptor);
  return stream;
}
