// The Windows host under Wine, against real interfaces: one network namespace for the whole
// program, and one Wine session started inside it, whose IP Helper shows the namespace's
// interfaces. Starting a session takes seconds, so every test shares it; each test puts the
// interfaces back into the layout's state first.
//
// Wine keeps an interface's name and hardware address from the first time it sees the interface,
// and keeps listing an interface that is gone. So no test renames or deletes an interface or
// changes a hardware address: addresses and link states are what tests change.
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/strict_json.h"
#include "harness/wire_check.h"
#include "page_session.h"

namespace vantrel::enumeration_tests {
namespace {

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// One interface of the namespace as the page must see it when the layout is in force.
struct Link {
  std::string name;
  std::string mac;
  // Whether the host lists it: Ethernet-type interfaces only.
  bool listed = true;
  bool up = false;
  // The addresses it is given, in the order they are added.
  std::vector<std::string> addresses;
  // The IP text for those addresses by the second-unicast rule.
  std::string ip;
  int index = 0;
};

// The namespace, the session and the interfaces in it, for every test of the program.
struct Session {
  std::unique_ptr<NetNamespace> ns;
  std::unique_ptr<ScratchDir> dir;
  std::string prefix;
  // In interface-index order.
  std::vector<Link> links;
};
Session* session = nullptr;

bool runScript(const std::string& action, const std::string& prefix, const std::string& ns = "") {
  std::vector<std::string> argv{"bash", VANTREL_WINE_SESSION_SCRIPT, action, prefix};
  if (!ns.empty()) argv.push_back(ns);
  CommandResult result = runCommand(argv);
  EXPECT_EQ(result.status, 0) << "wine-session.sh " << action << ": " << result.err;
  return result.status == 0;
}

Json::Value kernelLinks(const NetNamespace& ns) { return parseJson(ns.ip({"-j", "addr", "show"})); }

// Reads the kernel's interface indexes into the links and puts the links in that order.
void readIndexes(Session& s) {
  Json::Value links = kernelLinks(*s.ns);
  for (Link& link : s.links) {
    for (const auto& kernel : links) {
      if (kernel["ifname"].asString() == link.name) link.index = kernel["ifindex"].asInt();
    }
    if (link.index == 0) throw std::runtime_error("no interface " + link.name);
  }
  std::stable_sort(s.links.begin(), s.links.end(),
                   [](const Link& a, const Link& b) { return a.index < b.index; });
}

// Where every interface is when a test starts. Automatic IPv6 addresses are off everywhere, so
// that an interface has only the addresses a test gives it; tests that give IPv6 addresses give
// them without duplicate address detection, so that none is tentative when the host asks.
std::vector<std::string> layoutCommands(const std::vector<Link>& links) {
  std::vector<std::string> commands;
  for (const Link& link : links) {
    commands.push_back("link set dev " + link.name + " down");
    commands.push_back("addr flush dev " + link.name);
    if (link.mac.empty()) continue;  // a tun device has no IPv6 address generation to turn off
    commands.push_back("link set dev " + link.name + " addrgenmode none");
  }
  for (const Link& link : links) {
    for (const std::string& address : link.addresses) {
      commands.push_back("addr add " + address + " dev " + link.name);
    }
    if (link.up) commands.push_back("link set dev " + link.name + " up");
  }
  return commands;
}

class WineSessionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (fromEnvironment("VANTREL_HOST_EMULATOR").empty() ||
        fromEnvironment("VANTREL_HOST").empty()) {
      GTEST_SKIP() << "needs a Windows host: VANTREL_HOST and VANTREL_HOST_EMULATOR";
    }
    try {
      build();
    } catch (const std::exception& e) {
      FAIL() << "setting up the namespace and its Wine session: " << e.what();
    }
  }

  void TearDown() override {
    if (session == nullptr) return;
    runScript("stop", session->prefix);
    delete session;
    session = nullptr;
  }

