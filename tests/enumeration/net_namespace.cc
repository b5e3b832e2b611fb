/*
 * Runs external commands and uses them to create, configure, query and delete a network namespace.
 * runCommand forks a child, feeds its input and collects both outputs; NetNamespace does its work
 * by passing it ip command lines. A namespace's name carries the id of the process that made it,
 * so a later constructor can recognise and delete those whose process has gone. Setup and query
 * errors surface as std::runtime_error, while the deletions ignore the command's exit status.
 */
#include "net_namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <json/json.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace vantrel::enumeration_tests {

namespace {

const std::string kPrefix = "vt-en-";

// Reads errno, so call it straight after the failing call, before another call can change it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Owns both ends. O_CLOEXEC keeps the originals out of the executed program, which would otherwise
// hold the write end of its own input and never see it end.
class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fail("pipe2");
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int readEnd() const { return fds_[0]; }
  int writeEnd() const { return fds_[1]; }
  void closeRead() { closeEnd(0); }
  void closeWrite() { closeEnd(1); }

 private:
  // -1 marks a closed end, so closing twice is harmless and the destructor can follow explicit
  // closes.
  void closeEnd(int end) {
    if (fds_[end] >= 0) close(fds_[end]);
    fds_[end] = -1;
  }
  int fds_[2] = {-1, -1};
};

std::string joined(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& arg : argv) text += (text.empty() ? "" : " ") + arg;
  return text;
}

Json::Value parseJson(const std::string& text, const std::string& what) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    throw std::runtime_error(what + " is not JSON: " + errors);
  }
  return value;
}

bool hasFlag(const Json::Value& link, const std::string& flag) {
  for (const auto& f : link["flags"]) {
    if (f.asString() == flag) return true;
  }
  return false;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input) {
  // A child that exits without reading its input would otherwise kill this process with SIGPIPE;
  // ignored, the write just fails with EPIPE.
  static const bool sigpipeIgnored = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)sigpipeIgnored;
  Pipe in, out, err;
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  // _exit skips the exit handlers and stdio buffers copied from the parent. A program that cannot
  // be executed therefore shows up as status 127, not as an exception.
  if (pid == 0) {
    if (dup2(in.readEnd(), 0) < 0 || dup2(out.writeEnd(), 1) < 0 || dup2(err.writeEnd(), 2) < 0) {
      _exit(127);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the parent held these write ends, its reads would never reach end of file and the loop
  // below would not finish.
  in.closeRead();
  out.closeWrite();
  err.closeWrite();
  // A blocking write of a long input could deadlock with a child that is itself blocked on a full
  // output pipe.
  fcntl(in.writeEnd(), F_SETFL, O_NONBLOCK);
  if (input.empty()) in.closeWrite();

  CommandResult result;
  std::size_t written = 0;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    // poll skips negative descriptors, so finished streams keep their slot.
    pollfd fds[3] = {{out.readEnd(), POLLIN, 0}, {err.readEnd(), POLLIN, 0}, {-1, POLLOUT, 0}};
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    if (in.writeEnd() >= 0) fds[2].fd = in.writeEnd();
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    if (fds[2].revents & (POLLOUT | POLLERR)) {
      ssize_t n = write(in.writeEnd(), input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // On a lasting error such as EPIPE the rest counts as written, which closes the input; the
      // child's status tells the outcome.
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written == input.size()) in.closeWrite();
    }
    struct Stream {
      int fd;
      short revents;
      std::string& text;
      bool& open;
    } streams[] = {{out.readEnd(), fds[0].revents, result.out, outOpen},
                   {err.readEnd(), fds[1].revents, result.err, errOpen}};
    for (auto& s : streams) {
      if (!s.open || !(s.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[8192];
      ssize_t n = read(s.fd, buffer, sizeof buffer);
      if (n > 0) {
        s.text.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        s.open = false;
      }
    }
  }
  in.closeWrite();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  // A child ended by a signal gives -1, so callers testing for 0 see a failure.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

NetNamespace::NetNamespace() {
  removeStale();
  static std::atomic<int> counter{0};
  name_ = kPrefix + std::to_string(getpid()) + "-" + std::to_string(counter++);
  CommandResult added = runCommand({"ip", "netns", "add", name_});
  if (added.status != 0) throw std::runtime_error("ip netns add " + name_ + ": " + added.err);
  try {
    ip({"link", "set", "lo", "up"});
    // The kernel gives lo its address when it comes up; asking again makes sure it is there.
    CommandResult lo =
        runCommand({"ip", "-n", name_, "addr", "replace", "127.0.0.1/8", "dev", "lo"});
    if (lo.status != 0) throw std::runtime_error("127.0.0.1 on lo: " + lo.err);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the namespace is deleted here.
    runCommand({"ip", "netns", "del", name_});
    throw;
  }
}

NetNamespace::~NetNamespace() { runCommand({"ip", "netns", "del", name_}); }

std::string NetNamespace::ip(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"ip", "-n", name_};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandResult result = runCommand(argv);
  if (result.status != 0) throw std::runtime_error(joined(argv) + ": " + result.err);
  return result.out;
}

void NetNamespace::batch(const std::vector<std::string>& commands) const {
  std::string input;
  for (const auto& command : commands) input += command + "\n";
  CommandResult result = runCommand({"ip", "-n", name_, "-batch", "-"}, input);
  if (result.status != 0) throw std::runtime_error("ip -batch: " + result.err);
}

// Joins two listings by ifindex: MACs from the links, labels and addresses from the IPv4 list. An
// interface with two addresses yields two entries, and one without a link-layer address gets an
// empty MAC.
std::vector<KernelEntry> NetNamespace::ipv4Entries() const {
  Json::Value links = parseJson(ip({"-j", "link", "show"}), "ip -j link");
  std::map<int, std::string> macs;
  for (const auto& link : links) macs[link["ifindex"].asInt()] = link["address"].asString();

  std::vector<KernelEntry> entries;
  for (const auto& link : parseJson(ip({"-j", "-4", "addr", "show"}), "ip -j addr")) {
    if (hasFlag(link, "LOOPBACK")) continue;
    for (const auto& address : link["addr_info"]) {
      entries.push_back({address["label"].asString(), macs[link["ifindex"].asInt()],
                         address["local"].asString()});
    }
  }
  return entries;
}

void NetNamespace::removeStale() {
  DIR* dir = opendir("/run/netns");
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(kPrefix, 0) != 0) continue;
    // atol stops at the second dash: "vt-en-1234-0" gives 1234. Signal 0 only probes, and only
    // ESRCH proves the owner gone; EPERM means it still exists.
    pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + kPrefix.size()));
    if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) stale.push_back(name);
  }
  closedir(dir);
  for (const auto& name : stale) runCommand({"ip", "netns", "del", name});
}

}  // namespace vantrel::enumeration_tests
