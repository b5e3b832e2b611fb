#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/scratch_dir.h"

namespace vantrel::harness {

using Millis = std::chrono::milliseconds;

// What a browser passes: the origin of the calling extension.
inline constexpr const char* kDefaultOrigin =
    "chrome-extension://knldjmfmopnpolahpmmgbagdohdnhkik/";

inline constexpr Millis kDefaultTimeout{20000};

// The status a sanitized host ends with when a sanitizer found a fault. Its report goes to the
// scratch directory's diag/, except for UBSan's when it runs beside ASan: that runtime keeps
// writing to standard error, which the host has closed, so only this status tells of it.
inline constexpr int kSanitizerExitCode = 86;

struct HostOptions {
  // Everything after the program's name; empty starts the host with no argument at all.
  std::vector<std::string> arguments{kDefaultOrigin};
  // Added to, or replacing entries of, the test's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // A network namespace under /run/netns to run in; empty keeps the test's own.
  std::string networkNamespace;
  // RLIMIT_AS of the host, in bytes.
  std::optional<rlim_t> addressSpaceLimit;
  // Bytes already waiting on standard input when the host starts; at most one pipe's capacity.
  std::string pendingInput;
  // The program that runs the host, Wine's loader for a Windows host; empty runs the host itself.
  // A host run this way keeps the machine's /tmp, where Wine's session lives, and is given the
  // scratch directory's tmp/ as its Windows folder TMP (through VANTREL_TMP, which the Wine
  // prefix turns into TMP).
  std::string emulator;
  // Standard descriptors (0, 1 or 2) the host starts without, as a shell's `2>&-` starts it.
  std::vector<int> closedStandardDescriptors;
};

// The scratch directory's tmp/ as a Windows program under Wine names it.
std::string windowsPath(const std::string& linuxPath);

struct HostExit {
  enum class Kind { kExited, kSignalled, kTimedOut };
  Kind kind = Kind::kTimedOut;
  // The exit status, or the signal that ended the process.
  int code = 0;

  bool exitedWith(int status) const { return kind == Kind::kExited && code == status; }
};
std::ostream& operator<<(std::ostream& out, const HostExit& exit);

struct FrameRead {
  enum class Kind { kFrame, kEnd, kTruncated, kTimeout };
  Kind kind = Kind::kTimeout;
  std::string text;
};
std::ostream& operator<<(std::ostream& out, const FrameRead& read);

// The four length bytes (little-endian) and the payload.
std::string frame(std::string_view payload);
std::string lengthPrefix(std::uint32_t length);

// One host process with its standard input and output on pipes, running in its own mount
// namespace where the scratch directory's tmp/ is /tmp. The process is killed and reaped when the
// object ends, whatever state it is in.
class HostProcess {
 public:
  HostProcess(const std::string& binary, const ScratchDir& scratch, HostOptions options = {});
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Both return false when the host stopped reading (closed its input or ended) or the timeout
  // passed before every byte was taken. The host's output is collected meanwhile, so a host that
  // answers while a long request is still being written cannot stall.
  bool writeFrame(std::string_view payload, Millis timeout = kDefaultTimeout);
  bool writeRaw(std::string_view bytes, Millis timeout = kDefaultTimeout);
  void closeInput();
  // Bytes written that the host has not read yet; empty once the input is closed.
  std::optional<std::size_t> unreadInput() const;

  // The next frame after those already handed out.
  FrameRead readFrame(Millis timeout = kDefaultTimeout);
  // Reads until the host closes its output; returns the bytes after the frames handed out.
  std::string readToEnd(Millis timeout = kDefaultTimeout);
  // Every byte the host has written so far.
  const std::string& output() const { return output_; }
  bool outputEnded() const { return outFd_ < 0; }

  // Waits for the host to end; kills it when the timeout passes first.
  HostExit wait(Millis timeout = kDefaultTimeout);

  // The host's resident set size in KiB (VmRSS); -1 once it has ended.
  long residentKiB() const;

  // The host's /tmp/crypto.txt, when it is there.
  std::optional<std::string> log() const;
  // What the host wrote to standard error before it closed it.
  std::string errorOutput() const;

 private:
  // Reads what the host has written, waiting at most the timeout for the first byte.
  // Returns false on timeout.
  bool collect(Millis timeout);
  bool hasFrame() const;
  void closeOutput();

  const ScratchDir& scratch_;
  pid_t pid_ = -1;
  int inFd_ = -1;
  int outFd_ = -1;
  std::string output_;
  std::size_t consumed_ = 0;
  std::optional<HostExit> exit_;
};

}  // namespace vantrel::harness
