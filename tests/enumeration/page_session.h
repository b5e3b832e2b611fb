#pragma once

#include <json/json.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/host_process.h"
#include "harness/scratch_dir.h"
#include "net_namespace.h"

namespace vantrel::enumeration_tests {

using harness::HostOptions;
using harness::HostProcess;
using harness::ScratchDir;

// The host as the browser starts it, and the one whose system calls fail on request.
std::string hostBinary();
std::string failingHostBinary();
// True when both hosts are built with the address and undefined-behaviour sanitizers.
bool hostsAreSanitized();

// One adapter object as the page sees it.
struct Adapter {
  std::uint32_t id = 0;
  std::string name;
  std::string mac;
  std::string ip;
};
bool operator==(const Adapter& a, const Adapter& b);
std::ostream& operator<<(std::ostream& out, const Adapter& adapter);

// What the page must be given for the kernel's entries, with ids counted from firstId.
std::vector<Adapter> expectedAdapters(const std::vector<KernelEntry>& entries,
                                      std::uint32_t firstId);

// The error reply an object sends, as the host writes it.
std::string errorReply(std::uint32_t clsId, const std::string& text, std::uint32_t queryId);

// The sockets among a process's open descriptors.
int openSockets(pid_t pid);

// A page talking to one host. Every reply is checked to be a message as the host must write it.
class PageSession {
 public:
  PageSession(const std::string& binary, const ScratchDir& scratch, HostOptions options);

  HostProcess& host() { return host_; }

  void send(const Json::Value& request);
  // The next frame's text; fails the test and gives "" when none comes.
  std::string next();

  // A create request; the root object's id, after checking its description.
  std::uint32_t createRoot();
  // Sends "getNetworkAdapters" to the object with the given query id and returns the reply's text.
  std::string callGetNetworkAdapters(std::uint32_t objectId, std::uint32_t queryId);
  // Calls "getNetworkAdapters" and returns the adapters of its reply, after checking that the
  // reply is a method reply and that every element is an adapter object's whole description.
  std::vector<Adapter> listAdapters(std::uint32_t rootId);
  // Reads one property with a property request; the reply's "value".
  Json::Value property(std::uint32_t objectId, const std::string& name);
  // The adapter as its four property requests give it; "CurrentAdapter" must be null.
  Adapter readBack(std::uint32_t objectId);
  void destroy(std::uint32_t objectId);

  std::uint32_t nextQueryId() { return ++queryId_; }

 private:
  HostProcess host_;
  std::uint32_t queryId_ = 0;
};

// Runs hosts in a fresh network namespace of its own, with a private /tmp. When a test ends,
// every host must end by itself once its input is closed, with status 0, having written nothing
// but well-formed messages, and without a sanitizer report.
class NamespaceTest : public ::testing::Test {
 protected:
  void TearDown() override;

  PageSession& start(const std::string& binary, HostOptions options = {});

  const NetNamespace& ns() const { return ns_; }
  const ScratchDir& scratch() const { return scratch_; }

  // Adds a tap device with the given MAC address and, when ip is not empty, IPv4 address.
  void addTap(const std::string& name, const std::string& mac, const std::string& ip) const;

 private:
  NetNamespace ns_;
  ScratchDir scratch_;
  std::vector<std::unique_ptr<PageSession>> sessions_;
};

}  // namespace vantrel::enumeration_tests
