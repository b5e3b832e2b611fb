/*
 * Starts a host program in a child process joined by pipes, exchanges length-prefixed frames with
 * it and reports how it ended. The constructor prepares everything the child needs before the
 * fork; the child then only rearranges descriptors, namespaces and limits before it executes the
 * program, and a separate close-on-exec pipe tells the parent whether that worked. Afterwards one
 * thread does all the input and output with poll: bytes from the host gather in output_, and
 * consumed_ marks how far the readers have taken them. Writing and waiting also drain that output,
 * so a host blocked on a full pipe cannot stall them.
 */
#include "harness/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vantrel::harness {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it on destruction, so a throw halfway through the HostProcess
// constructor leaks none. It cannot be copied or move-constructed; ownership moves by assignment
// or through release(), and -1 means it holds nothing.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Both ends are close-on-exec, so the executed program keeps only the copies that dup2 places on
// the standard descriptors.
void makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
  readEnd = Fd(fds[0]);
  writeEnd = Fd(fds[1]);
}

void setNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");
}

// Never negative, because poll takes a negative timeout as waiting without end. A passed deadline
// gives 0, which still lets poll report what is ready now.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Builds the environment in layers, each replacing equal keys of the one before: the inherited
// variables, the temporary directory for an emulator, the caller's options, then the sanitizer
// settings.
std::vector<std::string> hostEnvironment(const HostOptions& options, const ScratchDir& scratch) {
  std::vector<std::pair<std::string, std::string>> entries;
  auto set = [&entries](const std::string& key, const std::string& value) {
    for (auto& entry : entries) {
      if (entry.first == key) {
        entry.second = value;
        return;
      }
    }
    entries.emplace_back(key, value);
  };
  auto get = [&entries](const std::string& key) {
    for (auto& entry : entries) {
      if (entry.first == key) return entry.second;
    }
    return std::string();
  };
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // Split at the first '=' only, since a value may itself contain the character.
    auto eq = entry.find('=');
    if (eq != std::string::npos) set(entry.substr(0, eq), entry.substr(eq + 1));
  }
  // Under an emulator /tmp is not replaced by a bind mount, so the scratch directory is passed by
  // name instead.
  if (!options.emulator.empty()) set("VANTREL_TMP", windowsPath(scratch.tmpDir()));
  for (const auto& [key, value] : options.environment) set(key, value);
  // The host closes its standard error at start, so sanitizer reports must go to files and
  // end the host with a status of their own. These come last so that they win over inherited
  // settings.
  for (const char* sanitizer : {"ASAN", "UBSAN"}) {
    std::string key = std::string(sanitizer) + "_OPTIONS";
    std::string prefix = sanitizer;
    for (auto& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Existing options are kept and extended: "a=1" becomes
    // "a=1:log_path=<diagDir>/asan:exitcode=<kSanitizerExitCode>". In a sanitizer's option list
    // the later setting of a name wins.
    std::string value = get(key);
    if (!value.empty()) value += ":";
    set(key, value + "log_path=" + scratch.diagDir() + "/" + prefix +
                 ":exitcode=" + std::to_string(kSanitizerExitCode));
  }
  std::vector<std::string> result;
  for (const auto& [key, value] : entries) result.push_back(key + "=" + value);
  return result;
}

// Makes the null-terminated array that exec expects. The pointers lead into the given strings,
// which must stay alive and unchanged until the child has executed the program.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Runs in the child between fork and exec: only system calls, no allocation.
[[noreturn]] void reportAndExit(int errorFd, const char* step) {
  // Saved first, because the formatting calls may change errno.
  int saved = errno;
  char message[256];
  int n = snprintf(message, sizeof message, "%s: %s", step, strerror(saved));
  if (n > 0) {
    ssize_t ignored = write(errorFd, message, static_cast<size_t>(n));
    (void)ignored;
  }
  _exit(127);
}

// Everything the child needs, gathered before the fork so that it has nothing left to build. The
// pointers are borrowed from locals of the constructor; netnsFd of -1 and a null tmpSource or
// addressSpace mean that the step is skipped.
struct ChildSetup {
  pid_t parent;
  int binaryFd;
  int stdinFd;
  int stdoutFd;
  int stderrFd;
  int errorFd;
  int netnsFd;
  const char* tmpSource;
  const rlimit* addressSpace;
  const int* closed;
  std::size_t closedCount;
  char** argv;
  char** envp;
};