 private:
  static void build() {
    auto s = std::make_unique<Session>();
    s->ns = std::make_unique<NetNamespace>();
    s->dir = std::make_unique<ScratchDir>();
    s->prefix = s->dir->root() + "/wine-prefix";
    // The veth pair's peer is made first, so it takes the lower index and comes first. The MAC
    // addresses have every byte different, so a byte taken from the wrong place shows.
    s->links = {
        {"eth-a", "0a:1b:2c:3d:4e:5f", true, true, {"10.1.0.1/24"}, "10.1.0.1"},
        {"eth-b", "fe:dc:ba:98:76:54", true, true, {}, ""},
        // Down, with an address: still listed, with it.
        {"tap-down", "12:34:56:78:9a:bc", true, false, {"10.2.0.1/24"}, "10.2.0.1"},
        {"tap-bare", "02:00:00:00:00:00", true, false, {}, ""},
        {"\xd1\x81\xd0\xb5\xd1\x82\xd1\x8c"
         "0",
         "06:ff:00:ee:01:dd",
         true,
         true,  // сеть0
         {"10.3.0.1/24"},
         "10.3.0.1"},
        // The longest name the kernel takes: 15 bytes.
        {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
         "06:00:00:00:00:02",
         true,
         false,
         {},
         ""},  // €€€€€
        // A character beyond U+FFFF, which Windows holds as a surrogate pair.
        {"\xe2\x82\xac\xf0\x9f\x98\x80", "06:00:00:00:00:03", true, false, {}, ""},  // €😀
        // Not an Ethernet-type interface: never listed, whatever its addresses.
        {"tun0", "", false, false, {"10.9.0.1/24"}, ""},
    };
    std::vector<std::string> make{
        "link add eth-a address 0a:1b:2c:3d:4e:5f type veth peer name "
        "eth-b address fe:dc:ba:98:76:54",
        "tuntap add dev tun0 mode tun"};
    for (const Link& link : s->links) {
      if (link.name.rfind("eth-", 0) == 0 || link.name == "tun0") continue;
      make.push_back("tuntap add dev " + link.name + " mode tap");
      make.push_back("link set dev " + link.name + " address " + link.mac);
    }
    s->ns->batch(make);
    readIndexes(*s);
    s->ns->batch(layoutCommands(s->links));
    // The session starts after every interface has its hardware address, which Wine reads once.
    if (!runScript("start", s->prefix, s->ns->name())) {
      runScript("stop", s->prefix);
      return;
    }
    session = s.release();
  }
};

[[maybe_unused]] ::testing::Environment* const kSessionEnvironment =
    ::testing::AddGlobalTestEnvironment(new WineSessionEnvironment);

Link& link(const std::string& name) {
  for (Link& l : session->links) {
    if (l.name == name) return l;
  }
  throw std::runtime_error("no link " + name);
}

// A link-local IPv6 text as Windows writes it: with the interface's index as its scope.
std::string scoped(const std::string& address, const std::string& linkName) {
  return address + "%" + std::to_string(link(linkName).index);
}

// One interface's addresses in the kernel's order, IPv6 ones and IPv4 ones apart.
struct KernelAddresses {
  std::vector<std::string> v6;
  std::vector<std::string> v4;
  bool tentative = false;
};

KernelAddresses kernelAddresses(const std::string& name) {
  KernelAddresses addresses;
  for (const auto& kernel : kernelLinks(*session->ns)) {
    if (kernel["ifname"].asString() != name) continue;
    for (const auto& address : kernel["addr_info"]) {
      auto& list = address["family"].asString() == "inet6" ? addresses.v6 : addresses.v4;
      list.push_back(address["local"].asString());
      if (address["tentative"].asBool()) addresses.tentative = true;
    }
  }
  return addresses;
}

class WineListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(session, nullptr);
    session->ns->batch(layoutCommands(session->links));
  }

  void TearDown() override {
    for (auto& page : pages_) {
      HostProcess& host = page->host();
      host.closeInput();
      harness::HostExit exit = host.wait();
      host.readToEnd();
      EXPECT_TRUE(exit.exitedWith(0)) << "host " << host.pid() << ": " << exit;
      EXPECT_EQ(harness::checkWire(host.output()).error, "") << "host " << host.pid();
    }
    pages_.clear();
  }

  const NetNamespace& ns() const { return *session->ns; }

  // A host started as the browser starts it, in the session's namespace and prefix, with its
  // root object made.
  PageSession& start() {
    HostOptions options;
    options.emulator = fromEnvironment("VANTREL_HOST_EMULATOR");
    options.networkNamespace = ns().name();
    options.environment = {{"WINEPREFIX", session->prefix},
                           {"WINEDEBUG", "-all"},
                           {"LANG", "C.UTF-8"},
                           {"LC_ALL", "C.UTF-8"}};
    pages_.push_back(std::make_unique<PageSession>(fromEnvironment("VANTREL_HOST"), scratch_,
                                                   std::move(options)));
    EXPECT_EQ(pages_.back()->createRoot(), 0u);
    return *pages_.back();
  }

  // The listed links in index order with the layout's IP texts, except where `ips` says
  // otherwise; ids counted from firstId.
  static std::vector<Adapter> expected(const std::vector<std::pair<std::string, std::string>>& ips,
                                       std::uint32_t firstId = 1) {
    std::vector<Adapter> adapters;
    for (const Link& l : session->links) {
      if (!l.listed) continue;
      std::string ip = l.ip;
      for (const auto& [name, text] : ips) {
        if (name == l.name) ip = text;
      }
      adapters.push_back({firstId++, l.name, l.mac, ip});
    }
    return adapters;
  }

  // The page's list must be the expected one, and every object must read back as it was
  // described.
  static std::vector<Adapter> expectListing(PageSession& page,
                                            const std::vector<Adapter>& expectedList) {
    std::vector<Adapter> listed = page.listAdapters(0);
    EXPECT_EQ(listed, expectedList);
    for (const Adapter& adapter : listed) EXPECT_EQ(page.readBack(adapter.id), adapter);
    return listed;
  }

  // The first id after a list's objects.
  static std::uint32_t after(const std::vector<Adapter>& list) {
    return list.empty() ? 1 : list.back().id + 1;
  }

 private:
  ScratchDir scratch_;
  std::vector<std::unique_ptr<PageSession>> pages_;
};

// Loopback and tun0 have addresses and are left out; down adapters and adapters without an
// address are listed; names arrive as their UTF-8 text.
TEST_F(WineListingTest, ListsEveryEthernetAdapterInIndexOrderWhateverItsState) {
  ASSERT_TRUE(kernelAddresses("lo").v4 == std::vector<std::string>{"127.0.0.1"});
  ASSERT_FALSE(kernelAddresses("tun0").v4.empty());
  ASSERT_TRUE(kernelAddresses("tap-bare").v4.empty() && kernelAddresses("tap-bare").v6.empty());
  ASSERT_TRUE(kernelAddresses("eth-b").v6.empty()) << "no automatic link-local address";
  PageSession& page = start();
  expectListing(page, expected({}));
}

// One interface's addresses, added in this order; what the kernel then lists, family by family;
// and the IP text the page must be given.
struct AddressCase {
  const char* label;
  std::vector<std::string> added;
  std::vector<std::string> kernelV6;
  std::vector<std::string> kernelV4;
  // A link-local text is written without its scope, which is appended when `scopedText` is set.
  std::string ip;
  bool scopedText = false;
};

std::ostream& operator<<(std::ostream& out, const AddressCase& c) { return out << c.label; }

class AddressChoiceTest : public WineListingTest,
                          public ::testing::WithParamInterface<AddressCase> {};

