/*
 * Checks the JSON-holding value class, the array and the pair built on it. A table runs five
 * conversions over each kind of JSON value and compares their results, or the exception's text, as
 * strings. The plain tests after it cover construction, 16-bit text, copying and replacing, mostly
 * by changing one object and then looking at another or by starting from old content that must
 * disappear.
 */
#include "scripting/cnp_variant.h"
#include "tests/unit/hex_units.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "scripting/exceptions.h"
#include "scripting/json_text.h"
#include "tests/unit/child_run.h"

namespace {

using vantrel::unit::parseJson;

// What a conversion gave, as text: its result, or "conversion_error" with the exception's text.
using Conversion = std::function<std::string(CNPVariant const&)>;

using vantrel::unit::hexUnits;

// The last five fields are the expected texts of the five conversions of the same value, in the
// order the test calls them; kRejected marks a conversion that must throw.
struct ConversionCase {
  char const* name;
  char const* json;  // the held value, as JSON text
  char const* toBool;
  char const* toInt;
  char const* toDouble;
  char const* toString;
  char const* toUnicodeString;
};

void PrintTo(ConversionCase const& c, std::ostream* out) { *out << c.name; }

// std::to_string would give "2.900000" for 2.9; %g gives "2.9", as the table has it.
std::string formatDouble(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Pins the exception's type and its message together, since outcome puts both into one string.
constexpr char const* kRejected = "conversion_error: Invalid arguments";

// Takes a callable so that the conversion runs inside the try block. An exception of another type
// becomes a differently labelled string, so the comparison fails and the remaining conversions
// still run.
std::string outcome(std::function<std::string()> const& convert) {
  try {
    return convert();
  } catch (conversion_error const& e) {
    return std::string("conversion_error: ") + e.what();
  } catch (std::exception const& e) {
    return std::string("other exception: ") + e.what();
  }
}

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, AcceptsOnlyItsKindsAndLeavesTheHolderAlone) {
  ConversionCase const& c = GetParam();
  CNPVariant holder(parseJson(c.json));
  // A separate copy taken before the first conversion, to compare with once all five have run on
  // the same holder.
  Json::Value const before = holder.m_value;

  EXPECT_EQ(outcome([&] { return std::string(holder.toBool() ? "true" : "false"); }), c.toBool);
  EXPECT_EQ(outcome([&] { return std::to_string(holder.toInt()); }), c.toInt);
  EXPECT_EQ(outcome([&] { return formatDouble(holder.toDouble()); }), c.toDouble);
  // The quotes here, and the brackets below, make an empty result visible as '' or [], distinct
  // from a rejection.
  EXPECT_EQ(outcome([&] { return "'" + holder.toString() + "'"; }), c.toString);
  EXPECT_EQ(outcome([&] { return "[" + hexUnits(holder.toUnicodeString()) + "]"; }),
            c.toUnicodeString);

  EXPECT_EQ(holder.m_value, before);
  EXPECT_EQ(holder.m_value.type(), before.type());
}

// toBool takes integers but no reals, and toInt takes reals, cut toward zero, but no booleans,
// which is stricter than IntArg with its true as 1. Strings convert only to the two string forms,
// even "1". In NonAsciiString the unit 20AC stands for three UTF-8 bytes, e2 82 ac.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConversionTest,
    ::testing::Values(
        ConversionCase{"False", "false", "false", kRejected, kRejected, kRejected, kRejected},
        ConversionCase{"True", "true", "true", kRejected, kRejected, kRejected, kRejected},
        ConversionCase{"Zero", "0", "false", "0", "0", kRejected, kRejected},
        ConversionCase{"Five", "5", "true", "5", "5", kRejected, kRejected},
        ConversionCase{"MinusSeven", "-7", "true", "-7", "-7", kRejected, kRejected},
        // The reader makes this an unsigned integer, which no numeric conversion takes.
        ConversionCase{"AboveSignedRange", "3000000000", kRejected, kRejected, kRejected, kRejected,
                       kRejected},
        ConversionCase{"RealTwoPointNine", "2.9", kRejected, "2", "2.9", kRejected, kRejected},
        ConversionCase{"RealMinusTwoPointNine", "-2.9", kRejected, "-2", "-2.9", kRejected,
                       kRejected},
        ConversionCase{"RealTwoPointFive", "2.5", kRejected, "2", "2.5", kRejected, kRejected},
        ConversionCase{"EmptyString", "\"\"", kRejected, kRejected, kRejected, "''", "[]"},
        ConversionCase{"DigitString", "\"1\"", kRejected, kRejected, kRejected, "'1'", "[0031]"},
        ConversionCase{"NonAsciiString", "\"h\\u00e9\\u20ac\"", kRejected, kRejected, kRejected,
                       "'h\xc3\xa9\xe2\x82\xac'", "[0068 00E9 20AC]"},
        ConversionCase{"Null", "null", kRejected, kRejected, kRejected, kRejected, kRejected},
        ConversionCase{"Array", "[1]", kRejected, kRejected, kRejected, kRejected, kRejected},
        ConversionCase{"Object", "{\"a\":1}", kRejected, kRejected, kRejected, kRejected,
                       kRejected}),
    [](::testing::TestParamInfo<ConversionCase> const& info) { return info.param.name; });

