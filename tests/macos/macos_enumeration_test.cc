// The macOS body reads the interface-address snapshot; this binary supplies getifaddrs and
// freeifaddrs itself, so each test lays out the snapshot the body sees.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/i_network_adapter_collector.h"
#include "enumeration/link_address.h"
#include "enumeration/sockaddr.h"
#include "scripting/utils.h"

namespace {

// A snapshot in macOS layout: every address starts with its length and family bytes.
class Snapshot {
 public:
  // The name and the hardware bytes lie back to back in sdl_data with no terminator between them,
  // so a reader finds the address only through sdl_nlen. For en0 with six bytes, sdl_nlen is 3,
  // sdl_alen is 6 and the address starts at sdl_data + 3. Both together must fit in the 32 bytes
  // reserved here.
  Snapshot& link(char const* name, std::vector<unsigned char> const& hardware) {
    std::vector<unsigned char> bytes(offsetof(sockaddr_dl, sdl_data) + 32, 0);
    auto* dl = reinterpret_cast<sockaddr_dl*>(bytes.data());
    auto nameLength = static_cast<std::uint8_t>(std::strlen(name));
    dl->sdl_len = static_cast<std::uint8_t>(bytes.size());
    dl->sdl_family = AF_LINK;
    dl->sdl_nlen = nameLength;
    dl->sdl_alen = static_cast<std::uint8_t>(hardware.size());
    unsigned char* data = bytes.data() + offsetof(sockaddr_dl, sdl_data);
    std::memcpy(data, name, nameLength);
    std::copy(hardware.begin(), hardware.end(), data + nameLength);
    return add(name, bytes);
  }

  Snapshot& ipv4(char const* name, char const* address) {
    std::vector<unsigned char> bytes(16, 0);
    bytes[0] = 16;
    bytes[1] = AF_INET;
    // The IPv4 address follows the length, the family and a two-byte port, hence offset 4.
    inet_pton(AF_INET, address, bytes.data() + 4);
    return add(name, bytes);
  }

  Snapshot& ipv6(char const* name, char const* address) {
    std::vector<unsigned char> bytes(28, 0);
    bytes[0] = 28;
    bytes[1] = AF_INET6;
    // In the IPv6 layout four bytes of flow information follow the port, which moves the address
    // to offset 8.
    inet_pton(AF_INET6, address, bytes.data() + 8);
    return add(name, bytes);
  }

  // Empty bytes make add store a null ifa_addr, which getifaddrs may also report for a real
  // interface.
  Snapshot& withoutAddress(char const* name) { return add(name, {}); }

  ifaddrs* first() { return m_entries.empty() ? nullptr : &m_entries.front(); }

 private:
  Snapshot& add(char const* name, std::vector<unsigned char> const& address) {
    m_names.emplace_back(name);
    m_addresses.push_back(address);
    ifaddrs entry{};
    entry.ifa_name = m_names.back().data();
    entry.ifa_addr =
        address.empty() ? nullptr : reinterpret_cast<sockaddr*>(m_addresses.back().data());
    if (!m_entries.empty()) m_entries.back().ifa_next = nullptr;
    m_entries.push_back(entry);
    // Links the entries in the order they were added. The last one keeps the null ifa_next it got
    // from the zeroed entry, which ends the list.
    for (std::size_t i = 0; i + 1 < m_entries.size(); ++i)
      m_entries[i].ifa_next = &m_entries[i + 1];
    return *this;
  }

  // Entries point into the names and addresses, and to each other. A deque leaves its elements in
  // place when it grows at the end, so those pointers survive later additions; a vector could move
  // them.
  std::deque<std::string> m_names;
  std::deque<std::vector<unsigned char>> m_addresses;
  std::deque<ifaddrs> m_entries;
};

// What the getifaddrs below hands out; while it is null, the call succeeds with an empty list.
Snapshot* g_snapshot = nullptr;
bool g_failGetifaddrs = false;
// Goes up with each successful getifaddrs and down with each freeifaddrs, so 0 after an
// enumeration means that the calls were paired.
int g_outstandingSnapshots = 0;

struct Listed {
  std::string name;
  std::string mac;
  std::string ip;
  bool operator==(Listed const& other) const {
    return name == other.name && mac == other.mac && ip == other.ip;
  }
};

std::ostream& operator<<(std::ostream& out, Listed const& listed) {
  return out << "{" << listed.name << ", " << listed.mac << ", " << listed.ip << "}";
}

// Runs the collector on the snapshot and flattens its adapters into comparable records. The
// snapshot is withdrawn before the getters run, so a getter that called getifaddrs again would see
// an empty list.
std::vector<Listed> enumerate(Snapshot& snapshot) {
  g_snapshot = &snapshot;
  AdapterList adapters;
  g_adapterCollector->getAdapters(adapters);
  g_snapshot = nullptr;
  std::vector<Listed> listed;
  for (auto const& adapter : adapters) {
    ShortWString name;
    Listed entry;
    adapter->getName(name);
    Utils::wideToUTF8(name, entry.name, false);
    adapter->getMACAddress(entry.mac);
    adapter->getIPAddress(entry.ip);
    listed.push_back(entry);
  }
  return listed;
}

std::vector<unsigned char> const kMac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

}  // namespace