// Every IPv6 address comes before the IPv4 ones, so with one of each the second is the IPv4 one
// however they were added, and with two IPv6 ones the IPv4 ones are never reached.
TEST_P(AddressChoiceTest, TakesTheSecondUnicastAddressElseTheFirst) {
  const AddressCase& c = GetParam();
  std::vector<std::string> commands{"addr flush dev eth-a"};
  for (const std::string& address : c.added) {
    bool v6 = address.find(':') != std::string::npos;
    commands.push_back("addr add " + address + " dev eth-a" + (v6 ? " nodad" : ""));
  }
  ns().batch(commands);
  KernelAddresses kernel = kernelAddresses("eth-a");
  ASSERT_EQ(kernel.v6, c.kernelV6) << "the kernel's own order";
  ASSERT_EQ(kernel.v4, c.kernelV4) << "the kernel's own order";

  PageSession& page = start();
  expectListing(page, expected({{"eth-a", c.scopedText ? scoped(c.ip, "eth-a") : c.ip}}));
}

INSTANTIATE_TEST_SUITE_P(
    WineListing, AddressChoiceTest,
    ::testing::Values(
        AddressCase{"NoAddress", {}, {}, {}, ""},
        AddressCase{"OneIPv4", {"10.1.0.1/24"}, {}, {"10.1.0.1"}, "10.1.0.1"},
        AddressCase{
            "TwoIPv4", {"10.1.0.1/24", "10.1.0.2/24"}, {}, {"10.1.0.1", "10.1.0.2"}, "10.1.0.2"},
        // The kernel keeps a subnet's later addresses behind every first address of a subnet.
        AddressCase{"ThreeIPv4InTwoSubnets",
                    {"10.1.0.1/24", "10.1.0.2/24", "10.4.0.1/16"},
                    {},
                    {"10.1.0.1", "10.4.0.1", "10.1.0.2"},
                    "10.4.0.1"},
        AddressCase{"OneIPv6", {"fd00::1/64"}, {"fd00::1"}, {}, "fd00::1"},
        AddressCase{"IPv6TextIsCompressed",
                    {"2001:db8:0:0:1:0:0:1/64"},
                    {"2001:db8::1:0:0:1"},
                    {},
                    "2001:db8::1:0:0:1"},
        AddressCase{"IPv4AddedBeforeIPv6",
                    {"10.1.0.1/24", "fd00::1/64"},
                    {"fd00::1"},
                    {"10.1.0.1"},
                    "10.1.0.1"},
        AddressCase{"LinkLocalOnly", {"fe80::7/64"}, {"fe80::7"}, {}, "fe80::7", true},
        AddressCase{"LinkLocalAndIPv4",
                    {"fe80::7/64", "10.1.0.1/24"},
                    {"fe80::7"},
                    {"10.1.0.1"},
                    "10.1.0.1"},
        // The kernel lists an interface's newer IPv6 address of a scope first.
        AddressCase{
            "TwoIPv6NoIPv4", {"fd00::1/64", "fd00::2/64"}, {"fd00::2", "fd00::1"}, {}, "fd00::1"},
        // ... and global ones before link-local ones.
        AddressCase{"LinkLocalAddedBeforeGlobal",
                    {"fe80::7/64", "fd00::1/64"},
                    {"fd00::1", "fe80::7"},
                    {},
                    "fe80::7",
                    true},
        AddressCase{"TwoIPv6AndTwoIPv4",
                    {"10.1.0.1/24", "10.1.0.2/24", "fe80::7/64", "fd00::1/64"},
                    {"fd00::1", "fe80::7"},
                    {"10.1.0.1", "10.1.0.2"},
                    "fe80::7",
                    true}),
    [](const auto& info) { return std::string(info.param.label); });