[[noreturn]] void runChild(const ChildSetup& s) {
  // The kernel kills the host when its parent dies. A parent that died before this call would
  // raise no signal, which is why the parent's id is compared right after it.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) reportAndExit(s.errorFd, "prctl");
  if (getppid() != s.parent) _exit(127);
  // The copies made by dup2 do not inherit close-on-exec, so descriptors 0 to 2 survive the exec
  // while the originals vanish.
  if (dup2(s.stdinFd, 0) < 0 || dup2(s.stdoutFd, 1) < 0 || dup2(s.stderrFd, 2) < 0) {
    reportAndExit(s.errorFd, "dup2");
  }
  // Must follow the dup2 calls, which would otherwise open these descriptors again.
  for (std::size_t i = 0; i < s.closedCount; ++i) close(s.closed[i]);
  if (s.netnsFd >= 0 && setns(s.netnsFd, CLONE_NEWNET) != 0) reportAndExit(s.errorFd, "setns");
  if (s.tmpSource != nullptr) {
    if (unshare(CLONE_NEWNS) != 0) reportAndExit(s.errorFd, "unshare");
    // Mounts may be shared with the parent's namespace even after unshare. Making them private
    // first keeps the bind mount over /tmp from showing up outside the child.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reportAndExit(s.errorFd, "mount private /");
    }
    if (mount(s.tmpSource, "/tmp", nullptr, MS_BIND, nullptr) != 0) {
      reportAndExit(s.errorFd, "bind mount /tmp");
    }
  }
  if (s.addressSpace != nullptr && setrlimit(RLIMIT_AS, s.addressSpace) != 0) {
    reportAndExit(s.errorFd, "setrlimit");
  }
  // Ignored signals and the signal mask both pass through exec. The parent ignores SIGPIPE, so
  // without this reset the host would start with it ignored too.
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Returns only on failure. On success the close-on-exec error pipe closes, which the parent
  // reads as a good start.
  fexecve(s.binaryFd, s.argv, s.envp);
  reportAndExit(s.errorFd, "exec");
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const HostExit& exit) {
  switch (exit.kind) {
    case HostExit::Kind::kExited:
      return out << "exit status " << exit.code;
    case HostExit::Kind::kSignalled:
      return out << "killed by signal " << exit.code << " (" << strsignal(exit.code) << ")";
    case HostExit::Kind::kTimedOut:
      return out << "still running at the timeout, killed";
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const FrameRead& read) {
  switch (read.kind) {
    case FrameRead::Kind::kFrame:
      return out << "frame of " << read.text.size() << " bytes";
    case FrameRead::Kind::kEnd:
      return out << "end of output";
    case FrameRead::Kind::kTruncated:
      return out << "output ended inside a frame";
    case FrameRead::Kind::kTimeout:
      return out << "no frame before the timeout";
  }
  return out;
}

// Least significant byte first, whatever the machine's byte order: 258 is 0x0102 and gives the
// bytes 02 01 00 00.
std::string lengthPrefix(std::uint32_t length) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return bytes;
}

