// The Windows collector over hand-built IP Helper lists: which adapters it reports, the texts it
// makes of them, and how it asks the system for the list.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/i_network_adapter_collector.h"
#include "adapters/stl_adapter_info.h"
#include "platform/windows/network_adapter_collector.h"
#include "tests/windows/unit/adapter_list.h"
#include "tests/windows/unit/fake_ip_helper.h"

namespace {

using vantrel::winunit::Adapter;
using vantrel::winunit::answerWith;
using vantrel::winunit::ethernet;
using vantrel::winunit::fakeIpHelper;
using vantrel::winunit::ipv4;
using vantrel::winunit::ipv6;
using vantrel::winunit::layOut;
using vantrel::winunit::Unicast;
using vantrel::winunit::withLength;

// The large-list test needs a list bigger than this, and both tests that make the collector ask
// again expect the first request to name exactly this size.
constexpr ULONG kFirstRequestSize = 15000;
constexpr ULONG kListFlags = 0x16;  // skip anycast and multicast, include prefixes

// What one record says.
struct Seen {
  // The wide name, and the narrow MAC and IP texts, are copies taken through the record's getters,
  // so they outlive the record.
  std::wstring name;
  std::string mac;
  std::string ip;

  // Lets gtest compare whole vectors of records, so a missing, extra or reordered adapter fails a
  // single EXPECT_EQ.
  bool operator==(Seen const& other) const {
    return name == other.name && mac == other.mac && ip == other.ip;
  }
};

// gtest finds this by argument-dependent lookup when a comparison fails. The name goes through
// PrintToString because a narrow stream does not take a std::wstring.
void PrintTo(Seen const& seen, std::ostream* out) {
  *out << "{" << ::testing::PrintToString(seen.name) << ", \"" << seen.mac << "\", \"" << seen.ip
       << "\"}";
}

// The getters must return 0 for success. The checks are not fatal, so a failing getter marks the
// test as failed and reading goes on with the next field.
Seen read(IStlAdapterInfo& record) {
  Seen seen;
  EXPECT_EQ(record.getName(seen.name), 0);
  EXPECT_EQ(record.getMACAddress(seen.mac), 0);
  EXPECT_EQ(record.getIPAddress(seen.ip), 0);
  return seen;
}

// The text expected for the six-byte address that ethernet() gives an adapter; tests that do not
// set their own address compare with it.
char const kMac[] = "00:1a:2b:3c:4d:5e";

// Runs the collector against the shared fake. collect() covers the path from a hand-built list to
// the texts read back, and ipOf() narrows that to the IP text of a single adapter.
class AdapterWalkTest : public ::testing::Test {
 protected:
  // The fake is one static object, so assigning {} drops the callbacks and recorded calls of the
  // test before.
  void SetUp() override { fakeIpHelper() = {}; }
  // Several tests store lambdas that capture their locals by reference. Clearing the fake here
  // keeps those callbacks from outliving the test body for longer than the teardown.
  void TearDown() override { fakeIpHelper() = {}; }

  // The records the build's collector makes of the list the system reports.
  std::vector<Seen> collect(std::vector<Adapter> adapters) {
    // Only the answer is replaced. A convert callback set beforehand stays in force, and the
    // recorded calls add up over repeated collect() calls until a test clears them.
    fakeIpHelper().answer = answerWith(std::move(adapters));
    AdapterList records;
    g_adapterCollector->getAdapters(records);
    std::vector<Seen> seen;
    for (auto const& record : records) {
      EXPECT_NE(dynamic_cast<StlAdapterInfo*>(record.get()), nullptr);
      seen.push_back(read(*record));
    }
    return seen;
  }

