// The writer's log file on Windows. Every Windows build shares it; the standard-stream side is
// chosen per program (see msg_writer_stdout_windows.cc).
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include "scripting/msg_writer.h"

namespace {

bool isPlainFileAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

// One TOKEN_USER or TOKEN_OWNER record of the process's token; empty when it cannot be read.
std::vector<unsigned char> tokenRecord(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<unsigned char> record(size);
  if (size == 0 || !GetTokenInformation(token, kind, record.data(), size, &size)) record.clear();
  return record;
}

// Whether the file belongs to the user the process runs as: its owner is the token's user or the
// token's default owner, which is what an elevated administrator's new files get (the
// Administrators group).
bool isOwnedByThisUser(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  std::unique_ptr<void, LocalFreer> heldDescriptor(descriptor);
  HANDLE opened = nullptr;
  if (!owner || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  Handle token(opened);
  std::vector<unsigned char> user = tokenRecord(token.get(), TokenUser);
  if (!user.empty() && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid)) {
    return true;
  }
  std::vector<unsigned char> defaultOwner = tokenRecord(token.get(), TokenOwner);
  return !defaultOwner.empty() &&
         EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(defaultOwner.data())->Owner);
}

}  // namespace

std::string MsgWriter::logDirectory() {
  char const* directory = std::getenv("TMP");
  return directory ? directory : "";
}

bool MsgWriter::logFileExists(std::string const& path) { return _access(path.c_str(), 0) == 0; }

// The log's folder is whatever TMP names, which may be one that other users can write. The log is
// used only when the name is a plain file with one name that belongs to this user: a folder, a
// device, a pipe, a link (symbolic link, junction or a second hard link to some other file) or a
// file someone else planted there, to read what the host logs, is never written, and a link is
// not followed should one replace the file between the test and the opening. Nothing is emptied
// before those checks.
std::FILE* MsgWriter::openLogFile(std::string const& path) {
  if (!isPlainFileAttributes(GetFileAttributesA(path.c_str()))) return nullptr;
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  bool usable = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                isPlainFileAttributes(info.dwFileAttributes) && info.nNumberOfLinks == 1 &&
                isOwnedByThisUser(file) && SetEndOfFile(file);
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
