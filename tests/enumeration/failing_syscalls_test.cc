#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_session.h"

namespace vantrel::enumeration_tests {
namespace {

using Trace = std::vector<std::string>;

const Adapter kTap0{0, "tap0", "02:00:00:00:00:01", "10.0.0.1"};
const Adapter kTap1{0, "tap1", "02:00:00:00:00:02", "10.0.1.1"};
const Adapter kTap2{0, "tap2", "02:00:00:00:00:03", "10.0.2.1"};

// Ids as one call after the root object (id 0) gives them.
std::vector<Adapter> numbered(std::vector<Adapter> adapters, std::uint32_t firstId = 1) {
  for (auto& adapter : adapters) adapter.id = firstId++;
  return adapters;
}

Trace concat(Trace a, const Trace& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Trace kCleanCall = {"getifaddrs", "socket", "close"};

class FailingSyscallsTest : public NamespaceTest {
 protected:
  void SetUp() override {
    for (const Adapter& tap : {kTap0, kTap1, kTap2}) addTap(tap.name, tap.mac, tap.ip);
  }

  PageSession& startFailing(const std::string& rules) {
    HostOptions options;
    options.environment = {{"VANTREL_FAIL", rules}, {"VANTREL_SYSCALL_TRACE", "/tmp/syscalls"}};
    return start(failingHostBinary(), options);
  }

  Trace trace() const {
    Trace lines;
    std::istringstream in(scratch().readTmpFile("syscalls").value_or(""));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Without a rule the test build lists what the host does, and shows the snapshot taken before the
// one socket of each call is opened and closed.
TEST_F(FailingSyscallsTest, WithoutRulesListsLikeTheHostAndTracesEachCall) {
  PageSession& page = startFailing("");
  ASSERT_EQ(page.createRoot(), 0u);
  EXPECT_EQ(page.listAdapters(0), numbered({kTap0, kTap1, kTap2}));
  EXPECT_EQ(page.listAdapters(0), numbered({kTap0, kTap1, kTap2}, 4));
  EXPECT_EQ(trace(), concat(kCleanCall, kCleanCall));
}

struct CallFailure {
  const char* rule;
  const char* errorText;
  Trace trace;
};

void PrintTo(const CallFailure& failure, std::ostream* out) { *out << failure.rule; }

class FailedCallTest : public FailingSyscallsTest,
                       public ::testing::WithParamInterface<CallFailure> {};

// The first call fails; the page gets exactly one error reply and no method reply, no socket is
// left open, no object is made, and the next call works.
TEST_P(FailedCallTest, ReachesThePageAsOneErrorReply) {
  const CallFailure& failure = GetParam();
  PageSession& page = startFailing(failure.rule);
  ASSERT_EQ(page.createRoot(), 0u);
  std::uint32_t queryId = page.nextQueryId();
  EXPECT_EQ(page.callGetNetworkAdapters(0, queryId), errorReply(0, failure.errorText, queryId));
  EXPECT_EQ(openSockets(page.host().pid()), 0);
  EXPECT_EQ(trace(), failure.trace);

  EXPECT_EQ(page.listAdapters(0), numbered({kTap0, kTap1, kTap2}));
  page.host().closeInput();
  EXPECT_TRUE(page.host().wait().exitedWith(0));
  EXPECT_EQ(page.host().readToEnd(), "") << "nothing after the second call's reply";
  EXPECT_EQ(trace(), concat(failure.trace, kCleanCall));
}

INSTANTIATE_TEST_SUITE_P(
    FailingSyscalls, FailedCallTest,
    ::testing::Values(
        // The snapshot comes first: when it fails, no socket is opened.
        CallFailure{"getifaddrs@1", "getifaddrs", {"getifaddrs failed"}},
        CallFailure{"socket@1", "failed to open socket", {"getifaddrs", "socket failed"}},
        CallFailure{"SIOCGIFCONF@1",
                    "SIOCGIFCONF",
                    {"getifaddrs", "socket", "SIOCGIFCONF failed", "close"}}),
    [](const auto& info) {
      std::string name = info.param.rule;
      return name.substr(0, name.find('@'));
    });

struct InterfaceFailure {
  const char* name;
  const char* rules;
  std::vector<Adapter> listed;
  Trace failures;
};

void PrintTo(const InterfaceFailure& failure, std::ostream* out) { *out << failure.rules; }

class FailedInterfaceRequestTest : public FailingSyscallsTest,
                                   public ::testing::WithParamInterface<InterfaceFailure> {};

TEST_P(FailedInterfaceRequestTest, AffectsThatEntryOnly) {
  const InterfaceFailure& failure = GetParam();
  PageSession& page = startFailing(failure.rules);
  ASSERT_EQ(page.createRoot(), 0u);
  std::vector<Adapter> listed = page.listAdapters(0);
  EXPECT_EQ(listed, numbered(failure.listed));
  for (const Adapter& adapter : listed) EXPECT_EQ(page.readBack(adapter.id), adapter);
  EXPECT_EQ(openSockets(page.host().pid()), 0);
  EXPECT_EQ(trace(), concat(concat({"getifaddrs", "socket"}, failure.failures), {"close"}));
}

INSTANTIATE_TEST_SUITE_P(
    FailingSyscalls, FailedInterfaceRequestTest,
    ::testing::Values(
        InterfaceFailure{
            "Flags", "SIOCGIFFLAGS:tap1", {kTap0, kTap2}, {"SIOCGIFFLAGS tap1 failed"}},
        InterfaceFailure{
            "HardwareAddress", "SIOCGIFHWADDR:tap1", {kTap0, kTap2}, {"SIOCGIFHWADDR tap1 failed"}},
        // Asked for by name, an address is the interface's first rather than the entry's, and
        // none once it has gone: each entry carries the address the list gave with it, and no
        // request by name is made for it.
        InterfaceFailure{"AddressByName", "SIOCGIFADDR:tap1", {kTap0, kTap1, kTap2}, {}},
        InterfaceFailure{"OneOfEach",
                         "SIOCGIFFLAGS:tap0,SIOCGIFHWADDR:tap2,SIOCGIFADDR:tap1",
                         {kTap1},
                         {"SIOCGIFFLAGS tap0 failed", "SIOCGIFHWADDR tap2 failed"}},
        // Every entry skipped, lo's first: an empty list, not an error.
        InterfaceFailure{"FlagsOfEveryEntry",
                         "SIOCGIFFLAGS",
                         {},
                         {"SIOCGIFFLAGS lo failed", "SIOCGIFFLAGS tap0 failed",
                          "SIOCGIFFLAGS tap1 failed", "SIOCGIFFLAGS tap2 failed"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::enumeration_tests
