// The macOS build widens each byte to one unit and keeps each unit's low byte.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scripting/wchar_wrapper.h"

TEST(BytewiseConversions, BytesWidenAsSignedValues) {
  char const text[] = {'\x41', '\xE9', 0};
  ShortWchar* out = nullptr;
  // A count of 0 makes the call measure the text up to its zero, and the 3 returned includes that
  // zero. Since out starts as null, the call allocates the array, which the test then owns.
  EXPECT_EQ(convToShortWchar(&out, text, 0), 3u);
  std::unique_ptr<ShortWchar[]> owned(out);
  // As a signed char 0xE9 is -23, which sign extension turns into 0xFFE9 rather than 0x00E9.
  EXPECT_EQ(std::vector<ShortWchar>(out, out + 3), (std::vector<ShortWchar>{0x0041, 0xFFE9, 0}));
}

TEST(BytewiseConversions, UnitsKeepTheirLowByte) {
  WcharWrapper wrapper(ShortWString{0x0041, 0x0101});
  EXPECT_EQ(std::vector<char>(wrapper.m_charStr, wrapper.m_charStr + 3),
            (std::vector<char>{0x41, 0x01, 0x00}));
}

TEST(BytewiseConversions, CallersArrayWithACountGetsThatManyBytesAndNoTerminator) {
  ShortWchar const text[] = {u'a', u'b', u'c', 0};
  char room[4] = {'#', '#', '#', '#'};
  char* out = room;
  // Room for four with a count of 2: the untouched marks show that nothing is written past the
  // count.
  EXPECT_EQ(convFromShortWchar(&out, text, 2), 2u);
  EXPECT_EQ(std::vector<char>(room, room + 4), (std::vector<char>{'a', 'b', '#', '#'}));
}

TEST(BytewiseConversions, WrapperOfAbcHoldsBothFormsTerminated) {
  WcharWrapper wrapper(ShortWString(u"abc"));
  EXPECT_EQ(std::vector<ShortWchar>(wrapper.m_shortWcharStr, wrapper.m_shortWcharStr + 4),
            (std::vector<ShortWchar>{u'a', u'b', u'c', 0}));
  EXPECT_STREQ(wrapper.m_charStr, "abc");
}
