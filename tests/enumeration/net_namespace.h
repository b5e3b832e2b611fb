#pragma once

#include <string>
#include <vector>

namespace vantrel::enumeration_tests {

struct CommandResult {
  // The exit status, or -1 when the program did not exit normally.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program without a shell, so names pass through byte for byte, with the input on its
// standard input.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input = "");

// One IPv4 address as the kernel's netlink view lists it.
struct KernelEntry {
  std::string name;  // the address's label: the interface name, or a "name:alias"
  std::string mac;
  std::string ip;
};

// A network namespace of the test's own, named with the test process's id so that namespaces
// left behind by a test process that was killed can be told from those of live ones and removed.
// The loopback interface is up with 127.0.0.1 in it. The namespace is deleted when the object
// ends; every interface in it goes with it.
class NetNamespace {
 public:
  NetNamespace();
  ~NetNamespace();
  NetNamespace(const NetNamespace&) = delete;
  NetNamespace& operator=(const NetNamespace&) = delete;

  const std::string& name() const { return name_; }

  // `ip -n <namespace> <args>`; throws with ip's message when it fails.
  std::string ip(const std::vector<std::string>& args) const;
  // Many ip commands in one run (`ip -batch`), one per line.
  void batch(const std::vector<std::string>& commands) const;

  // Every IPv4 address on an interface other than a loopback one, in the kernel's order.
  std::vector<KernelEntry> ipv4Entries() const;

  // Deletes the namespaces of this kind whose test process has gone.
  static void removeStale();

 private:
  std::string name_;
};

}  // namespace vantrel::enumeration_tests
