#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "page_session.h"

namespace vantrel::enumeration_tests {
namespace {

using KernelListingTest = NamespaceTest;

// The page's list must be the kernel's, and every object must read back as it was described.
void expectListing(PageSession& page, std::uint32_t rootId, const std::vector<Adapter>& expected) {
  std::vector<Adapter> listed = page.listAdapters(rootId);
  EXPECT_EQ(listed, expected);
  for (const Adapter& adapter : listed) EXPECT_EQ(page.readBack(adapter.id), adapter);
}

TEST_F(KernelListingTest, ListsEveryInterfaceWithAnIPv4AddressInKernelOrder) {
  addTap("tap0", "02:00:00:00:00:01", "10.10.0.1");
  ns().ip({"link", "set", "tap0", "up"});
  ns().ip({"link", "add", "va", "type", "veth", "peer", "name", "vb"});
  ns().batch({"link set dev va address 02:00:00:00:00:02",
              "link set dev vb address 02:00:00:00:00:03", "addr add 10.20.0.1/24 dev va"});
  addTap("tap1", "0a:1b:2c:3d:4e:5f", "10.30.0.1");
  addTap("tap2", "02:00:00:00:00:05", "");
  ns().ip({"addr", "add", "fd00::5/64", "dev", "tap2", "nodad"});

  // lo is up with 127.0.0.1, vb has no address and tap2 only an IPv6 one; va and tap1 are down.
  const std::vector<Adapter> expected = {
      {1, "tap0", "02:00:00:00:00:01", "10.10.0.1"},
      {2, "va", "02:00:00:00:00:02", "10.20.0.1"},
      {3, "tap1", "0a:1b:2c:3d:4e:5f", "10.30.0.1"},
  };
  ASSERT_EQ(expectedAdapters(ns().ipv4Entries(), 1), expected) << "the kernel's own view";

  PageSession& page = start(hostBinary());
  ASSERT_EQ(page.createRoot(), 0u);
  expectListing(page, 0, expected);
}

// A tun device has no hardware address at all; the MAC text still has six pairs, of the zero
// bytes the kernel hands back.
TEST_F(KernelListingTest, InterfaceWithoutHardwareAddressGetsSixZeroPairs) {
  ns().batch({"tuntap add dev tun0 mode tun", "addr add 10.7.0.1/24 dev tun0"});
  ASSERT_FALSE(ns().ipv4Entries().empty());
  ASSERT_EQ(ns().ipv4Entries()[0].mac, "") << "tun0 should have no link-layer address";
  PageSession& page = start(hostBinary());
  ASSERT_EQ(page.createRoot(), 0u);
  expectListing(page, 0, {{1, "tun0", "00:00:00:00:00:00", "10.7.0.1"}});
}

TEST_F(KernelListingTest, EveryCallAsksTheKernelAgainAndMakesNewObjects) {
  addTap("tap0", "02:00:00:00:00:01", "10.10.0.1");
  addTap("tap1", "02:00:00:00:00:02", "");
  PageSession& page = start(hostBinary());
  ASSERT_EQ(page.createRoot(), 0u);
  std::vector<Adapter> first = page.listAdapters(0);
  ASSERT_EQ(first, (std::vector<Adapter>{{1, "tap0", "02:00:00:00:00:01", "10.10.0.1"}}));

  ns().ip({"addr", "add", "10.20.0.1/24", "dev", "tap1"});
  std::vector<Adapter> second = page.listAdapters(0);
  EXPECT_EQ(second, (std::vector<Adapter>{{2, "tap0", "02:00:00:00:00:01", "10.10.0.1"},
                                          {3, "tap1", "02:00:00:00:00:02", "10.20.0.1"}}));
  EXPECT_EQ(second, expectedAdapters(ns().ipv4Entries(), 2));

  ns().ip({"addr", "flush", "dev", "tap0"});
  EXPECT_EQ(page.listAdapters(0),
            (std::vector<Adapter>{{4, "tap1", "02:00:00:00:00:02", "10.20.0.1"}}));
  // The objects of the earlier calls keep what they were made with.
  EXPECT_EQ(page.readBack(1), first[0]);
  EXPECT_EQ(page.readBack(2), second[0]);
}

TEST_F(KernelListingTest, OnlyLoopbackAndUnaddressedInterfacesGiveAnEmptyList) {
  addTap("tap0", "02:00:00:00:00:01", "");
  ASSERT_TRUE(ns().ipv4Entries().empty());
  PageSession& page = start(hostBinary());
  ASSERT_EQ(page.createRoot(), 0u);
  std::uint32_t queryId = page.nextQueryId();
  EXPECT_EQ(page.callGetNetworkAdapters(0, queryId),
            R"({"cls_id":0,"method":"getNetworkAdapters","params":null,"properties":{},)"
            R"("query_id":)" +
                std::to_string(queryId) + R"(,"retVal":[],"type":3,"writable_properties":[]})");
  // No object was made for the empty list: the next one takes id 1.
  EXPECT_EQ(page.createRoot(), 1u);
}

// The kernel lists one entry per IPv4 address, under the address's label, so one interface can
// have several entries of the same name. Each gives a record of its own address. The kernel's
// order is not always the order the addresses were added in: an address of a new subnet goes
// after the interface's last address of a subnet of its own, before the other addresses of a
// subnet already there.
struct SharedInterfaceCase {
  const char* name;
  std::vector<std::string> commands;  // run between adding tap0 with 10.1.0.1 and adding tap1
  std::vector<Adapter> expected;
};

void PrintTo(const SharedInterfaceCase& c, std::ostream* out) { *out << c.name; }

class SharedInterfaceTest : public NamespaceTest,
                            public ::testing::WithParamInterface<SharedInterfaceCase> {};

TEST_P(SharedInterfaceTest, EachAddressIsListedOnceInKernelOrder) {
  addTap("tap0", "02:00:00:00:00:01", "10.1.0.1");
  ns().batch(GetParam().commands);
  addTap("tap1", "02:00:00:00:00:02", "10.2.0.1");
  ASSERT_EQ(expectedAdapters(ns().ipv4Entries(), 1), GetParam().expected)
      << "the kernel's own view";

  PageSession& page = start(hostBinary());
  ASSERT_EQ(page.createRoot(), 0u);
  expectListing(page, 0, GetParam().expected);
}

std::vector<Adapter> tap0Then(std::vector<std::pair<std::string, std::string>> entries) {
  std::vector<Adapter> adapters{{1, "tap0", "02:00:00:00:00:01", "10.1.0.1"}};
  for (const auto& [name, ip] : entries) {
    adapters.push_back(
        {static_cast<std::uint32_t>(adapters.size() + 1), name, "02:00:00:00:00:01", ip});
  }
  adapters.push_back(
      {static_cast<std::uint32_t>(adapters.size() + 1), "tap1", "02:00:00:00:00:02", "10.2.0.1"});
  return adapters;
}

INSTANTIATE_TEST_SUITE_P(
    KernelListing, SharedInterfaceTest,
    ::testing::Values(
        SharedInterfaceCase{
            "TwoAddresses", {"addr add 10.1.0.2/24 dev tap0"}, tap0Then({{"tap0", "10.1.0.2"}})},
        SharedInterfaceCase{"ThreeAddresses",
                            {"addr add 10.1.0.2/24 dev tap0", "addr add 10.1.0.3/24 dev tap0"},
                            tap0Then({{"tap0", "10.1.0.2"}, {"tap0", "10.1.0.3"}})},
        SharedInterfaceCase{"TwoAddressesOneLabelled",
                            {"addr add 10.1.0.2/24 dev tap0 label tap0:1"},
                            tap0Then({{"tap0:1", "10.1.0.2"}})},
        SharedInterfaceCase{"ThreeAddressesTwoLabelled",
                            {"addr add 10.1.0.2/24 dev tap0 label tap0:1",
                             "addr add 10.1.0.3/24 dev tap0 label tap0:2"},
                            tap0Then({{"tap0:1", "10.1.0.2"}, {"tap0:2", "10.1.0.3"}})},
        SharedInterfaceCase{
            "LabelledBetweenUnlabelled",
            {"addr add 10.1.0.2/24 dev tap0 label tap0:1", "addr add 10.1.0.3/24 dev tap0"},
            tap0Then({{"tap0:1", "10.1.0.2"}, {"tap0", "10.1.0.3"}})},
        SharedInterfaceCase{"NewSubnetBeforeEarlierAddressOfAnOldOne",
                            {"addr add 10.1.0.2/24 dev tap0", "addr add 10.9.0.1/24 dev tap0"},
                            tap0Then({{"tap0", "10.9.0.1"}, {"tap0", "10.1.0.2"}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelListingTest, NonAsciiNamesComeBackAsTheirUtf8Text) {
  struct Case {
    std::string kernelName;
    std::string pageName;
  };
  const std::vector<Case> cases = {
      {"\xc3\xa9th0", "\xc3\xa9th0"},  // éth0
      // The longest name the kernel takes: 15 bytes (IFNAMSIZ less the terminator).
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "0",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "0"},
      {"\xd1\x81\xd0\xb5\xd1\x82\xd1\x8c", "\xd1\x81\xd0\xb5\xd1\x82\xd1\x8c"},  // сеть
      {"\xe2\x82\xac\xe2\x82\xac", "\xe2\x82\xac\xe2\x82\xac"},                  // €€
      // A name is held as 16-bit units, one per character, keeping the character's low 16
      // bits: U+1F600 comes back as U+F600.
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xef\x98\x80"},
  };
  std::vector<Adapter> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    char mac[64], ip[64];
    std::snprintf(mac, sizeof mac, "02:00:00:00:00:%02zx", i + 1);
    std::snprintf(ip, sizeof ip, "10.0.%zu.1", i + 1);
    addTap(cases[i].kernelName, mac, ip);
    expected.push_back({static_cast<std::uint32_t>(i + 1), cases[i].pageName, mac, ip});
  }
  std::vector<KernelEntry> listed = ns().ipv4Entries();
  ASSERT_EQ(listed.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(listed[i].name, cases[i].kernelName) << "the kernel's own view";
  }

  PageSession& page = start(hostBinary());
  ASSERT_EQ(page.createRoot(), 0u);
  expectListing(page, 0, expected);
}

// A name that is not UTF-8 cannot be converted; the conversion's failure ends the call, and the
// page is told "Out of memory", which is how the conversion reports text it rejects.
TEST_F(KernelListingTest, NameThatIsNotUtf8FailsTheCallAndLeavesNoSocketOpen) {
  addTap("tap0", "02:00:00:00:00:01", "10.10.0.1");
  addTap("bad\xff", "02:00:00:00:00:02", "10.20.0.1");
  PageSession& page = start(hostBinary());
  ASSERT_EQ(page.createRoot(), 0u);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint32_t queryId = page.nextQueryId();
    EXPECT_EQ(page.callGetNetworkAdapters(0, queryId), errorReply(0, "Out of memory", queryId));
    EXPECT_EQ(openSockets(page.host().pid()), 0);
  }
  ns().ip({"link", "del", "bad\xff"});
  // The failed calls made no adapter object, and the host goes on.
  EXPECT_EQ(page.listAdapters(0),
            (std::vector<Adapter>{{1, "tap0", "02:00:00:00:00:01", "10.10.0.1"}}));
}

// With lo's entry the kernel's list has one entry more than there are taps: 25 entries fill a
// 1024-byte list of 40-byte records exactly, 26 need a second round, 50 fill twice that, 51 need
// a third; 61 is far beyond what one fixed 1024-byte list can hold.
class ManyInterfacesTest : public NamespaceTest, public ::testing::WithParamInterface<int> {};

TEST_P(ManyInterfacesTest, ListsThemAll) {
  const int taps = GetParam();
  std::vector<std::string> commands;
  std::vector<Adapter> expected;
  for (int i = 0; i < taps; ++i) {
    std::string name = "tap" + std::to_string(i);
    char mac[64];
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", i / 256, i % 256);
    std::string ip = "10.100." + std::to_string(i) + ".1";
    commands.push_back("tuntap add dev " + name + " mode tap");
    commands.push_back("link set dev " + name + " address " + mac);
    commands.push_back("addr add " + ip + "/24 dev " + name);
    expected.push_back({static_cast<std::uint32_t>(i + 1), name, mac, ip});
  }
  ns().batch(commands);
  ASSERT_EQ(expectedAdapters(ns().ipv4Entries(), 1), expected) << "the kernel's own view";

  PageSession& page = start(hostBinary());
  ASSERT_EQ(page.createRoot(), 0u);
  expectListing(page, 0, expected);
}

INSTANTIATE_TEST_SUITE_P(KernelListing, ManyInterfacesTest, ::testing::Values(24, 25, 49, 50, 60),
                         [](const auto& info) { return std::to_string(info.param) + "Taps"; });

}  // namespace
}  // namespace vantrel::enumeration_tests
