/*
 * Checks two conversions used for interface data: hardware address bytes to text, and UTF-8 names
 * to 16-bit units. The address cases are a table run through one parameterized test, while the
 * name test reuses one target string to show that old content does not survive.
 */
#include "enumeration/local_addresses_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MacCase {
  char const* name;
  std::vector<unsigned char> bytes;
  // Passed separately from the bytes, so "FiveBytes" can hold six bytes and announce 5, which
  // gives an empty text.
  unsigned long count;
  char const* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(MacCase const& c, std::ostream* out) { *out << c.name; }

class MacTextTest : public ::testing::TestWithParam<MacCase> {};

TEST_P(MacTextTest, FirstSixBytesAsLowerCaseHexPairs) {
  MacCase const& c = GetParam();
  LocalAddressesCore core;
  EXPECT_EQ(core.createMACAddressPresentation(c.bytes.data(), c.count), c.text);
  EXPECT_FALSE(core.isFilled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacTextTest,
    ::testing::Values(
        MacCase{"SixBytes", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 6, "00:1a:2b:3c:4d:5e"},
        MacCase{"ExtraBytesIgnored",
                {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70},
                8,
                "00:1a:2b:3c:4d:5e"},
        MacCase{"AllOnes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 6, "ff:ff:ff:ff:ff:ff"},
        MacCase{"SingleDigits", {0x01, 0x02, 0x0a, 0x0b, 0x00, 0x0f}, 6, "01:02:0a:0b:00:0f"},
        MacCase{"FiveBytes", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 5, ""},
        MacCase{"NoBytes", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 0, ""},
        // A longer hardware address, as an InfiniBand interface has.
        MacCase{"TwentyBytes", std::vector<unsigned char>(20, 0xAB), 20, "ab:ab:ab:ab:ab:ab"}),
    [](::testing::TestParamInfo<MacCase> const& info) { return info.param.name; });

TEST(InterfaceNameTest, AlwaysReplacesTheTarget) {
  ShortWString name = u"previous";
  // The length counts bytes: these five become four units, as \xc3\xa9 is one character. A length
  // of 0 or below empties the target.
  UTF8ToWide("eth\xc3\xa9", 5, name);
  EXPECT_EQ(name, u"eth\u00e9");
  UTF8ToWide("wlan0", 5, name);
  EXPECT_EQ(name, u"wlan0");
  UTF8ToWide("ignored", 0, name);
  EXPECT_EQ(name, u"");
  name = u"previous";
  UTF8ToWide("ignored", -3, name);
  EXPECT_EQ(name, u"");
}

}  // namespace
