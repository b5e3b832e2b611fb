#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "harness/host_process.h"
#include "host_test.h"

namespace vantrel::behaviour {
namespace {

// The quit request is logged but has no reply line, only the closing "Bay!".
const std::string kHandshakeAndQuitLog =
    "Begin read!\n" + kHandshake + "\n" + kHandshakeReply + "\n" + kQuit + "\nBay!\n";

struct stat statOf(const std::string& path) {
  struct stat st {};
  // lstat describes a symbolic link itself, which the check with S_ISLNK relies on. A failed call
  // is recorded and the zeroed struct is returned.
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// In octal, as chmod takes it.
std::string modeOf(const std::string& path) {
  // The mask drops the file type and leaves at most four octal digits, five bytes with the
  // terminator.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(statOf(path).st_mode & 07777));
  return text;
}

void handshakeAndQuit(HostProcess& host) {
  // A failed assertion leaves only this helper, not the calling test. The handshake's reply is not
  // read here; quit follows at once.
  ASSERT_TRUE(host.writeFrame(kHandshake));
  ASSERT_TRUE(host.writeFrame(kQuit));
  EXPECT_TRUE(host.wait().exitedWith(0)) << host.wait();
}

TEST_F(HostTest, WithoutLogFileNothingIsCreated) {
  HostProcess& host = start();
  handshakeAndQuit(host);
  EXPECT_EQ(scratch().tmpEntries(), std::vector<std::string>{});
}

TEST_F(HostTest, LogFileIsEmptiedAndRecordsEveryLine) {
  // Longer than the new log, so old text would remain at the end if the file were overwritten
  // without being emptied.
  scratch().writeTmpFile("crypto.txt", std::string(5000, 'o') + "\nearlier run\n");
  HostProcess& host = start();
  handshakeAndQuit(host);
  EXPECT_EQ(host.log(), kHandshakeAndQuitLog);
}

// The log holds every request and reply, in a directory everyone can read.
TEST_F(HostTest, LogFileIsMadePrivateToItsOwner) {
  if (hostIsWindows()) {
    GTEST_SKIP() << "a Windows host keeps the log's access as its folder gives it";
  }
  scratch().writeTmpFile("crypto.txt", "earlier run\n");
  // Sets the set-user and set-group bits besides access for everyone, so ending at 0600 shows that
  // the special bits are cleared as well.
  ASSERT_EQ(chmod(scratch().inTmp("crypto.txt").c_str(), 06777), 0);
  HostProcess& host = start();
  handshakeAndQuit(host);
  EXPECT_EQ(host.log(), kHandshakeAndQuitLog);
  EXPECT_EQ(modeOf(scratch().inTmp("crypto.txt")), "0600");
}

TEST_F(HostTest, LogRecordsRequestsAsReadAndRepliesAsSent) {
  scratch().writeTmpFile("crypto.txt", "");
  HostProcess& host = start();
  // The spaces and the member order differ from compact output, so the log must hold the text as
  // read and not a rewritten form.
  const std::string create = R"({ "type": 4, "create": "ComputerInfoCollector", "query_id": 1 })";
  std::string description = ask(host, create);
  std::string error = ask(host, R"({"type":2,"params":[]})");
  HostExit exit;
  finish(host, &exit);
  EXPECT_EQ(host.log(), "Begin read!\n" + create + "\n" + description + "\n" +
                            R"({"type":2,"params":[]})" + "\n" + error + "\nstdin closed\n");
}

TEST_F(HostTest, HostWithoutArgumentStillEmptiesTheLog) {
  scratch().writeTmpFile("crypto.txt", "earlier run\n");
  HostOptions options;
  // With no argument the host exits with 1 and does not even log "Begin read!", yet the old text
  // is gone: emptying the log does not depend on the argument.
  options.arguments.clear();
  HostProcess& host = start(options);
  EXPECT_TRUE(host.wait().exitedWith(1)) << host.wait();
  EXPECT_EQ(host.log(), "");
}

TEST_F(HostTest, LogFileMadeAfterStartIsNotUsed) {
  HostProcess& host = start();
  // The reply proves that the host is past its start, so the file made next comes too late.
  EXPECT_EQ(ask(host, kHandshake), kHandshakeReply);
  scratch().writeTmpFile("crypto.txt", "");
  handshakeAndQuit(host);
  EXPECT_EQ(host.log(), "");
}

// TMP names the log's folder on Windows; without it there is no log. Each host here runs through
// Wine's own cmd, once as a control with TMP kept and once with TMP removed.
TEST_F(HostTest, WindowsHostWithoutTmpHasNoLog) {
  if (!hostIsWindows()) GTEST_SKIP() << "only Windows hosts take the log's folder from TMP";
  struct Case {
    const char* name;
    const char* before;
    std::optional<std::string> log;
  };
  const Case cases[] = {
      {"TMP kept", "", "Begin read!\n" + kHandshake + "\n" + kHandshakeReply + "\nstdin closed\n"},
      {"TMP removed", "set TMP=&& ", "earlier run\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, as the control run empties it.
    scratch().writeTmpFile("crypto.txt", "earlier run\n");
    HostOptions options;
    options.arguments = {"/c", std::string(c.before) + harness::windowsPath(hostBinary()) + " " +
                                   harness::kDefaultOrigin};
    HostProcess& host = startProgram("cmd", options);
    EXPECT_EQ(ask(host, kHandshake), kHandshakeReply);
    HostExit exit;
    finish(host, &exit);
    EXPECT_TRUE(exit.exitedWith(0)) << exit;
    EXPECT_EQ(host.log(), c.log);
    EXPECT_EQ(scratch().tmpEntries(), std::vector<std::string>{"crypto.txt"});
  }
}

// A crypto.txt that is not a regular file of the host's own user, with no other name, is neither
// followed, written nor changed in its mode: the log must never become a way to overwrite
// another file or to hang the host.
struct UnusableLogCase {
  const char* name;
  // Runs before the host starts, as the log is looked up then; verify runs after the host has
  // ended.
  std::function<void(const ScratchDir&)> prepare;
  std::function<void(const ScratchDir&)> verify;
  // Why the case cannot be shown with a Windows host under Wine; nullptr when it can.
  const char* notUnderWine = nullptr;
};

void PrintTo(const UnusableLogCase& c, std::ostream* out) { *out << c.name; }

class UnusableLogTest : public HostTest, public ::testing::WithParamInterface<UnusableLogCase> {};

TEST_P(UnusableLogTest, HostRunsNormallyAndTouchesNothing) {
  if (hostIsWindows() && GetParam().notUnderWine) GTEST_SKIP() << GetParam().notUnderWine;
  GetParam().prepare(scratch());
  HostProcess& host = start();
  // Opening a FIFO for writing normally waits for a reader, so a host stuck there would give no
  // reply here.
  EXPECT_EQ(ask(host, kHandshake), kHandshakeReply);
  handshakeAndQuit(host);
  GetParam().verify(scratch());
}

const std::string kVictim = "someone else's data\n";

INSTANTIATE_TEST_SUITE_P(
    LogFile, UnusableLogTest,
    ::testing::Values(
        UnusableLogCase{"SymlinkToAFile",
                        [](const ScratchDir& s) {
                          s.writeTmpFile("victim.txt", kVictim);
                          ASSERT_EQ(symlink("victim.txt", s.inTmp("crypto.txt").c_str()), 0);
                        },
                        [](const ScratchDir& s) {
                          EXPECT_EQ(s.readTmpFile("victim.txt"), kVictim);
                          EXPECT_TRUE(S_ISLNK(statOf(s.inTmp("crypto.txt")).st_mode));
                        },
                        "Wine shows a Linux symbolic link to a file as that file, not as a "
                        "link, and cannot make Windows links"},
        UnusableLogCase{"DanglingSymlink",
                        [](const ScratchDir& s) {
                          ASSERT_EQ(symlink("made-by-host.txt", s.inTmp("crypto.txt").c_str()), 0);
                        },
                        [](const ScratchDir& s) {
                          EXPECT_EQ(s.tmpEntries(), std::vector<std::string>{"crypto.txt"})
                              << "the link's target must not be created";
                        }},
        UnusableLogCase{
            "Fifo",
            [](const ScratchDir& s) { ASSERT_EQ(mkfifo(s.inTmp("crypto.txt").c_str(), 0600), 0); },
            [](const ScratchDir& s) {
              EXPECT_TRUE(S_ISFIFO(statOf(s.inTmp("crypto.txt")).st_mode));
            }},
        // Planted in a folder others may write, open to everyone, to read what the host logs.
        UnusableLogCase{"OwnedByAnotherUser",
                        [](const ScratchDir& s) {
                          s.writeTmpFile("crypto.txt", kVictim);
                          ASSERT_EQ(chown(s.inTmp("crypto.txt").c_str(), 12345, 12345), 0);
                          ASSERT_EQ(chmod(s.inTmp("crypto.txt").c_str(), 0666), 0);
                        },
                        [](const ScratchDir& s) {
                          EXPECT_EQ(s.readTmpFile("crypto.txt"), kVictim);
                          EXPECT_EQ(statOf(s.inTmp("crypto.txt")).st_uid, 12345u);
                          EXPECT_EQ(modeOf(s.inTmp("crypto.txt")), "0666");
                        }},
        // Another of the user's own files, given the log's name as a second link.
        UnusableLogCase{
            "HardLinkToAFile",
            [](const ScratchDir& s) {
              s.writeTmpFile("victim.txt", kVictim);
              ASSERT_EQ(chmod(s.inTmp("victim.txt").c_str(), 0644), 0);
              ASSERT_EQ(link(s.inTmp("victim.txt").c_str(), s.inTmp("crypto.txt").c_str()), 0);
            },
            [](const ScratchDir& s) {
              EXPECT_EQ(s.readTmpFile("victim.txt"), kVictim);
              EXPECT_EQ(modeOf(s.inTmp("victim.txt")), "0644");
              EXPECT_EQ(statOf(s.inTmp("crypto.txt")).st_nlink, 2u);
            }},
        UnusableLogCase{
            "Directory",
            [](const ScratchDir& s) { ASSERT_EQ(mkdir(s.inTmp("crypto.txt").c_str(), 0700), 0); },
            [](const ScratchDir& s) {
              EXPECT_TRUE(S_ISDIR(statOf(s.inTmp("crypto.txt")).st_mode));
            }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::behaviour
