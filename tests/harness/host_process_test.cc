/*
 * Runs the process harness on cat, sh and sleep and checks what passes through the pipes, what the
 * child finds around it and how its end is reported. Each test makes its ScratchDir before the
 * HostProcess, so the process is gone before its directory is removed.
 */
#include "harness/host_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::harness {
namespace {

// The harness is tried on ordinary programs: cat echoes frames, sh shows what the child sees.
HostOptions withArguments(std::vector<std::string> arguments) {
  HostOptions options;
  // Replaces the default origin argument, which these programs would misread.
  options.arguments = std::move(arguments);
  return options;
}

HostOptions shell(const std::string& script) { return withArguments({"-c", script}); }

TEST(HostProcessTest, FramesRoundTripThroughAnEchoingProcess) {
  ScratchDir scratch;
  HostProcess cat("/bin/cat", scratch, withArguments({}));
  // Well above the usual 64 KiB of a pipe, so cat blocks on its output unless writeFrame drains it
  // meanwhile.
  std::string big(300000, 'x');
  ASSERT_TRUE(cat.writeFrame(big)) << "a write larger than the pipe must not stall";
  ASSERT_TRUE(cat.writeFrame("{}"));
  // Announces 5 bytes but sends 3. The size 7 is given because the text holds zero bytes, and the
  // literal is split because "abc" would otherwise be read as more hex digits.
  ASSERT_TRUE(
      cat.writeRaw(std::string("\x05\x00\x00\x00"
                               "abc",
                               7)));
  FrameRead first = cat.readFrame();
  ASSERT_EQ(first.kind, FrameRead::Kind::kFrame) << first;
  EXPECT_EQ(first.text, big);
  EXPECT_EQ(cat.readFrame().text, "{}");
  // With the input still open the missing two bytes could yet come, so this is a timeout; after
  // closeInput the same bytes count as truncated.
  EXPECT_EQ(cat.readFrame(Millis(100)).kind, FrameRead::Kind::kTimeout);
  cat.closeInput();
  EXPECT_EQ(cat.readFrame().kind, FrameRead::Kind::kTruncated);
  EXPECT_TRUE(cat.wait().exitedWith(0));
  EXPECT_EQ(cat.readToEnd(), std::string("\x05\x00\x00\x00"
                                         "abc",
                                         7));
}

TEST(HostProcessTest, TmpIsThePrivateDirectory) {
  ScratchDir scratch;
  scratch.writeTmpFile("crypto.txt", "before");
  HostProcess sh("/bin/sh", scratch, shell("cat /tmp/crypto.txt; echo after > /tmp/crypto.txt"));
  EXPECT_TRUE(sh.wait().exitedWith(0));
  // The output was collected while wait ran, so it can still be read after the process has ended.
  EXPECT_EQ(sh.readToEnd(), "before");
  EXPECT_EQ(sh.log(), "after\n");
}

TEST(HostProcessTest, PassesArgumentsEnvironmentAndLimit) {
#if defined(VANTREL_UNDER_EMULATOR)
  GTEST_SKIP() << "the emulator keeps address-space limits from the programs it runs";
#endif
  ScratchDir scratch;
  HostOptions options = shell("printf '%s|%s|' \"$0\" \"$VANTREL_PROBE\"; ulimit -v");
  // The first argument after the script of sh -c becomes $0.
  options.arguments.push_back("zero");
  options.environment = {{"VANTREL_PROBE", "probe value"}};
  // 512 MiB is 536870912 bytes; ulimit -v prints units of 1024 bytes, hence 524288.
  options.addressSpaceLimit = rlim_t{512} << 20;
  HostProcess sh("/bin/sh", scratch, options);
  EXPECT_TRUE(sh.wait().exitedWith(0));
  EXPECT_EQ(sh.readToEnd(), "zero|probe value|524288\n");
}

TEST(HostProcessTest, NoArgumentsAndPendingInput) {
  ScratchDir scratch;
  HostOptions options;
  options.arguments.clear();
  // Without arguments sh takes its commands from standard input, so status 7 proves that the bytes
  // were waiting there.
  options.pendingInput = "exit 7\n";
  HostProcess sh("/bin/sh", scratch, options);
  EXPECT_TRUE(sh.wait().exitedWith(7));
}

TEST(HostProcessTest, UnreadInputCountsWhatWasNotTaken) {
  ScratchDir scratch;
  HostOptions options = shell("exit 0");
  options.pendingInput = "twelve bytes";
  HostProcess sh("/bin/sh", scratch, options);
  EXPECT_TRUE(sh.wait().exitedWith(0));
  EXPECT_EQ(sh.unreadInput(), 12u);
}

TEST(HostProcessTest, StartsWithTheChosenStandardDescriptorsClosed) {
  ScratchDir scratch;
  HostOptions options = shell(
      "for fd in 0 1 2; do if [ -e /proc/$$/fd/$fd ]; then printf o; else printf -; fi; done");
  // Descriptor 1 stays open because the script reports through it; the expected "-o-" reads
  // closed, open, closed.
  options.closedStandardDescriptors = {0, 2};
  HostProcess sh("/bin/sh", scratch, options);
  EXPECT_TRUE(sh.wait().exitedWith(0));
  EXPECT_EQ(sh.readToEnd(), "-o-");

  options.closedStandardDescriptors = {3};
  EXPECT_THROW(HostProcess("/bin/sh", scratch, options), std::invalid_argument);
}

TEST(HostProcessTest, WaitKillsAHostThatDoesNotEnd) {
  ScratchDir scratch;
  HostProcess sleeper("/bin/sleep", scratch, withArguments({"30"}));
  pid_t pid = sleeper.pid();
  EXPECT_EQ(sleeper.wait(Millis(100)).kind, HostExit::Kind::kTimedOut);
  // Signal 0 only asks whether the pid exists. A killed but unreaped process would still be found,
  // so this checks the reaping as well.
  EXPECT_NE(kill(pid, 0), 0) << "the process must be gone";
}

TEST(HostProcessTest, DestructorKillsARunningHost) {
  ScratchDir scratch;
  pid_t pid;
  {
    HostProcess sleeper("/bin/sleep", scratch, withArguments({"30"}));
    pid = sleeper.pid();
  }
  EXPECT_NE(kill(pid, 0), 0);
}

TEST(HostProcessTest, WriteFailsOnceTheHostHasGone) {
  ScratchDir scratch;
  HostProcess sh("/bin/sh", scratch, shell("exit 0"));
  ASSERT_TRUE(sh.wait().exitedWith(0));
  // The last reader of the pipe went with the process, so the write fails at once instead of
  // waiting for the timeout.
  EXPECT_FALSE(sh.writeFrame("{}"));
}

TEST(HostProcessTest, SanitizerReportsLandInTheDiagnosticDirectory) {
  ScratchDir scratch;
  // The script cuts the path out of log_path=<diag>/asan:exitcode=86 and writes <diag>/asan.1, as
  // a sanitizer would name a report by pid.
  HostProcess sh("/bin/sh", scratch,
                 shell("p=${ASAN_OPTIONS##*log_path=}; echo report > \"${p%%:*}.1\""));
  EXPECT_TRUE(sh.wait().exitedWith(0));
  ASSERT_EQ(scratch.sanitizerReports().size(), 1u);
  EXPECT_EQ(scratch.sanitizerReports()[0], "asan.1:\nreport\n");
}

TEST(HostProcessTest, ReportsAFailedStart) {
  ScratchDir scratch;
  // Both starts fail before the fork, the first on opening the binary and the second on opening
  // the namespace.
  EXPECT_THROW(HostProcess("/nonexistent/host", scratch), std::runtime_error);
  HostOptions options;
  options.networkNamespace = "vantrel-no-such-namespace";
  EXPECT_THROW(HostProcess("/bin/true", scratch, options), std::runtime_error);
}

TEST(HostProcessTest, EntersANetworkNamespace) {
  // The pid keeps test processes running side by side from choosing the same name.
  std::string name = "vantrel-harness-" + std::to_string(getpid());
  std::string add = "ip netns add " + name + " 2>/dev/null";
  if (std::system(add.c_str()) != 0) GTEST_SKIP() << "cannot create a network namespace";
  struct stat ns {};
  ASSERT_EQ(stat(("/run/netns/" + name).c_str(), &ns), 0);
  {
    ScratchDir scratch;
    // The file under /run/netns and /proc/self/ns/net share an inode number when they stand for
    // the same namespace.
    HostOptions options = shell("stat -L -c %i /proc/self/ns/net");
    options.networkNamespace = name;
    HostProcess sh("/bin/sh", scratch, options);
    EXPECT_TRUE(sh.wait().exitedWith(0));
    EXPECT_EQ(sh.readToEnd(), std::to_string(ns.st_ino) + "\n");
  }
  (void)std::system(("ip netns delete " + name).c_str());
}

}  // namespace
}  // namespace vantrel::harness