// A veth pair brought up with automatic addresses on gets a link-local address from each end's
// MAC address (EUI-64: the universal/local bit flipped, ff:fe in the middle), which is then its
// only one.
TEST_F(WineListingTest, AutomaticLinkLocalAddressIsScopedByTheInterfaceIndex) {
  ns().batch({"link set dev eth-a down", "link set dev eth-b down", "addr flush dev eth-a",
              "link set dev eth-a addrgenmode eui64", "link set dev eth-b addrgenmode eui64",
              "link set dev eth-a up", "link set dev eth-b up"});
  const std::string llA = "fe80::81b:2cff:fe3d:4e5f";
  const std::string llB = "fe80::fcdc:baff:fe98:7654";
  // Until duplicate address detection is over an address is tentative; wait for both.
  KernelAddresses a, b;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
       std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    a = kernelAddresses("eth-a");
    b = kernelAddresses("eth-b");
    if (!a.v6.empty() && !b.v6.empty() && !a.tentative && !b.tentative) break;
  }
  ASSERT_EQ(a.v6, std::vector<std::string>{llA});
  ASSERT_EQ(b.v6, std::vector<std::string>{llB});
  ASSERT_FALSE(a.tentative || b.tentative);

  PageSession& page = start();
  std::vector<Adapter> first = expectListing(
      page, expected({{"eth-a", scoped(llA, "eth-a")}, {"eth-b", scoped(llB, "eth-b")}}));

  // With an IPv4 address too, the link-local one stays first and the IPv4 one is the second.
  ns().ip({"addr", "add", "10.1.0.1/24", "dev", "eth-a"});
  expectListing(page,
                expected({{"eth-a", "10.1.0.1"}, {"eth-b", scoped(llB, "eth-b")}}, after(first)));
}

// Each call asks again: a host that keeps running sees the interfaces as they are now. Taking an
// interface down drops its IPv6 addresses but not its IPv4 ones, and leaves it listed, as is its
// peer, which loses its carrier.
TEST_F(WineListingTest, EveryCallSeesTheInterfacesAsTheyAreNow) {
  ns().batch({"addr add 10.1.0.2/24 dev eth-a", "addr add fd00::1/64 dev eth-a nodad"});
  ASSERT_EQ(kernelAddresses("eth-a").v6, std::vector<std::string>{"fd00::1"});
  PageSession& page = start();
  std::vector<Adapter> first = expectListing(page, expected({{"eth-a", "10.1.0.1"}}));

  ns().ip({"link", "set", "dev", "eth-a", "down"});
  ASSERT_TRUE(kernelAddresses("eth-a").v6.empty());
  ASSERT_EQ(kernelAddresses("eth-a").v4, (std::vector<std::string>{"10.1.0.1", "10.1.0.2"}));
  std::vector<Adapter> second =
      expectListing(page, expected({{"eth-a", "10.1.0.2"}}, after(first)));

  ns().ip({"addr", "add", "10.2.0.9/24", "dev", "tap-bare"});
  expectListing(page, expected({{"eth-a", "10.1.0.2"}, {"tap-bare", "10.2.0.9"}}, after(second)));
  // The objects of the earlier calls keep what they were made with.
  EXPECT_EQ(page.readBack(1), first[0]);
  EXPECT_EQ(page.readBack(2), first[1]);
}

// An interface made while the session runs is listed from the next call on, after the others:
// it takes the next index.
TEST_F(WineListingTest, InterfaceMadeWhileTheSessionRunsIsListedAfterTheOthers) {
  PageSession& page = start();
  std::vector<Adapter> first = expectListing(page, expected({}));

  ns().batch(
      {"link add late-a address 0e:0d:0c:0b:0a:09 type veth peer name late-b address "
       "0e:1d:2c:3b:4a:59",
       "link set dev late-a addrgenmode none", "link set dev late-b addrgenmode none"});
  session->links.push_back(
      {"late-a", "0e:0d:0c:0b:0a:09", true, false, {"10.5.0.1/24"}, "10.5.0.1"});
  session->links.push_back({"late-b", "0e:1d:2c:3b:4a:59", true, false, {}, ""});
  readIndexes(*session);
  ASSERT_LT(link("tun0").index, link("late-a").index);
  ns().batch(layoutCommands(session->links));
  expectListing(page, expected({}, after(first)));
}

}  // namespace
}  // namespace vantrel::enumeration_tests