  // Leaves the fake's conversions in place, so the caller can check afterwards whether and how the
  // address was converted.
  std::string ipOf(std::vector<Unicast> unicast) {
    std::vector<Seen> seen = collect({ethernet(L"eth", std::move(unicast))});
    EXPECT_EQ(seen.size(), 1u);
    // The size check above does not stop the test, so an empty result must not be indexed; the
    // placeholder matches none of the expected texts.
    return seen.empty() ? "<no record>" : seen[0].ip;
  }
};

// The other tests go through g_adapterCollector, so this identity shows that they exercise the
// Windows collector.
TEST_F(AdapterWalkTest, TheBuildsCollectorIsTheWindowsOne) {
  EXPECT_EQ(g_adapterCollector, &g_networkAdapterCollector);
}

TEST_F(AdapterWalkTest, KeepsEthernetAndWirelessAdaptersInTheSystemsOrder) {
  struct Row {
    IFTYPE type;
    wchar_t const* name;
  };
  // The kept types stand at positions 0, 2 and 6 with the dropped ones between them, so the
  // expected three names check both the filter and the order.
  std::vector<Row> const rows = {
      {IF_TYPE_ETHERNET_CSMACD, L"first wired"},
      {IF_TYPE_SOFTWARE_LOOPBACK, L"loopback"},
      {IF_TYPE_IEEE80211, L"wireless"},
      {IF_TYPE_TUNNEL, L"tunnel"},
      {IF_TYPE_PPP, L"dial-up"},
      {IF_TYPE_OTHER, L"other"},
      {IF_TYPE_ETHERNET_CSMACD, L"second wired"},
  };
  std::vector<Adapter> adapters;
  for (Row const& row : rows) {
    adapters.push_back(ethernet(row.name));
    adapters.back().ifType = row.type;
  }
  EXPECT_EQ(collect(adapters),
            (std::vector<Seen>{
                {L"first wired", kMac, ""}, {L"wireless", kMac, ""}, {L"second wired", kMac, ""}}));
}

TEST_F(AdapterWalkTest, MacTextIsTheFirstSixBytesInLowerCaseHex) {
  struct Row {
    std::vector<BYTE> bytes;
    ULONG length;
    char const* text;
  };
  // Fewer than six bytes give an empty text, not a partial one, and more than six are cut: the
  // eight-byte row ends at 0a and leaves out 77 and 88.
  std::vector<Row> const rows = {
      {{}, 0, ""},
      {{0x00, 0x1A, 0x2B, 0x3C, 0x4D}, 5, ""},
      {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 6, "00:1a:2b:3c:4d:5e"},
      {{0xAB, 0xCD, 0xEF, 0xFF, 0x01, 0x0A, 0x77, 0x88}, 8, "ab:cd:ef:ff:01:0a"},
      // The bytes past the length are not part of the address.
      {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 5, ""},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(::testing::Message() << "length " << row.length);
    Adapter adapter = ethernet(L"eth");
    // Bytes and length are set separately, so the last row can store six bytes while claiming
    // five.
    adapter.physical = row.bytes;
    adapter.physicalLength = row.length;
    EXPECT_EQ(collect({adapter}), (std::vector<Seen>{{L"eth", row.text, ""}}));
  }
}

TEST_F(AdapterWalkTest, NameIsTheDescriptionOrEmptyWithoutOne) {
  // A null Description does not drop the adapter: its record comes first in the result with an
  // empty name.
  Adapter nameless = ethernet(L"");
  nameless.hasDescription = false;
  std::wstring const cyrillic =
      L"\u0421\u0435\u0442\u0435\u0432\u043e\u0439 \u0430\u0434\u0430"
      L"\u043f\u0442\u0435\u0440";
  EXPECT_EQ(collect({nameless, ethernet(cyrillic), ethernet(L"Intel(R) Wi-Fi 6 AX201")}),
            (std::vector<Seen>{
                {L"", kMac, ""}, {cyrillic, kMac, ""}, {L"Intel(R) Wi-Fi 6 AX201", kMac, ""}}));
}

Unicast const kV4 = ipv4({192, 168, 1, 5});
Unicast const kOtherV4 = ipv4({10, 0, 0, 2});
// The groups are 2001, 0db8, five zero groups and 0005; the text form drops leading zeros and
// folds the zero run, giving 2001:db8::5.
Unicast const kV6 = ipv6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05});