// Example: "/tmp/a" becomes "Z:\tmp\a".
std::string windowsPath(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string frame(std::string_view payload) {
  return lengthPrefix(static_cast<std::uint32_t>(payload.size())) + std::string(payload);
}

HostProcess::HostProcess(const std::string& binary, const ScratchDir& scratch, HostOptions options)
    : scratch_(scratch) {
  // A write to a host that has gone must fail with EPIPE, not end the test.
  static const bool sigpipeIgnored = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)sigpipeIgnored;
  for (int fd : options.closedStandardDescriptors) {
    if (fd < 0 || fd > 2) throw std::invalid_argument("not a standard descriptor");
  }

  // Opened before the child replaces /tmp, so a binary below /tmp still runs.
  const std::string& program = options.emulator.empty() ? binary : options.emulator;
  // O_PATH is enough, as the descriptor serves only to execute the file.
  Fd binaryFd(open(program.c_str(), O_PATH | O_CLOEXEC));
  if (binaryFd.get() < 0) fail("open host binary " + program);
  Fd netnsFd;
  if (!options.networkNamespace.empty()) {
    std::string path = "/run/netns/" + options.networkNamespace;
    netnsFd = Fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (netnsFd.get() < 0) fail("open " + path);
  }
  std::string stderrPath = scratch.diagDir() + "/stderr";
  Fd stderrFd(open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (stderrFd.get() < 0) fail("open " + stderrPath);

  Fd stdinRead, stdinWrite, stdoutRead, stdoutWrite, errorRead, errorWrite;
  makePipe(stdinRead, stdinWrite);
  makePipe(stdoutRead, stdoutWrite);
  makePipe(errorRead, errorWrite);
  setNonBlocking(stdinWrite.get());
  setNonBlocking(stdoutRead.get());
  if (!options.pendingInput.empty()) {
    // Written before the host exists, so nothing drains the pipe yet. The write end is
    // non-blocking: input larger than the pipe's capacity gives a short write and an exception
    // rather than a hang.
    ssize_t n = write(stdinWrite.get(), options.pendingInput.data(), options.pendingInput.size());
    if (n != static_cast<ssize_t>(options.pendingInput.size())) {
      throw std::runtime_error("pending input does not fit into the pipe");
    }
  }

  // With an emulator, the emulator is argv[0] and the host binary its first argument; the caller's
  // arguments follow in both cases.
  std::vector<std::string> argvStrings{program};
  if (!options.emulator.empty()) argvStrings.push_back(binary);
  argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> envStrings = hostEnvironment(options, scratch);
  std::vector<char*> argv = pointers(argvStrings);
  std::vector<char*> envp = pointers(envStrings);
  std::string tmpSource = scratch.tmpDir();
  rlimit addressSpace{};
  if (options.addressSpaceLimit)
    addressSpace = {*options.addressSpaceLimit, *options.addressSpaceLimit};

  ChildSetup setup{getpid(),
                   binaryFd.get(),
                   stdinRead.get(),
                   stdoutWrite.get(),
                   stderrFd.get(),
                   errorWrite.get(),
                   netnsFd.get(),
                   options.emulator.empty() ? tmpSource.c_str() : nullptr,
                   options.addressSpaceLimit ? &addressSpace : nullptr,
                   options.closedStandardDescriptors.data(),
                   options.closedStandardDescriptors.size(),
                   argv.data(),
                   envp.data()};
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) runChild(setup);

  // The parent must drop its copies of the child's ends. With errorWrite open the loop below would
  // never see the end of the pipe, with stdoutWrite open the host's output would never end, and
  // with stdinRead open a write to a dead host would not fail.
  errorWrite.reset();
  stdinRead.reset();
  stdoutWrite.reset();
  std::string setupError;
  char buffer[256];
  ssize_t n;
  // Blocks until the child's end closes, by a successful exec or by its exit. Any bytes received
  // name the step that failed.
  while ((n = read(errorRead.get(), buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    setupError.append(buffer, static_cast<size_t>(n));
  }
  if (!setupError.empty()) {
    int status;
    // Reaps the failed child; the destructor does not run for an object whose constructor throws.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    throw std::runtime_error("starting " + binary + " failed at " + setupError);
  }
  // Only now does the object own the descriptors; until here the Fd locals close them on any
  // throw.
  inFd_ = stdinWrite.release();
  outFd_ = stdoutRead.release();
}

HostProcess::~HostProcess() {
  closeInput();
  closeOutput();
  // Once exit_ is set the child has been reaped and its process id may belong to another process,
  // so it must not be signalled.
  if (pid_ > 0 && !exit_) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool HostProcess::writeFrame(std::string_view payload, Millis timeout) {
  return writeRaw(frame(payload), timeout);
}

// Returns true only when all bytes went into the pipe, which does not mean the host has read them.
// After false, part of them may already be written, leaving the host in the middle of a frame.
bool HostProcess::writeRaw(std::string_view bytes, Millis timeout) {
  if (inFd_ < 0) return false;
  auto deadline = Clock::now() + timeout;
  std::size_t written = 0;
  while (written < bytes.size()) {
    pollfd fds[2] = {{inFd_, POLLOUT, 0}, {outFd_, POLLIN, 0}};
    // Recomputed in each round, since collect closes outFd_ when the host's output ends.
    int count = outFd_ >= 0 ? 2 : 1;
    int ready = poll(fds, count, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // A host blocked on writing its replies would stop reading its input, and both sides would
    // wait on each other; taking its output here prevents that.
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP))) collect(Millis(0));
    if (fds[0].revents & POLLERR) return false;
    if (fds[0].revents & POLLOUT) {
      ssize_t n = write(inFd_, bytes.data() + written, bytes.size() - written);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n < 0) return false;
      written += static_cast<std::size_t>(n);
    }
  }
  return true;
}

void HostProcess::closeInput() {
  if (inFd_ >= 0) close(inFd_);
  inFd_ = -1;
}

