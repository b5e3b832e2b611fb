// The two-form text holder with this build's 16-bit conversions (the system converter, falling
// back to one element per element).
#include "scripting/wchar_wrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace {

std::vector<ShortWchar> units(ShortWchar const* text, std::size_t count) {
  return std::vector<ShortWchar>(text, text + count);
}

std::vector<unsigned char> bytes(char const* text, std::size_t count) {
  return std::vector<unsigned char>(text, text + count);
}

// The fallback widens a byte as the platform's char does.
ShortWchar widened(unsigned char byte) {
  return std::is_signed<char>::value ? static_cast<ShortWchar>(0xFF00 | byte) : byte;
}

}  // namespace

TEST(WcharWrapper, HoldsBothFormsTerminated) {
  struct Case {
    ShortWString text;
    std::vector<unsigned char> eightBit;
  };
  for (Case const& c : {Case{u"abc", {'a', 'b', 'c', 0}}, Case{u"", {0}},
                        // A unit beyond one byte does not fit the room, so each keeps its low byte.
                        Case{ShortWString{0x0041, 0x0101}, {0x41, 0x01, 0x00}}}) {
    WcharWrapper wrapper(c.text);
    ShortWString sixteen = c.text;
    sixteen.push_back(0);
    EXPECT_EQ(units(wrapper.m_shortWcharStr, sixteen.size()),
              std::vector<ShortWchar>(sixteen.begin(), sixteen.end()));
    EXPECT_EQ(bytes(wrapper.m_charStr, c.eightBit.size()), c.eightBit);
  }
}

TEST(WcharWrapper, EightBitFormEndsAtTheFirstZeroUnit) {
  ShortWString text{u'a', 0, u'b'};
  WcharWrapper wrapper(text);
  EXPECT_STREQ(wrapper.m_charStr, "a");
  EXPECT_EQ(units(wrapper.m_shortWcharStr, 4), (std::vector<ShortWchar>{u'a', 0, u'b', 0}));
}

TEST(WcharWrapper, NullPointersLeaveBothFormsNull) {
  WcharWrapper fromUnits(static_cast<ShortWchar const*>(nullptr));
  WcharWrapper fromWide(static_cast<wchar_t const*>(nullptr));
  EXPECT_EQ(fromUnits.m_shortWcharStr, nullptr);
  EXPECT_EQ(fromUnits.m_charStr, nullptr);
  EXPECT_EQ(fromWide.m_shortWcharStr, nullptr);
  EXPECT_EQ(fromWide.m_charStr, nullptr);
}

TEST(WcharWrapper, PointerFormsCopyUpToTheTerminator) {
  ShortWchar const text[] = {u'x', u'y', 0, u'z', 0};
  WcharWrapper fromUnits(text);
  EXPECT_EQ(units(fromUnits.m_shortWcharStr, 3), (std::vector<ShortWchar>{u'x', u'y', 0}));
  EXPECT_STREQ(fromUnits.m_charStr, "xy");
  WcharWrapper fromWide(L"wide");
  EXPECT_EQ(units(fromWide.m_shortWcharStr, 5),
            (std::vector<ShortWchar>{u'w', u'i', u'd', u'e', 0}));
  EXPECT_STREQ(fromWide.m_charStr, "wide");
}

TEST(ShortWcharConversions, CountZeroMeansUpToAndIncludingTheTerminator) {
  ShortWchar const text[] = {u'a', u'b', 0};
  char* out = nullptr;
  // Three bytes of room take "ab" and the zero: the converter does the job and reports no
  // irreversible conversion.
  EXPECT_EQ(convFromShortWchar(&out, text, 0), 0u);
  std::unique_ptr<char[]> owned(out);
  EXPECT_EQ(bytes(out, 3), (std::vector<unsigned char>{'a', 'b', 0}));
  EXPECT_EQ(getLenShortWcharStr(text), 2u);
}

TEST(ShortWcharConversions, TextThatDoesNotFitFallsBackToLowBytes) {
  ShortWchar const text[] = {0x00E9, 0};
  char* out = nullptr;
  EXPECT_EQ(convFromShortWchar(&out, text, 0), 2u);
  std::unique_ptr<char[]> owned(out);
  EXPECT_EQ(bytes(out, 2), (std::vector<unsigned char>{0xE9, 0x00}));
}

TEST(ShortWcharConversions, BytesToUnitsNeverWritePastTheCount) {
  ShortWchar room[5] = {0x7777, 0x7777, 0x7777, 0x7777, 0x7777};
  ShortWchar* out = room;
  convToShortWchar(&out, "ab", 0);
  EXPECT_EQ(room[3], 0x7777);
  EXPECT_EQ(room[4], 0x7777);
  // The converter's byte-order mark leaves no room for the text, so the fallback fills it.
  EXPECT_EQ(units(room, 3), (std::vector<ShortWchar>{0x0061, 0x0062, 0x0000}));
}

TEST(ShortWcharConversions, FallbackWidensBytesAsThePlatformsChar) {
  char const text[] = {'A', '\xE9', 0};
  ShortWchar* out = nullptr;
  EXPECT_EQ(convToShortWchar(&out, text, 3), 3u);
  std::unique_ptr<ShortWchar[]> owned(out);
  EXPECT_EQ(units(out, 3), (std::vector<ShortWchar>{0x0041, widened(0xE9), 0x0000}));
}

TEST(ShortWcharConversions, CallersArrayWithACountWritesExactlyThatMany) {
  ShortWchar const text[] = {u'q', u'r', u's', 0};
  char room[4] = {'#', '#', '#', '#'};
  char* out = room;
  convFromShortWchar(&out, text, 2);
  EXPECT_EQ(bytes(room, 4), (std::vector<unsigned char>{'q', 'r', '#', '#'}));
}
