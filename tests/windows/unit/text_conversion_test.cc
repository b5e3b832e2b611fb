// The Windows bodies of the 16-bit conversions, which go through the system's UTF-8 converters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/cnp_variant.h"
#include "scripting/utils.h"
#include "tests/unit/hex_units.h"

namespace {

using vantrel::unit::hexUnits;

// The length is kept apart from the bytes so that it can be shorter than the text or negative. The
// expected units are written as four-digit hex groups.
struct ToWideCase {
  char const* name;
  std::string bytes;
  std::int32_t length;
  ShortWString start;
  bool append;
  char const* units;
};

TEST(WindowsUTF8ToWideTest, ConvertsEveryCountedByte) {
  // A length of zero or less converts nothing, but still clears the old text unless appending. In
  // the surrogate row the bytes encode U+1F600: less 0x10000 that is 0xF600, whose upper ten bits
  // give D800 + 3D = D83D and whose lower ten give DC00 + 200 = DE00.
  std::vector<ToWideCase> const cases = {
      {"embedded zero becomes a zero unit", std::string("ab\0cd", 5), 5, L"old", false,
       "0061 0062 0000 0063 0064"},
      {"zero length empties", "abc", 0, L"old", false, ""},
      {"negative length empties", "abc", -1, L"old", false, ""},
      {"zero length appended keeps", "abc", 0, L"old", true, "006F 006C 0064"},
      {"negative length appended keeps", "abc", -4, L"old", true, "006F 006C 0064"},
      {"append adds to the end", "cd", 2, L"ab", true, "0061 0062 0063 0064"},
      {"replace drops the old text", "cd", 2, L"ab", false, "0063 0064"},
      {"length shorter than the text", "abcdef", 3, L"", false, "0061 0062 0063"},
      {"outside the 16-bit range becomes a surrogate pair", "\xf0\x9f\x98\x80", 4, L"", false,
       "D83D DE00"},
      {"two- and three-byte characters", "h\xc3\xa9\xe2\x82\xac", 6, L"", false, "0068 00E9 20AC"},
      {"Cyrillic", "\xd0\xa1\xd0\xb5\xd1\x82\xd1\x8c", 8, L"", false, "0421 0435 0442 044C"},
  };
  for (ToWideCase const& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with old text, so that replacing and appending give different results.
    ShortWString out = c.start;
    Utils::UTF8ToWide(c.bytes.data(), c.length, out, c.append);
    EXPECT_EQ(hexUnits(out), c.units);
  }
}

struct ToVariantCase {
  char const* name;
  ShortWString units;
  std::uint32_t count;
  std::string text;
};

// Unlike UTF8ToWide, which keeps an embedded zero as a unit, this conversion ends the text there:
// three units of "a\0b" give "a".
TEST(WindowsInitVariantTest, CountedUnitsBecomeAJsonStringUpToTheFirstZero) {
  std::vector<ToVariantCase> const cases = {
      {"surrogate pair", ShortWString{0xD83D, 0xDE00}, 2, "\xf0\x9f\x98\x80"},
      {"stops at a zero unit", ShortWString(L"a\0b", 3), 3, "a"},
      {"no units", L"abc", 0, ""},
      {"fewer units than the text", L"abc", 2, "ab"},
      {"Cyrillic", L"\u0421\u0435\u0442\u044c", 4, "\xd0\xa1\xd0\xb5\xd1\x82\xd1\x8c"},
  };
  for (ToVariantCase const& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a JSON object, so the type check shows that a string replaced it even when the
    // text is empty.
    CNPVariant target(Json::Value(Json::objectValue));
    Utils::initVariant(c.units.data(), c.count, target);
    ASSERT_EQ(target.m_value.type(), Json::stringValue);
    EXPECT_EQ(target.m_value.asString(), c.text);
  }
}

// The string form converts the terminator too; none of it may reach the page.
TEST(WindowsInitVariantTest, StringFormGivesTheTextWithoutItsTerminator) {
  // The last pair passes its length of 3 explicitly, because building from the bare literal would
  // stop at the embedded zero.
  std::vector<std::pair<ShortWString, std::string>> const cases = {
      {L"", ""},
      {L"eth0", "eth0"},
      {ShortWString(L"a\0b", 3), "a"},
  };
  for (auto const& [units, text] : cases) {
    SCOPED_TRACE(hexUnits(units));
    CNPVariant target(Json::Value(Json::objectValue));
    Utils::initVariant(units, target);
    ASSERT_EQ(target.m_value.type(), Json::stringValue);
    EXPECT_EQ(target.m_value.asString(), text);
    EXPECT_EQ(target.m_value.asString().size(), text.size());
  }
}

// Adapter names travel UTF-8 to 16-bit and back; nothing may be lost either way.
TEST(WindowsConversionRoundTripTest, TextComesBackByteForByte) {
  // The samples cover two-byte characters, a four-byte one that needs a surrogate pair, and plain
  // ASCII.
  std::vector<std::string> const texts = {
      "\xd0\xa1\xd0\xb5\xd1\x82\xd0\xb5\xd0\xb2\xd0\xbe\xd0\xb9 \xd0\xb0\xd0\xb4\xd0\xb0\xd0\xbf"
      "\xd1\x82\xd0\xb5\xd1\x80",  // Cyrillic "network adapter"
      "\xf0\x9f\x98\x80",
      "Intel(R) Ethernet Connection I219-V",
  };
  for (std::string const& text : texts) {
    SCOPED_TRACE(text);
    ShortWString wide;
    Utils::UTF8ToWide(text, wide, false);
    CNPVariant value;
    Utils::initVariant(wide, value);
    EXPECT_EQ(value.m_value, Json::Value(text));
    // The old text must be gone afterwards, since the call below replaces instead of appending.
    std::string back = "old";
    // size() leaves out the terminator, so no zero byte ends up in the result.
    Utils::wideToUTF8(wide.data(), static_cast<std::int32_t>(wide.size()), back, false);
    EXPECT_EQ(back, text);
  }
}

// The count is in 16-bit units, not characters or bytes, and may be less than the text holds.
struct ToUtf8Case {
  char const* name;
  ShortWString units;
  std::int32_t count;
  std::string start;
  bool append;
  std::string bytes;
};

TEST(WindowsWideToUTF8Test, ConvertsTheCountedUnits) {
  // One unit can become several bytes: U+00E9 turns into c3 a9, so two units give three bytes in
  // the first row. The surrogate pair needs both its units counted and joins into one four-byte
  // character. As in the other direction, a count of zero or less empties the target, while
  // appending keeps it.
  std::vector<ToUtf8Case> const cases = {
      {"replace", L"h\u00e9", 2, "old", false, "h\xc3\xa9"},
      {"append", L"b", 1, "a", true, "ab"},
      {"zero count empties", L"abc", 0, "old", false, ""},
      {"negative count empties", L"abc", -2, "old", false, ""},
      {"zero count appended keeps", L"abc", 0, "old", true, "old"},
      {"count shorter than the text", L"abcdef", 2, "", false, "ab"},
      {"surrogate pair", ShortWString{0xD83D, 0xDE00}, 2, "", false, "\xf0\x9f\x98\x80"},
  };
  for (ToUtf8Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = c.start;
    Utils::wideToUTF8(c.units.data(), c.count, out, c.append);
    EXPECT_EQ(out, c.bytes);
  }
}

}  // namespace
