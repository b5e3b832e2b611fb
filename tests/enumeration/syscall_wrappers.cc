// The system calls of the enumeration, linked in front of the C library's (ld --wrap) in a test
// build of the host, so that a test can make them fail and see which ones ran.
//
// VANTREL_FAIL: rules separated by commas, each CALL[:INTERFACE][@N]: the call fails (-1, or a
// non-zero getifaddrs result) for the interface named, or for every interface when none is
// named, on its Nth matching use only, or on every one when no N is given. CALL is getifaddrs,
// socket, SIOCGIFCONF, SIOCGIFFLAGS, SIOCGIFHWADDR or SIOCGIFADDR.
//
// VANTREL_SYSCALL_TRACE: a file that gets one line per event: "getifaddrs", "socket", "close"
// of a socket opened here, and "<CALL> [<interface> ]failed" for each failure made here.
//
// VANTREL_LEAK: when set, every getifaddrs call loses a small allocation, so that a test can see
// a leak report arrive.
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

extern "C" {
int __real_getifaddrs(ifaddrs** list);
int __real_socket(int domain, int type, int protocol);
int __real_ioctl(int fd, unsigned long request, ...);
int __real_close(int fd);
}

namespace {

struct Rule {
  std::string call;
  std::string interface;  // empty: any
  long nth = 0;           // 0: every time
  long seen = 0;
};

std::vector<Rule> parseRules() {
  std::vector<Rule> rules;
  const char* text = std::getenv("VANTREL_FAIL");
  std::string all = text != nullptr ? text : "";
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    Rule rule;
    std::size_t at = item.rfind('@');
    if (at != std::string::npos) {
      rule.nth = std::atol(item.c_str() + at + 1);
      item.resize(at);
    }
    std::size_t colon = item.find(':');
    rule.call = item.substr(0, colon);
    if (colon != std::string::npos) rule.interface = item.substr(colon + 1);
    rules.push_back(rule);
  }
  return rules;
}

// Never destroyed: descriptors may still be closed while the program's statics go at exit.
std::vector<Rule>& rules() {
  static auto* parsed = new std::vector<Rule>(parseRules());
  return *parsed;
}

std::set<int>& ourSockets() {
  static auto* fds = new std::set<int>;
  return *fds;
}

void trace(const std::string& line) {
  const char* path = std::getenv("VANTREL_SYSCALL_TRACE");
  if (path == nullptr) return;
  int saved = errno;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::string text = line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    __real_close(fd);
  }
  errno = saved;
}

// Whether this use of the call is to fail; records the failure in the trace.
bool shouldFail(const std::string& call, const std::string& interface = "") {
  bool fail = false;
  for (Rule& rule : rules()) {
    if (rule.call != call || (!rule.interface.empty() && rule.interface != interface)) continue;
    ++rule.seen;
    if (rule.nth == 0 || rule.nth == rule.seen) fail = true;
  }
  if (fail) trace(call + (interface.empty() ? "" : " " + interface) + " failed");
  return fail;
}

const char* requestName(unsigned long request) {
  switch (request) {
    case SIOCGIFCONF:
      return "SIOCGIFCONF";
    case SIOCGIFFLAGS:
      return "SIOCGIFFLAGS";
    case SIOCGIFHWADDR:
      return "SIOCGIFHWADDR";
    case SIOCGIFADDR:
      return "SIOCGIFADDR";
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" {

int __wrap_getifaddrs(ifaddrs** list) {
  if (std::getenv("VANTREL_LEAK") != nullptr) {
    void* volatile lost = std::malloc(48);
    (void)lost;
  }
  if (shouldFail("getifaddrs")) {
    errno = ENOMEM;
    return -1;
  }
  trace("getifaddrs");
  return __real_getifaddrs(list);
}

int __wrap_socket(int domain, int type, int protocol) {
  if (shouldFail("socket")) {
    errno = EMFILE;
    return -1;
  }
  int fd = __real_socket(domain, type, protocol);
  if (fd >= 0) {
    ourSockets().insert(fd);
    trace("socket");
  }
  return fd;
}

int __wrap_close(int fd) {
  if (ourSockets().erase(fd) != 0) trace("close");
  return __real_close(fd);
}

int __wrap_ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (const char* name = requestName(request)) {
    std::string interface;
    if (request != SIOCGIFCONF) {
      const char* ifname = static_cast<ifreq*>(argument)->ifr_name;
      interface.assign(ifname, strnlen(ifname, IFNAMSIZ));
    }
    if (shouldFail(name, interface)) {
      errno = ENODEV;
      return -1;
    }
  }
  return __real_ioctl(fd, request, argument);
}

}  // extern "C"