extern "C" int getifaddrs(ifaddrs** list) {
  // A refusal leaves both the caller's pointer and the count as they were, so no freeifaddrs is
  // due for it.
  if (g_failGetifaddrs) return -1;
  *list = g_snapshot ? g_snapshot->first() : nullptr;
  ++g_outstandingSnapshots;
  return 0;
}

// The Snapshot owns the storage, so there is nothing to release here but the count.
extern "C" void freeifaddrs(ifaddrs*) { --g_outstandingSnapshots; }

TEST(MacEnumeration, KeepsSixByteLinkEntriesInSnapshotOrderWithFirstIPv4OfTheSameName) {
  Snapshot snapshot;
  // lo0 has no hardware bytes and drops out together with its IPv4 address. en0 passes over its
  // IPv6 entry and takes .20, the first of two IPv4 addresses, while bridge0 has none and is still
  // listed with an empty one.
  snapshot.link("lo0", {})
      .ipv4("lo0", "127.0.0.1")
      .link("en0", kMac)
      .ipv6("en0", "fe80::1")
      .ipv4("en0", "192.168.7.20")
      .ipv4("en0", "192.168.7.21")
      .link("bridge0", {0x02, 0, 0, 0, 0, 0x01})
      .link("en1", {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01})
      .ipv4("en1", "10.0.0.5");
  std::vector<Listed> expected = {{"en0", "00:1a:2b:3c:4d:5e", "192.168.7.20"},
                                  {"bridge0", "02:00:00:00:00:01", ""},
                                  {"en1", "de:ad:be:ef:00:01", "10.0.0.5"}};
  EXPECT_EQ(enumerate(snapshot), expected);
  EXPECT_EQ(g_outstandingSnapshots, 0);
}

TEST(MacEnumeration, SkipsEntriesWithoutAddressOrWithOtherLinkLengths) {
  struct Case {
    char const* what;
    std::vector<unsigned char> hardware;
  };
  for (Case const& c : {Case{"no link-level bytes", {}}, Case{"five bytes", {1, 2, 3, 4, 5}},
                        Case{"eight bytes (FireWire)", {1, 2, 3, 4, 5, 6, 7, 8}}}) {
    Snapshot snapshot;
    // The IPv4 entry for gif0 checks that an address cannot bring back an interface whose link
    // entry was skipped.
    snapshot.withoutAddress("utun0").link("gif0", c.hardware).ipv4("gif0", "10.1.1.1");
    EXPECT_TRUE(enumerate(snapshot).empty()) << c.what;
  }
}

TEST(MacEnumeration, InetEntriesNeverMakeRecordsOfTheirOwn) {
  Snapshot snapshot;
  snapshot.ipv4("en5", "10.9.9.9").ipv6("en5", "2001:db8::5");
  EXPECT_TRUE(enumerate(snapshot).empty());
}

TEST(MacEnumeration, ConvertsMultiByteNamesAndReadsTheAddressAfterTheName) {
  Snapshot snapshot;
  // The name is four characters but seven bytes in UTF-8 (2 + 1 + 1 + 3), so the hardware address
  // starts at data + 7. An offset counted in characters would read part of the name as the
  // address.
  snapshot.link("\xc3\xa9th\xe2\x82\xac", kMac);
  std::vector<Listed> expected = {{"\xc3\xa9th\xe2\x82\xac", "00:1a:2b:3c:4d:5e", ""}};
  EXPECT_EQ(enumerate(snapshot), expected);
}

TEST(MacEnumeration, EmptySnapshotListsNothing) {
  Snapshot snapshot;
  EXPECT_TRUE(enumerate(snapshot).empty());
  // The null list was counted when it was handed out, so the count returns to 0 only if
  // freeifaddrs is called for it too.
  EXPECT_EQ(g_outstandingSnapshots, 0);
}

TEST(MacEnumeration, RefusedSnapshotFailsWithGetifaddrsAndAppendsNothing) {
  Snapshot snapshot;
  snapshot.link("en0", kMac);
  g_snapshot = &snapshot;
  g_failGetifaddrs = true;
  AdapterList adapters;
  try {
    g_adapterCollector->getAdapters(adapters);
    ADD_FAILURE() << "no error";
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(), "getifaddrs");
  }
  // These globals are shared by the tests in this binary, so they are reset before the checks that
  // follow.
  g_failGetifaddrs = false;
  g_snapshot = nullptr;
  EXPECT_TRUE(adapters.empty());
  // The refused call added nothing to the count, so a stray freeifaddrs would show as -1.
  EXPECT_EQ(g_outstandingSnapshots, 0);
}

TEST(MacSockaddr, RendersInetFamiliesAndNothingElse) {
  Snapshot snapshot;
  snapshot.ipv4("a", "127.0.0.1").ipv6("a", "::1").ipv6("a", "2001:db8::42").link("a", kMac);
  std::vector<std::string> texts;
  for (ifaddrs* entry = snapshot.first(); entry; entry = entry->ifa_next) {
    // The first byte of a macOS address is its own length, here 16 for IPv4 and 28 for IPv6. The
    // link entry is passed in the same way and must render as an empty string.
    socklen_t ownLength = reinterpret_cast<unsigned char const*>(entry->ifa_addr)[0];
    texts.push_back(Sockaddr(entry->ifa_addr, ownLength).toString());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"127.0.0.1", "::1", "2001:db8::42", ""}));
}
