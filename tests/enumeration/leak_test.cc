#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_session.h"

namespace vantrel::enumeration_tests {
namespace {

using LeakTest = NamespaceTest;

HostOptions leakChecked() {
  HostOptions options;
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=1"}};
  return options;
}

// Leak reports go to files, since the host closes its standard error; a host that loses memory on
// purpose shows that they arrive where the tests look for them.
TEST(LeakReportTest, AReportOfALostAllocationReachesTheTest) {
  if (!hostsAreSanitized()) GTEST_SKIP() << "leak checks need the sanitizer build";
  NetNamespace ns;
  ScratchDir scratch;
  HostOptions options = leakChecked();
  options.networkNamespace = ns.name();
  options.environment.push_back({"VANTREL_LEAK", "1"});
  HostProcess host(failingHostBinary(), scratch, options);
  ASSERT_TRUE(host.writeFrame(R"({"type":4,"create":"ComputerInfoCollector","query_id":1})"));
  ASSERT_TRUE(host.writeFrame(
      R"({"type":2,"cls_id":0,"method":"getNetworkAdapters","params":[],"query_id":2})"));
  host.closeInput();
  EXPECT_FALSE(host.wait().exitedWith(0));
  std::vector<std::string> reports = scratch.sanitizerReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("LeakSanitizer: detected memory leaks"), std::string::npos)
      << reports[0];
  EXPECT_NE(reports[0].find("48 byte(s)"), std::string::npos) << reports[0];
}

// Hundreds of root and adapter objects made and destroyed in one session; the objects of the
// last rounds are left for the host to free at exit.
TEST_F(LeakTest, ManyObjectsMadeAndDestroyedLeaveNoLeakAtExit) {
  if (!hostsAreSanitized()) GTEST_SKIP() << "leak checks need the sanitizer build";
  addTap("tap0", "02:00:00:00:00:01", "10.0.0.1");
  addTap("tap1", "02:00:00:00:00:02", "10.0.1.1");
  addTap("tap2", "02:00:00:00:00:03", "10.0.2.1");
  PageSession& page = start(hostBinary(), leakChecked());

  const std::uint32_t rounds = 400, keptRounds = 20;
  for (std::uint32_t round = 0; round < rounds; ++round) {
    // Ids are never reused: each round takes the next four.
    std::uint32_t root = page.createRoot();
    ASSERT_EQ(root, 4 * round);
    std::vector<Adapter> adapters = page.listAdapters(root);
    ASSERT_EQ(adapters.size(), 3u);
    ASSERT_EQ(page.property(adapters[1].id, "AdapterName"), "tap1");
    if (round >= rounds - keptRounds) continue;
    for (const Adapter& adapter : adapters) page.destroy(adapter.id);
    page.destroy(root);
  }
  // A destroyed object is gone: a property request to it gets no reply, so the next frame is the
  // one that answers the create after it.
  Json::Value get;
  get["type"] = 8;
  get["cls_id"] = 1;
  get["property"] = "AdapterName";
  page.send(get);
  EXPECT_EQ(page.createRoot(), 4 * rounds);

  page.send([] {
    Json::Value quit;
    quit["type"] = 12;
    return quit;
  }());
  EXPECT_TRUE(page.host().wait().exitedWith(0));
  EXPECT_EQ(scratch().sanitizerReports(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantrel::enumeration_tests
