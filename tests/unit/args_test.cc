/*
 * Checks how six argument holder types take a member out of a JSON container, by name or by index.
 * A table row holds JSON text, a callable made by byName or byIndex, and the expected string; the
 * one parameterised test parses the text, calls the callable and compares. The callable goes
 * through take, which runs init on a fresh holder and turns the outcome, be it a stored value, a
 * missing member or an exception, into text with the matching render overload. Two plain tests at
 * the end cover text that is not UTF-8 and a holder used twice.
 */
#include "scripting/args.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "scripting/exceptions.h"
#include "scripting/json_text.h"
#include "tests/unit/child_run.h"

namespace {

using vantrel::unit::parseJson;

std::string render(BoolArg const& a) { return a.m_value ? "true" : "false"; }
std::string render(IntArg const& a) { return std::to_string(a.m_value); }
std::string render(DoubleArg const& a) {
  char text[32];
  // %g drops trailing zeros, so 3.0 gives "3" and 2.5 gives "2.5", the forms the expected strings
  // use.
  std::snprintf(text, sizeof text, "%g", a.m_value);
  return text;
}
// The UTF-8 bytes, then the 16-bit units in hexadecimal.
std::string render(StringArg const& a) {
  // The bar is written even for empty text, so an empty holder renders as "|" and the expected
  // string reads "valid |" or "missing |".
  std::string text = a.m_utf8 + "|";
  // The longest piece is a space, four hexadecimal digits and the terminator, 6 bytes in all.
  char unit[8];
  for (std::size_t i = 0; i < a.m_wide.size(); ++i) {
    std::snprintf(unit, sizeof unit, "%s%04X", i ? " " : "", static_cast<unsigned>(a.m_wide[i]));
    text += unit;
  }
  return text;
}
// JSON text keeps the kinds apart: the string x renders with its quotes, while null, 0 and false
// stay bare.
std::string render(VariantArg const& a) { return compactJson(a.m_value.m_value); }
std::string render(ArrayArg const& a) { return compactJson(a.m_value.m_value); }

// What init did: "valid <stored>", "missing <stored>", or what it threw (and whether the stored
// value survived).
template <typename Arg, typename Key>
std::string take(CNPVariant const& container, Key key) {
  Arg arg;
  // Rendered before init so that the handler below can tell whether a failed init altered the
  // holder.
  std::string const fresh = render(arg);
  try {
    arg.init(container, key);
  } catch (invalid_args const& e) {
    std::string text = std::string("invalid_args: ") + e.what();
    // A changed value lengthens the text, so a single comparison with the expected string checks
    // both the exception and that the stored value survived it.
    return render(arg) == fresh ? text : text + ", but the value changed to " + render(arg);
  } catch (lib_exception const& e) {
    return std::string("other lib_exception: ") + e.what();
  } catch (Json::Exception const&) {
    // The library's own message is dropped, so the expected string does not depend on its wording.
    return "json library error";
  } catch (std::bad_alloc const&) {
    return "bad_alloc";
  }
  // Returning without an exception is not enough for "valid": m_valid decides, and the value is
  // shown either way, so a missing member also pins what the holder contains.
  return (arg.m_valid ? "valid " : "missing ") + render(arg);
}

using Take = std::function<std::string(CNPVariant const&)>;

// Wrapping the lambda in Take hides Arg, which lets one ArgCase type serve every holder. The
// lambda keeps only the pointer, so the name must outlive the test run; the string literals passed
// here do.
template <typename Arg>
Take byName(char const* name) {
  return [name](CNPVariant const& c) { return take<Arg>(c, name); };
}
// The index reaches init as an int variable. A literal 0 written in the call could also be read as
// a null pointer; the captured index cannot.
template <typename Arg>
Take byIndex(int index) {
  return [index](CNPVariant const& c) { return take<Arg>(c, index); };
}

struct ArgCase {
  char const* name;
  char const* container;  // JSON text
  Take take;
  // A std::string rather than a char pointer, because the EmbeddedZero case expects a zero byte in
  // the middle of the text.
  std::string expected;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of a dump of
// the struct's bytes.
void PrintTo(ArgCase const& c, std::ostream* out) { *out << c.name; }

// All the suites below share this fixture. Their prefixes keep the test names distinct, so a case
// name such as "Absent" may recur in another suite but not within the same one.
class ArgumentTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentTest, TakesTheMemberAsItsClassRequires) {
  ArgCase const& c = GetParam();
  // Parsing happens inside the test, so malformed JSON in a row fails that row alone, through the
  // expectation in parseJson.
  CNPVariant container(parseJson(c.container));
  EXPECT_EQ(c.take(container), c.expected) << c.container;
}

// Carries no "value changed" suffix, so each case that expects it also requires the holder to be
// left as it was.
std::string const kInvalid = "invalid_args: Invalid arguments";

// For a string, null, [] and {} count as missing, while 5, false and a filled array are errors; ""
// is present and valid. In NonAscii the pair d83d de00 is U+1F600, four bytes in UTF-8 but the
// single unit F600 in the wide form, its upper bits gone. EmbeddedZero passes the length 14
// because the literal holds a zero: 6 for "valid ", 3 for the bytes, 1 for the bar, 4 for "0061".
// An index does not match an object's key, even "0".
INSTANTIATE_TEST_SUITE_P(
    StringArg, ArgumentTest,
    ::testing::Values(
        ArgCase{"Absent", R"({"params":[]})", byName<StringArg>("method"), "missing |"},
        ArgCase{"Null", R"({"method":null})", byName<StringArg>("method"), "missing |"},
        ArgCase{"EmptyArray", R"({"method":[]})", byName<StringArg>("method"), "missing |"},
        ArgCase{"EmptyObject", R"({"method":{}})", byName<StringArg>("method"), "missing |"},
        ArgCase{"Number", R"({"method":5})", byName<StringArg>("method"), kInvalid},
        ArgCase{"Boolean", R"({"method":false})", byName<StringArg>("method"), kInvalid},
        ArgCase{"FilledArray", R"({"method":["m"]})", byName<StringArg>("method"), kInvalid},
        ArgCase{"EmptyString", R"({"method":""})", byName<StringArg>("method"), "valid |"},
        ArgCase{"NonAscii", R"({"method":"h\u00e9\ud83d\ude00"})", byName<StringArg>("method"),
                "valid h\xc3\xa9\xf0\x9f\x98\x80|0068 00E9 F600"},
        // The bytes are kept whole; the 16-bit form ends at the zero.
        ArgCase{"EmbeddedZero", R"({"method":"a\u0000b"})", byName<StringArg>("method"),
                std::string("valid a\0b|0061", 14)},
        ArgCase{"ContainerIsArray", R"(["method"])", byName<StringArg>("method"), "missing |"},
        ArgCase{"ContainerIsNull", "null", byName<StringArg>("method"), "missing |"},
        ArgCase{"ContainerIsString", R"("method")", byName<StringArg>("method"), "missing |"},
        ArgCase{"ByIndex", R"(["a","b"])", byIndex<StringArg>(1), "valid b|0062"},
        ArgCase{"ByIndexAtLength", R"(["a","b"])", byIndex<StringArg>(2), "missing |"},
        ArgCase{"ByNegativeIndex", R"(["a","b"])", byIndex<StringArg>(-1), "missing |"},
        ArgCase{"ByIndexInObject", R"({"0":"a"})", byIndex<StringArg>(0), "missing |"},
        ArgCase{"ByIndexInNull", "null", byIndex<StringArg>(0), "missing |"},
        ArgCase{"ByIndexWrongKind", R"([7])", byIndex<StringArg>(0), kInvalid}),
    [](::testing::TestParamInfo<ArgCase> const& info) { return info.param.name; });

// False, 0 and "" are values like others here and come back valid; only null, an empty array and
// an absent member or index give "missing null".
INSTANTIATE_TEST_SUITE_P(
    VariantArg, ArgumentTest,
    ::testing::Values(
        ArgCase{"False", R"({"value":false})", byName<VariantArg>("value"), "valid false"},
        ArgCase{"Zero", R"({"value":0})", byName<VariantArg>("value"), "valid 0"},
        ArgCase{"EmptyString", R"({"value":""})", byName<VariantArg>("value"), "valid \"\""},
        ArgCase{"Object", R"({"value":{"a":[1]}})", byName<VariantArg>("value"),
                R"(valid {"a":[1]})"},
        ArgCase{"Null", R"({"value":null})", byName<VariantArg>("value"), "missing null"},
        ArgCase{"EmptyArray", R"({"value":[]})", byName<VariantArg>("value"), "missing null"},
        ArgCase{"Absent", R"({"property":"p"})", byName<VariantArg>("value"), "missing null"},
        ArgCase{"ByIndex", R"([1,"x"])", byIndex<VariantArg>(1), "valid \"x\""},
        ArgCase{"ByIndexAtLength", R"([1,"x"])", byIndex<VariantArg>(2), "missing null"}),
    [](::testing::TestParamInfo<ArgCase> const& info) { return info.param.name; });

// Unlike the other holders, a null that is present counts as valid here, and {} is an error rather
// than missing. The two ways of access differ for an empty list: by name [] leaves null, by index
// it is stored as [].
INSTANTIATE_TEST_SUITE_P(
    ArrayArg, ArgumentTest,
    ::testing::Values(
        ArgCase{"Absent", R"({"method":"m"})", byName<ArrayArg>("params"), "missing null"},
        // Present is enough; an empty list copies nothing, so the value stays null.
        ArgCase{"Null", R"({"params":null})", byName<ArrayArg>("params"), "valid null"},
        ArgCase{"EmptyArray", R"({"params":[]})", byName<ArrayArg>("params"), "valid null"},
        ArgCase{"TwoElements", R"({"params":[1,"two"]})", byName<ArrayArg>("params"),
                R"(valid [1,"two"])"},
        ArgCase{"NestedElements", R"({"params":[[],{"a":null},null]})", byName<ArrayArg>("params"),
                R"(valid [[],{"a":null},null])"},
        ArgCase{"String", R"({"params":"x"})", byName<ArrayArg>("params"), kInvalid},
        ArgCase{"Object", R"({"params":{"0":1}})", byName<ArrayArg>("params"), kInvalid},
        ArgCase{"EmptyObject", R"({"params":{}})", byName<ArrayArg>("params"), kInvalid},
        ArgCase{"Number", R"({"params":0})", byName<ArrayArg>("params"), kInvalid},
        // By index the element is copied whole.
        ArgCase{"ByIndexEmptyArray", R"([[]])", byIndex<ArrayArg>(0), "valid []"},
        ArgCase{"ByIndexNull", R"([null])", byIndex<ArrayArg>(0), "valid null"},
        ArgCase{"ByIndexFilled", R"([0,[1,2]])", byIndex<ArrayArg>(1), "valid [1,2]"},
        ArgCase{"ByIndexWrongKind", R"(["x"])", byIndex<ArrayArg>(0), kInvalid},
        ArgCase{"ByIndexAtLength", R"([[]])", byIndex<ArrayArg>(1), "missing null"},
        ArgCase{"ByNegativeIndex", R"([[]])", byIndex<ArrayArg>(-1), "missing null"}),
    [](::testing::TestParamInfo<ArgCase> const& info) { return info.param.name; });

// Reals lose their fraction toward zero, so -2.9 gives -2 and not -3, and booleans count as 1 and
// 0. 3000000000 lies above 2147483647, the largest 32-bit signed value.
INSTANTIATE_TEST_SUITE_P(
    IntArg, ArgumentTest,
    ::testing::Values(
        ArgCase{"Integer", R"({"n":7})", byName<IntArg>("n"), "valid 7"},
        ArgCase{"RealTruncated", R"({"n":2.9})", byName<IntArg>("n"), "valid 2"},
        ArgCase{"NegativeRealTruncated", R"({"n":-2.9})", byName<IntArg>("n"), "valid -2"},
        ArgCase{"True", R"({"n":true})", byName<IntArg>("n"), "valid 1"},
        ArgCase{"False", R"({"n":false})", byName<IntArg>("n"), "valid 0"},
        ArgCase{"String", R"({"n":"7"})", byName<IntArg>("n"), kInvalid},
        ArgCase{"Null", R"({"n":null})", byName<IntArg>("n"), "missing 0"},
        // The JSON library refuses the conversion; its error is not turned into invalid_args.
        ArgCase{"AboveSignedRange", R"({"n":3000000000})", byName<IntArg>("n"),
                "json library error"},
        ArgCase{"ByIndex", R"([1,-4])", byIndex<IntArg>(1), "valid -4"},
        ArgCase{"ByNegativeIndex", R"([1,-4])", byIndex<IntArg>(-1), "missing 0"}),
    [](::testing::TestParamInfo<ArgCase> const& info) { return info.param.name; });

// Integers and booleans widen to a double, but text that looks like a number is refused. The
// fractions used are exact in binary.
INSTANTIATE_TEST_SUITE_P(
    DoubleArg, ArgumentTest,
    ::testing::Values(ArgCase{"Real", R"({"d":2.5})", byName<DoubleArg>("d"), "valid 2.5"},
                      ArgCase{"Integer", R"({"d":3})", byName<DoubleArg>("d"), "valid 3"},
                      ArgCase{"True", R"({"d":true})", byName<DoubleArg>("d"), "valid 1"},
                      ArgCase{"String", R"({"d":"2.5"})", byName<DoubleArg>("d"), kInvalid},
                      ArgCase{"Array", R"({"d":[2.5]})", byName<DoubleArg>("d"), kInvalid},
                      ArgCase{"Absent", R"({})", byName<DoubleArg>("d"), "missing 0"},
                      ArgCase{"ByIndex", R"([-0.25])", byIndex<DoubleArg>(0), "valid -0.25"}),
    [](::testing::TestParamInfo<ArgCase> const& info) { return info.param.name; });

// Conversion does not run both ways: IntArg takes true as 1, yet 1 is an error here. A stored
// false and a missing member both render "false", so only the leading word separates them.
INSTANTIATE_TEST_SUITE_P(
    BoolArg, ArgumentTest,
    ::testing::Values(ArgCase{"True", R"({"b":true})", byName<BoolArg>("b"), "valid true"},
                      ArgCase{"False", R"({"b":false})", byName<BoolArg>("b"), "valid false"},
                      ArgCase{"One", R"({"b":1})", byName<BoolArg>("b"), kInvalid},
                      ArgCase{"String", R"({"b":"true"})", byName<BoolArg>("b"), kInvalid},
                      ArgCase{"Null", R"({"b":null})", byName<BoolArg>("b"), "missing false"},
                      ArgCase{"ByIndex", R"([true,false])", byIndex<BoolArg>(1), "valid false"},
                      ArgCase{"ByIndexAtLength", R"([true])", byIndex<BoolArg>(1),
                              "missing false"}),
    [](::testing::TestParamInfo<ArgCase> const& info) { return info.param.name; });

TEST(StringArgTest, TextThatIsNotUtf8FailsWithTheConversionsError) {
  Json::Value request(Json::objectValue);
  // The last byte, c3, opens a two-byte UTF-8 sequence that never gets its second byte. The value
  // is assigned directly, so the broken text reaches init without passing through the JSON reader.
  request["method"] = std::string("ab\xc3");
  EXPECT_EQ(take<StringArg>(CNPVariant(request), "method"), "bad_alloc");
}

// take makes a new holder for each call, so reuse needs its own test. The second text is shorter
// than the first: anything left of "long name" in either the bytes or the 16-bit form would show
// up after "ab".
TEST(StringArgTest, ReplacesWhatAnEarlierInitStored) {
  StringArg arg;
  arg.init(CNPVariant(parseJson(R"({"p":"long name"})")), "p");
  arg.init(CNPVariant(parseJson(R"({"p":"ab"})")), "p");
  EXPECT_EQ(render(arg), "ab|0061 0062");
}

}  // namespace