TEST(CNPVariantTest, ScalarConstructorsHoldTheirKind) {
  EXPECT_EQ(CNPVariant().m_value.type(), Json::nullValue);
  EXPECT_EQ(CNPVariant(true).m_value, Json::Value(true));
  EXPECT_EQ(CNPVariant(true).m_value.type(), Json::booleanValue);
  EXPECT_EQ(CNPVariant(-3).m_value.type(), Json::intValue);
  EXPECT_EQ(CNPVariant(-3).m_value.asInt(), -3);
  EXPECT_EQ(CNPVariant(2.5).m_value.type(), Json::realValue);
  // A char pointer converts to bool more readily than to a class such as std::string, so this
  // would catch a literal being stored as true.
  EXPECT_EQ(CNPVariant("h\xc3\xa9").m_value, Json::Value("h\xc3\xa9"));
}

TEST(CNPVariantTest, SixteenBitTextBecomesUtf8String) {
  ShortWchar const empty[] = {0};
  ShortWchar const name[] = {u'h', 0x00E9, 0x20AC, 0};
  // Typed, because a bare nullptr would fit more than one of the pointer constructors used in
  // these tests.
  ShortWchar const* const nothing = nullptr;

  // A null pointer and an empty text must both give the string "", not a JSON null.
  for (CNPVariant const& holder : {CNPVariant(nothing), CNPVariant(empty)}) {
    EXPECT_EQ(holder.m_value.type(), Json::stringValue);
    EXPECT_EQ(holder.m_value.asString(), "");
  }
  EXPECT_EQ(CNPVariant(name).m_value, Json::Value("h\xc3\xa9\xe2\x82\xac"));
  EXPECT_EQ(CNPVariant(ShortWString(name)).m_value, Json::Value("h\xc3\xa9\xe2\x82\xac"));
  // A string's text ends at its first zero unit.
  EXPECT_EQ(CNPVariant(ShortWString(u"ab\0cd", 5)).m_value, Json::Value("ab"));
  EXPECT_EQ(CNPVariant(ShortWString()).m_value, Json::Value(""));
}

TEST(CNPVariantTest, CopiesNeverShareTheValue) {
  CNPVariant original(parseJson(R"({"list":[1,2],"name":"x"})"));
  CNPVariant copied(original);
  CNPVariant fromPointer(&original);
  CNPVariant assigned;
  assigned = original;

  // The change goes into the nested list as well as a direct member, so a copy that shared only
  // its inner values would be caught too.
  original.m_value["list"].append(3);
  original.m_value["name"] = "changed";
  for (CNPVariant const* holder : {&copied, &fromPointer, &assigned}) {
    EXPECT_EQ(compactJson(holder->m_value), R"({"list":[1,2],"name":"x"})");
  }
}

// Each target starts with an object whose key is absent from the new value, so merging instead of
// replacing would show.
TEST(CNPVariantTest, InitAndCopyReplaceTheWholeValue) {
  Json::Value const replacement = parseJson("[true]");
  CNPVariant holder(parseJson(R"({"a":1})"));
  holder.init(&replacement);
  EXPECT_EQ(compactJson(holder.m_value), "[true]");
  holder.init(Json::Value("s"));
  EXPECT_EQ(compactJson(holder.m_value), "\"s\"");

  Json::Value out = parseJson(R"({"b":2})");
  holder.copy(out);
  EXPECT_EQ(compactJson(out), "\"s\"");
  // Put back to the old content, since otherwise the pointer form could do nothing and still pass.
  out = parseJson(R"({"b":2})");
  holder.copy(&out);
  EXPECT_EQ(compactJson(out), "\"s\"");
  CNPVariant::copy(out, replacement);
  EXPECT_EQ(compactJson(out), "[true]");
}

TEST(CJSArrayTest, SetAppendsInOrderAndGetOutsideGivesNull) {
  CJSArray array;
  EXPECT_EQ(array.length(), 0u);
  EXPECT_EQ(compactJson(array.m_array), "[]");

  // Each index equals the length at that moment, so positions and order of appending agree.
  array.set(0, CNPVariant("a"));
  array.set(1, CNPVariant(2));
  array.set(2, CNPVariant(parseJson(R"({"c":null})")));
  EXPECT_EQ(array.length(), 3u);
  EXPECT_EQ(compactJson(array.m_array), R"(["a",2,{"c":null}])");

  CNPVariant element;
  array.get(1, element);
  EXPECT_EQ(element.m_value, Json::Value(2));
  for (int index : {3, -1}) {
    // Starts with text in it, so a null afterwards proves that get overwrote the holder. Index 3
    // is the first one past the end.
    CNPVariant holder("previous");
    array.get(index, holder);
    EXPECT_EQ(holder.m_value.type(), Json::nullValue) << "index " << index;
  }
  // JsonCpp's non-const index operator inserts a null element when asked for a position past the
  // end, and a read through it would change the length.
  EXPECT_EQ(array.length(), 3u) << "reading past the end must not grow the array";
}

TEST(CJSArrayTest, StoresACopyOfTheValue) {
  CJSArray array;
  CNPVariant value(parseJson("[1]"));
  array.set(0, value);
  // Changed after set, so the array would show [[1,2]] if it referred to the caller's value.
  value.m_value.append(2);
  EXPECT_EQ(compactJson(array.m_array), "[[1]]");
}

TEST(MapTest, DescribesBothMembersUnderMap) {
  Map map;
  EXPECT_EQ(compactJson(map.toJson()), R"({"map":{"first":null,"second":null}})");
  map.init(CNPVariant(1), CNPVariant("two"));
  // The second call goes through the base reference, so it needs toJson to dispatch to the version
  // in Map.
  ScriptableObjectBase& described = map;
  EXPECT_EQ(compactJson(described.toJson()), R"({"map":{"first":1,"second":"two"}})");
}

}  // namespace
