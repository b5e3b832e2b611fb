/*
 * Pins down what the wire checker accepts and refuses. A table of texts goes through
 * checkMessageText, where an empty result means accepted, and two further tests build streams with
 * the harness's own frame and lengthPrefix and give them to checkWire. A third compares that
 * framing with literal bytes, so a byte order that was wrong on both sides would still show.
 */
#include "harness/wire_check.h"

#include <gtest/gtest.h>

#include "harness/host_process.h"

namespace vantrel::harness {
namespace {

struct TextCase {
  const char* name;
  std::string text;
  bool accepted;
};

// GoogleTest finds this through argument-dependent lookup and names the case in its output instead
// of dumping the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class MessageTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MessageTextTest, AcceptsOnlyCompactSortedObjectsWithIntegerType) {
  const TextCase& c = GetParam();
  std::string fault = checkMessageText(c.text);
  // Only the verdict is compared, so a fault may be reworded without touching the table.
  EXPECT_EQ(fault.empty(), c.accepted) << c.text << " -> " << fault;
}

// Members sort by byte: Z (0x5A) comes before a (0x61), and type before typeX because a prefix
// sorts first. The names become part of the test names, so they must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageTextTest,
    ::testing::Values(
        TextCase{"HandshakeReply", R"({"environment":{},"retVal":true,"type":1})", true},
        TextCase{"NestedAndEscaped",
                 R"({"a":[1,-2.5e3,null,false,{"A":"\u00e9\"\\\n","B":[]}],"type":17})", true},
        TextCase{"RawUtf8", "{\"type\":3,\"x\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}", true},
        TextCase{"UpperCaseSortsFirst", R"({"Z":1,"a":2,"type":1})", true},
        TextCase{"PrefixSortsFirst", R"({"type":1,"typeX":2})", true},
        TextCase{"SurrogatePair", R"({"type":1,"x":"\ud83d\ude00"})", true},
        TextCase{"Empty", "", false}, TextCase{"Array", "[1]", false},
        TextCase{"NoType", R"({"a":1})", false}, TextCase{"StringType", R"({"type":"1"})", false},
        TextCase{"RealType", R"({"type":1.5})", false},
        TextCase{"NestedTypeOnly", R"({"a":{"type":1}})", false},
        TextCase{"UnsortedMembers", R"({"type":1,"b":2})", false},
        TextCase{"UnsortedNested", R"({"a":{"y":1,"x":2},"type":1})", false},
        TextCase{"DuplicateMember", R"({"a":1,"a":1,"type":1})", false},
        TextCase{"SpaceAfterColon", R"({"type": 1})", false},
        TextCase{"TrailingLineFeed", "{\"type\":1}\n", false},
        TextCase{"LeadingSpace", " {\"type\":1}", false},
        TextCase{"RawControlCharacter", "{\"type\":1,\"x\":\"\x01\"}", false},
        TextCase{"InvalidUtf8", "{\"type\":1,\"x\":\"\xc3\"}", false},
        TextCase{"OverlongUtf8", "{\"type\":1,\"x\":\"\xc0\xaf\"}", false},
        TextCase{"LoneSurrogate", R"({"type":1,"x":"\ud83d"})", false},
        TextCase{"Truncated", R"({"type":1,"x":[1,2)", false},
        TextCase{"TrailingComma", R"({"type":1,})", false},
        TextCase{"LeadingZero", R"({"type":01})", false},
        TextCase{"Comment", "{\"type\":1/*c*/}", false},
        TextCase{"TwoObjects", R"({"type":1}{"type":1})", false}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(WireCheckTest, SplitsBackToBackFrames) {
  WireCheck check = checkWire(frame(R"({"type":1})") + frame(R"({"a":1,"type":3})"));
  EXPECT_EQ(check.error, "");
  EXPECT_EQ(check.frames, (std::vector<std::string>{R"({"type":1})", R"({"a":1,"type":3})"}));
}

TEST(WireCheckTest, LengthIsLittleEndian) {
  // The explicit size of 4 keeps the zero byte, at which a plain literal would end.
  EXPECT_EQ(lengthPrefix(0x0FFFF6), std::string("\xF6\xFF\x0F\x00", 4));
  EXPECT_EQ(frame("{}").substr(0, 4), std::string("\x02\x00\x00\x00", 4));
}

TEST(WireCheckTest, RejectsLeftOverBytes) {
  std::string good = frame(R"({"type":1})");
  EXPECT_NE(checkWire(good + std::string("\x05\x00", 2)).error, "");
  // The prefix promises 20 bytes but only 10 follow.
  EXPECT_NE(checkWire(good + lengthPrefix(20) + R"({"type":1})").error, "");
  EXPECT_NE(checkWire(good + frame("")).error, "") << "an empty frame is no message";
}

}  // namespace
}  // namespace vantrel::harness
