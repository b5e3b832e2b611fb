#include <algorithm>
#include <string>
#include <vector>

#include "harness/host_process.h"
#include "host_test.h"

namespace vantrel::behaviour {
namespace {

using harness::frame;

// A shell or a launcher may start the host with some standard descriptors closed. The free
// numbers are the lowest, so any descriptor the host opens for itself lands on them; replies must
// still reach the standard output the host was given, and nothing else may receive them.
struct ClosedAtStartCase {
  const char* name;
  std::vector<int> closed;
  std::vector<std::string> replies;
  std::string log;
};

void PrintTo(const ClosedAtStartCase& c, std::ostream* out) { *out << c.name; }

class ClosedAtStartTest : public HostTest,
                          public ::testing::WithParamInterface<ClosedAtStartCase> {};

TEST_P(ClosedAtStartTest, RepliesGoToStandardOutputOnly) {
  const ClosedAtStartCase& c = GetParam();
#if defined(VANTREL_UNDER_EMULATOR)
  if (std::find(c.closed.begin(), c.closed.end(), 0) != c.closed.end()) {
    GTEST_SKIP() << "the kernel hands the emulator its program on the lowest free descriptor, so "
                    "a standard input closed at start is open again in the host";
  }
#endif
  scratch().writeTmpFile("crypto.txt", "");
  HostOptions options;
  options.closedStandardDescriptors = c.closed;
  options.pendingInput = frame(kHandshake) + frame(kCreateRoot) + frame(kQuit);
  HostProcess& host = start(options);
  HostExit exit;
  EXPECT_EQ(finish(host, &exit), c.replies);
  EXPECT_TRUE(exit.exitedWith(0)) << exit;
  EXPECT_EQ(host.log(), "Begin read!\n" + c.log);
}

const std::string kRootDescription =
    R"({"cls_id":0,"cls_name":"RootScriptableObject","methods":["getNetworkAdapters"],)"
    R"("properties":{},"query_id":1,"type":5,"writable_properties":[]})";

const std::string kSessionLog = kHandshake + "\n" + kHandshakeReply + "\n" + kCreateRoot + "\n" +
                                kRootDescription + "\n" + kQuit + "\nBay!\n";

INSTANTIATE_TEST_SUITE_P(StandardDescriptors, ClosedAtStartTest,
                         ::testing::Values(
                             ClosedAtStartCase{
                                 "Error", {2}, {kHandshakeReply, kRootDescription}, kSessionLog},
                             // Nothing to read: the host ends at once, and its output stays empty.
                             ClosedAtStartCase{"InputAndError", {0, 2}, {}, "stdin closed\n"},
                             // No output to answer on: the host still reads every request, and the
                             // replies it could not send appear nowhere but in the log.
                             ClosedAtStartCase{"Output", {1}, {}, kSessionLog},
                             ClosedAtStartCase{"OutputAndError", {1, 2}, {}, kSessionLog}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::behaviour