void HostProcess::closeOutput() {
  if (outFd_ >= 0) close(outFd_);
  outFd_ = -1;
}

// Asks the pipe itself, through the write end, how many bytes the host has not yet read. Gives no
// value once the input is closed.
std::optional<std::size_t> HostProcess::unreadInput() const {
  int count = 0;
  if (inFd_ < 0 || ioctl(inFd_, FIONREAD, &count) != 0) return std::nullopt;
  return static_cast<std::size_t>(count);
}

// Waits for output and appends all that is available to output_. True means that bytes arrived or
// the output has ended, so callers check for the end themselves; false means that the time ran out
// or poll failed.
bool HostProcess::collect(Millis timeout) {
  if (outFd_ < 0) return true;
  auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd fd{outFd_, POLLIN, 0};
    int ready = poll(&fd, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[1 << 16];
    bool any = false;
    for (;;) {
      ssize_t n = read(outFd_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
        any = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        closeOutput();
        return true;
      }
      break;
    }
    if (any) return true;
  }
}

// The length is subtracted from what is buffered rather than added to the position, and the first
// test keeps that subtraction from going below zero.
bool HostProcess::hasFrame() const {
  if (output_.size() - consumed_ < 4) return false;
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) {
    length = (length << 8) | static_cast<unsigned char>(output_[consumed_ + i]);
  }
  return output_.size() - consumed_ - 4 >= length;
}

// Buffered frames are delivered even after the host closed its output, because the end is checked
// only when no whole frame is left. Leftover bytes at the end mean a truncated frame. On a timeout
// a partial frame stays buffered for the next call.
FrameRead HostProcess::readFrame(Millis timeout) {
  auto deadline = Clock::now() + timeout;
  while (!hasFrame()) {
    if (outputEnded()) {
      bool empty = consumed_ == output_.size();
      return {empty ? FrameRead::Kind::kEnd : FrameRead::Kind::kTruncated, {}};
    }
    if (!collect(Millis(remainingMs(deadline)))) return {FrameRead::Kind::kTimeout, {}};
  }
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) {
    length = (length << 8) | static_cast<unsigned char>(output_[consumed_ + i]);
  }
  FrameRead result{FrameRead::Kind::kFrame, output_.substr(consumed_ + 4, length)};
  consumed_ += 4 + length;
  return result;
}

// Returns the raw bytes not yet taken, length prefixes included. On a timeout it gives what has
// arrived so far and marks it consumed.
std::string HostProcess::readToEnd(Millis timeout) {
  auto deadline = Clock::now() + timeout;
  while (!outputEnded() && collect(Millis(remainingMs(deadline)))) {
  }
  std::string rest = output_.substr(consumed_);
  consumed_ = output_.size();
  return rest;
}

// The first result is kept and returned by later calls, as a child can be reaped only once. The
// deadline is tested after waitpid, so even a zero timeout notices a host that has already ended.
HostExit HostProcess::wait(Millis timeout) {
  if (exit_) return *exit_;
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_ = WIFEXITED(status) ? HostExit{HostExit::Kind::kExited, WEXITSTATUS(status)}
                                : HostExit{HostExit::Kind::kSignalled, WTERMSIG(status)};
      return *exit_;
    }
    if (done < 0 && errno != EINTR) fail("waitpid");
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      exit_ = HostExit{HostExit::Kind::kTimedOut, 0};
      return *exit_;
    }
    // Keep draining the output: a host blocked on a full pipe would never end.
    if (outFd_ >= 0) {
      collect(Millis(5));
    } else {
      // With the output closed there is nothing to poll, so a short sleep keeps the loop from
      // spinning.
      usleep(2000);
    }
  }
}

// The leading newline ties the match to the start of a line, and 7 is the length of "\nVmRSS:".
// stol skips the blanks and stops before the unit. The result is -1 when the status or the entry
// is absent, as for a process that has ended but is not yet reaped.
long HostProcess::residentKiB() const {
  std::optional<std::string> status = readFile("/proc/" + std::to_string(pid_) + "/status");
  std::size_t at = status ? status->find("\nVmRSS:") : std::string::npos;
  return at == std::string::npos ? -1 : std::stol(status->substr(at + 7));
}

std::optional<std::string> HostProcess::log() const { return scratch_.readTmpFile("crypto.txt"); }

// The constructor opens this file for appending, so hosts started with the same scratch directory
// add to one text.
std::string HostProcess::errorOutput() const {
  return readFile(scratch_.diagDir() + "/stderr").value_or("");
}

}  // namespace vantrel::harness