// The choice goes by position and not by family: a lone address is used as it is, and with two or
// more the one at index 1 wins.
TEST_F(AdapterWalkTest, IpTextIsTheSecondUnicastAddressWhenThereAreTwoOrMore) {
  struct Row {
    char const* name;
    std::vector<Unicast> unicast;
    char const* ip;
  };
  // The two mixed pairs hold the same addresses in opposite order and give different texts. The
  // row of three expects its middle address, which tells "the second" apart from "the last".
  std::vector<Row> const rows = {
      {"none", {}, ""},
      {"one IPv4", {kV4}, "192.168.1.5"},
      {"one IPv6", {kV6}, "2001:db8::5"},
      {"IPv6 then IPv4", {kV6, kV4}, "192.168.1.5"},
      {"IPv4 then IPv6", {kV4, kV6}, "2001:db8::5"},
      {"three", {kV6, kOtherV4, kV4}, "10.0.0.2"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // SetUp clears the fake once per test, not per row, so without this the count below would
    // include earlier rows.
    fakeIpHelper().conversions.clear();
    EXPECT_EQ(ipOf(row.unicast), row.ip);
    // Even with three addresses there is one conversion: the others are passed over, not converted
    // and thrown away.
    EXPECT_EQ(fakeIpHelper().conversions.size(), row.unicast.empty() ? 0u : 1u);
  }
}

// A socket address whose claimed size does not fit the storage, or is negative, or that is not
// there at all, is never read nor converted; the adapter is still reported.
TEST_F(AdapterWalkTest, AddressOfAnImpossibleSizeIsNotRead) {
  struct Row {
    char const* name;
    Unicast address;
  };
  // The storage is 128 bytes, so 129 is the first length too large. A negative length must be
  // caught while still signed, since -1 turned into a DWORD is 4294967295. The last row claims a
  // plausible 16, so only the null pointer can rule it out.
  std::vector<Row> const rows = {
      {"negative", withLength(kV4, -1)},
      {"most negative", withLength(kV4, INT_MIN)},
      {"one past the storage", withLength(kV4, sizeof(SOCKADDR_STORAGE) + 1)},
      {"far past the storage", withLength(kV6, 4096)},
      {"no address", Unicast{{}, 16}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    fakeIpHelper().conversions.clear();
    EXPECT_EQ(ipOf({row.address}), "");
    // An empty text alone could also come from a failed conversion; the empty record shows that
    // none was tried.
    EXPECT_TRUE(fakeIpHelper().conversions.empty());
  }
}

// The accepted side of the size limit: 128 bytes go through, where the test above has 129 refused.
TEST_F(AdapterWalkTest, AddressFillingTheWholeStorageIsConverted) {
  ASSERT_EQ(sizeof(SOCKADDR_STORAGE), 128u);
  Unicast whole = withLength(kV4, sizeof(SOCKADDR_STORAGE));
  whole.bytes.back() = 0x5a;  // the last byte must arrive too
  std::vector<unsigned char> received;
  // The bytes are copied during the call, so the comparison below does not depend on how long the
  // collector keeps the address.
  fakeIpHelper().convert = [&](SOCKADDR* address, DWORD length, char* text, DWORD* textLength) {
    auto const* bytes = reinterpret_cast<unsigned char const*>(address);
    received.assign(bytes, bytes + length);
    // Five characters and the terminator make the 6 reported, because the length counts the
    // terminator.
    std::strcpy(text, "whole");
    *textLength = 6;
    return 0;
  };
  EXPECT_EQ(ipOf({whole}), "whole");
  ASSERT_EQ(fakeIpHelper().conversions.size(), 1u);
  EXPECT_EQ(fakeIpHelper().conversions[0].length, sizeof(SOCKADDR_STORAGE));
  EXPECT_EQ(fakeIpHelper().conversions[0].family, AF_INET);
  // Comparing the full 128 bytes shows that nothing was cut to the 16 bytes an IPv4 socket address
  // needs.
  EXPECT_EQ(received, whole.bytes);
}

// A conversion error costs the adapter only its IP text: name and MAC stay, no exception leaves
// the collector, and the next adapter is handled as usual.
TEST_F(AdapterWalkTest, FailedConversionLeavesThatIpEmptyAndTheWalkGoesOn) {
  int calls = 0;
  fakeIpHelper().convert = [&](SOCKADDR* address, DWORD length, char* text, DWORD* textLength) {
    // The walk follows the list's order, so the first conversion belongs to "refused". Later calls
    // go to Winsock, which makes the second text a real one.
    if (++calls == 1) {
      WSASetLastError(WSAEINVAL);
      return SOCKET_ERROR;
    }
    return WSAAddressToStringA(address, length, nullptr, text, textLength);
  };
  EXPECT_EQ(collect({ethernet(L"refused", {kV4}), ethernet(L"next", {kOtherV4})}),
            (std::vector<Seen>{{L"refused", kMac, ""}, {L"next", kMac, "10.0.0.2"}}));
}

// The text is taken as the conversion reports it, but never past the room given or a zero.
TEST_F(AdapterWalkTest, ConvertedTextStaysInsideTheRoomAndTheReportedLength) {
  struct Row {
    char const* name;
    std::string written;  // the terminator included
    DWORD reported;
    std::string ip;
  };
  // 255 characters and the terminator fill the 256 bytes of room exactly.
  std::string const longest(255, '7');
  // The reported length counts the terminator, so 5 leaves the four characters "10.0". A zero
  // inside that range ends the text sooner, as in "ab". A report of 0 has no terminator to take
  // off and gives an empty text, and 257 is more than the room, so the whole text is dropped.
  std::vector<Row> const rows = {
      {"as reported", std::string("10.0.0.1", 9), 9, "10.0.0.1"},
      {"shorter than the text", std::string("10.0.0.1", 9), 5, "10.0"},
      {"zero before the reported end", std::string("ab\0cd", 6), 6, "ab"},
      {"nothing reported", std::string("10.0.0.1", 9), 0, ""},
      {"the whole room", longest + '\0', 256, longest},
      {"more than the room", longest + '\0', 257, ""},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    fakeIpHelper().conversions.clear();
    fakeIpHelper().convert = [&](SOCKADDR*, DWORD, char* text, DWORD* textLength) {
      // Keeps the copy below inside the collector's buffer: if the room were smaller than a row's
      // text, the conversion would fail instead of writing past it.
      if (*textLength < row.written.size()) return SOCKET_ERROR;
      std::memcpy(text, row.written.data(), row.written.size());
      *textLength = row.reported;
      return 0;
    };
    EXPECT_EQ(ipOf({kV4}), row.ip);
    ASSERT_EQ(fakeIpHelper().conversions.size(), 1u);
    EXPECT_EQ(fakeIpHelper().conversions[0].textRoom, 256u);
  }
}

// ERROR_NO_DATA is a normal answer: the collector returns quietly after one request and keeps what
// the caller's list already held.
TEST_F(AdapterWalkTest, NoDataIsNoAdaptersAndNoError) {
  auto mine = boost::make_shared<StlAdapterInfo>();
  mine->init(L"mine", "", "");
  AdapterList records = {mine};
  fakeIpHelper().answer = [](IP_ADAPTER_ADDRESSES*, ULONG*) -> ULONG { return ERROR_NO_DATA; };
  EXPECT_NO_THROW(g_adapterCollector->getAdapters(records));
  // Shared pointers compare by address, so this asks for the very same record and not one with
  // equal texts.
  EXPECT_EQ(records, AdapterList{mine});
  EXPECT_EQ(fakeIpHelper().queries.size(), 1u);
}

TEST_F(AdapterWalkTest, AnyOtherFailureThrowsAndLeavesTheCallersListAlone) {
  struct Row {
    char const* name;
    std::vector<ULONG> results;  // one per request, in order
  };
  // The last row fails only on the second request, so an error after a successful regrow must be
  // reported like one on the first.
  std::vector<Row> const rows = {
      {"invalid parameter", {ERROR_INVALID_PARAMETER}},
      {"not enough memory", {ERROR_NOT_ENOUGH_MEMORY}},
      {"address not associated", {ERROR_ADDRESS_NOT_ASSOCIATED}},
      {"failure after growing", {ERROR_BUFFER_OVERFLOW, ERROR_INVALID_PARAMETER}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    fakeIpHelper() = {};
    std::size_t next = 0;
    fakeIpHelper().answer = [&](IP_ADAPTER_ADDRESSES*, ULONG* size) -> ULONG {
      // at() throws std::out_of_range if the collector asks more often than the row allows. That
      // is not a runtime_error, so the handler below does not swallow it and the test fails.
      ULONG result = row.results.at(next++);
      if (result == ERROR_BUFFER_OVERFLOW) *size = 20000;
      return result;
    };
    auto mine = boost::make_shared<StlAdapterInfo>();
    mine->init(L"mine", "", "");
    AdapterList records = {mine};
    try {
      g_adapterCollector->getAdapters(records);
      ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
      // The message is the bare name of the system call, the same for each error code in the rows.
      EXPECT_STREQ(e.what(), "GetAdaptersAddresses");
    }
    EXPECT_EQ(records, AdapterList{mine});
    // As many requests as results means that the collector stopped at the first error other than
    // an overflow.
    EXPECT_EQ(fakeIpHelper().queries.size(), row.results.size());
  }
}

// A machine with many adapters needs more than the first buffer: the list is asked for again
// with exactly the size the system named, in a fresh zeroed buffer.
TEST_F(AdapterWalkTest, ListLargerThanTheFirstBufferIsAskedForAgainAtTheSizeNamed) {
  // At two bytes per wide character the name alone takes 18000 bytes, which is over the 15000
  // first offered.
  std::wstring const longName(9000, L'n');
  std::vector<Adapter> const adapters = {ethernet(longName, {kV4}), ethernet(L"eth", {kV6})};
  ULONG const needed = layOut(adapters, nullptr);
  // Fatal, because with a list that fits the first buffer there would be no second request to look
  // at.
  ASSERT_GT(needed, kFirstRequestSize);
  EXPECT_EQ(collect(adapters),
            (std::vector<Seen>{{longName, kMac, "192.168.1.5"}, {L"eth", kMac, "2001:db8::5"}}));
  ASSERT_EQ(fakeIpHelper().queries.size(), 2u);
  EXPECT_EQ(fakeIpHelper().queries[0].size, kFirstRequestSize);
  EXPECT_EQ(fakeIpHelper().queries[1].size, needed);
  // The repeated request must carry the same family and flags as the first; only the size may
  // differ.
  for (auto const& query : fakeIpHelper().queries) {
    EXPECT_EQ(query.family, static_cast<ULONG>(AF_UNSPEC));
    EXPECT_EQ(query.flags, kListFlags);
    EXPECT_TRUE(query.zeroed);
  }
}

// The list may grow between two requests; the collector keeps asking at each size named.
TEST_F(AdapterWalkTest, ListThatGrowsBetweenRequestsIsAskedForUntilItFits) {
  std::vector<Adapter> const adapters = {ethernet(L"eth", {kV4})};
  auto listed = answerWith(adapters);
  // The request at 15000 is told 20000, the one at 20000 is told 30000, and the third reaches the
  // real list.
  std::vector<ULONG> const grown = {20000, 30000};
  std::size_t next = 0;
  fakeIpHelper().answer = [&](IP_ADAPTER_ADDRESSES* buffer, ULONG* size) -> ULONG {
    if (next < grown.size()) {
      *size = grown[next++];
      return ERROR_BUFFER_OVERFLOW;
    }
    return listed(buffer, size);
  };
  AdapterList records;
  // Called directly because collect() would replace the scripted answer.
  g_adapterCollector->getAdapters(records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(read(*records[0]), (Seen{L"eth", kMac, "192.168.1.5"}));
  std::vector<ULONG> asked;
  for (auto const& query : fakeIpHelper().queries) {
    asked.push_back(query.size);
    EXPECT_TRUE(query.zeroed);
    EXPECT_EQ(query.family, static_cast<ULONG>(AF_UNSPEC));
    EXPECT_EQ(query.flags, kListFlags);
  }
  EXPECT_EQ(asked, (std::vector<ULONG>{kFirstRequestSize, 20000, 30000}));
}

TEST_F(AdapterWalkTest, AppendsFreshRecordsAfterTheCallersOwnOnEveryCall) {
  // The one answer serves both calls below, so any difference between their records comes from the
  // collector.
  fakeIpHelper().answer = answerWith({ethernet(L"a", {kV4}), ethernet(L"b")});
  auto mine = boost::make_shared<StlAdapterInfo>();
  mine->init(L"mine", "", "");
  AdapterList first = {mine};
  g_adapterCollector->getAdapters(first);
  AdapterList second;
  g_adapterCollector->getAdapters(second);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[0], mine);
  for (std::size_t i = 0; i < second.size(); ++i) {
    // The caller's own record takes index 0 of the first list, so its entry i + 1 matches entry i
    // of the second. The texts agree but the objects must differ.
    EXPECT_NE(first[i + 1], second[i]);
    // One owner means that the list holds the only reference and the collector keeps none.
    EXPECT_EQ(second[i].use_count(), 1);
    EXPECT_EQ(read(*first[i + 1]), read(*second[i]));
  }
  // Pins the actual texts, since the loop would also pass if both calls gave the same wrong ones.
  EXPECT_EQ(read(*second[0]), (Seen{L"a", kMac, "192.168.1.5"}));
}

}  // namespace
