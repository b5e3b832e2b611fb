/*
 * Exercises the conversions between UTF-8 bytes, 16-bit units and JSON values, and checks that
 * they leave the process locale as they found it. The helpers toWide, toUtf8 and toVariant turn a
 * result or a std::bad_alloc into one printable string, so success, failure and the state of the
 * target are compared alike. LC_CTYPE is shared by the whole process, so tests that set it go back
 * to "C", from which later tests start. The test without any UTF-8 locale runs in a child process,
 * which keeps its mounts and environment away from the others.
 */
#include "scripting/utils.h"
#include "tests/unit/hex_units.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "scripting/cnp_variant.h"
#include "scripting/json_text.h"
#include "tests/unit/child_run.h"

namespace {

using vantrel::unit::ChildOptions;
using vantrel::unit::note;
using vantrel::unit::runInChild;

using vantrel::unit::hexUnits;

// A null second argument makes setlocale a query. Its result may be overwritten by the next
// setlocale call, so it is copied into a string at once.
std::string ctype() { return std::setlocale(LC_CTYPE, nullptr); }

// Runs a conversion into a target that starts as `start`; gives what the target became, or
// "bad_alloc" and whether the target survived it.
template <typename Target, typename Render>
std::string convert(Target start, std::function<void(Target&)> const& step, Render render) {
  // The step works on a copy, and start stays as the reference that shows whether a failed step
  // touched its target.
  Target target = start;
  try {
    step(target);
  } catch (std::bad_alloc const&) {
    return target == start ? "bad_alloc, target kept" : "bad_alloc, target changed";
  }
  return render(target);
}

// length is separate from bytes so that a case can stop early, go negative or split a character:
// "h\xc3\xa9" with length 2 offers 68 C3 and leaves the second character incomplete.
std::string toWide(std::string const& bytes, std::int32_t length, ShortWString const& start,
                   bool append) {
  return convert<ShortWString>(
      start, [&](ShortWString& out) { Utils::UTF8ToWide(bytes.data(), length, out, append); },
      hexUnits);
}

// The quotes make an empty result visible as '' and keep text apart from the bad_alloc messages.
std::string toUtf8(ShortWString const& units, std::int32_t count, std::string const& start,
                   bool append) {
  return convert<std::string>(
      start, [&](std::string& out) { Utils::wideToUTF8(units.data(), count, out, append); },
      [](std::string const& s) { return "'" + s + "'"; });
}

// The target starts as an object with a member, so a successful conversion has to replace its type
// as well as its content.
std::string toVariant(ShortWString const& units) {
  CNPVariant start(Json::Value(Json::objectValue));
  start.m_value["old"] = 1;
  CNPVariant target(start);
  try {
    Utils::initVariant(units, target);
  } catch (std::bad_alloc const&) {
    return target.m_value == start.m_value ? "bad_alloc, target kept" : "bad_alloc, target changed";
  }
  // A result of another type is printed as JSON, which shows in the failure message what was left.
  // A string is quoted by hand instead, so its UTF-8 bytes appear unescaped.
  if (target.m_value.type() != Json::stringValue) return compactJson(target.m_value);
  return "\"" + target.m_value.asString() + "\"";
}

// name becomes part of the test name, so it must be unique and made of letters and digits. bytes
// is a std::string because some cases contain a zero byte.
struct ToWideCase {
  char const* name;
  std::string bytes;
  std::int32_t length;
  ShortWString start;
  bool append;
  char const* expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name;
// without it, a failure would dump the raw bytes of the struct.
void PrintTo(ToWideCase const& c, std::ostream* out) { *out << c.name; }

class UTF8ToWideTest : public ::testing::TestWithParam<ToWideCase> {};

TEST_P(UTF8ToWideTest, ConvertsCutsAndRejects) {
  ToWideCase const& c = GetParam();
  // The failing cases pass through here too, so the setting must be restored when a conversion
  // throws as well as when it returns.
  std::string const before = ctype();
  EXPECT_EQ(toWide(c.bytes, c.length, c.start, c.append), c.expected);
  EXPECT_EQ(ctype(), before);
}

// A length of zero or less converts nothing: it empties the target when replacing and keeps it
// when appending. Text ends at the first zero byte even if length goes further. For a worked row,
// E2 82 AC carries the bits 2, 02 and 2C, and 0x2000 + 0x80 + 0x2C is 20AC.
INSTANTIATE_TEST_SUITE_P(
    Cases, UTF8ToWideTest,
    ::testing::Values(
        ToWideCase{"Ascii", "abc", 3, u"", false, "0061 0062 0063"},
        ToWideCase{"ReplaceDropsOldText", "abc", 3, u"xyz", false, "0061 0062 0063"},
        ToWideCase{"Append", "abc", 3, u"x", true, "0078 0061 0062 0063"},
        ToWideCase{"ZeroLengthEmpties", "abc", 0, u"xyz", false, ""},
        ToWideCase{"NegativeLengthEmpties", "abc", -1, u"xyz", false, ""},
        ToWideCase{"ZeroLengthAppendKeeps", "abc", 0, u"xyz", true, "0078 0079 007A"},
        ToWideCase{"NegativeLengthAppendKeeps", "abc", -5, u"xyz", true, "0078 0079 007A"},
        ToWideCase{"EmbeddedZero", std::string("ab\0cd", 5), 5, u"", false, "0061 0062"},
        ToWideCase{"EmbeddedZeroAppend", std::string("ab\0cd", 5), 5, u"x", true, "0078 0061 0062"},
        ToWideCase{"LengthShorterThanText", "abcdef", 3, u"", false, "0061 0062 0063"},
        ToWideCase{"TwoByteCharacter", "\xc3\xa9", 2, u"", false, "00E9"},
        ToWideCase{"ThreeByteCharacter", "\xe2\x82\xac", 3, u"", false, "20AC"},
        // No surrogate pair: only the low 16 bits of U+1F600 remain.
        ToWideCase{"FourByteCharacter", "\xf0\x9f\x98\x80", 4, u"", false, "F600"},
        ToWideCase{"Mixed", "h\xc3\xa9!", 4, u"", false, "0068 00E9 0021"},
        ToWideCase{"CutTwoByteCharacter", "h\xc3\xa9", 2, u"keep", false, "bad_alloc, target kept"},
        ToWideCase{"CutFourByteCharacterAppend", "\xf0\x9f\x98\x80", 3, u"k", true,
                   "bad_alloc, target kept"},
        ToWideCase{"InvalidByte", "a\xff", 2, u"keep", false, "bad_alloc, target kept"},
        ToWideCase{"LoneContinuationByte", "\x80", 1, u"keep", false, "bad_alloc, target kept"}),
    [](::testing::TestParamInfo<ToWideCase> const& info) { return info.param.name; });

TEST(UTF8ToWideTest, ZeroTerminatedAndStringFormsTakeTheWholeText) {
  ShortWString out = u"old";
  Utils::UTF8ToWide("h\xc3\xa9", out, false);
  EXPECT_EQ(hexUnits(out), "0068 00E9");
  // Three bytes go in, but the zero ends the text, so just 0061 is appended and the b is dropped.
  Utils::UTF8ToWide(std::string("a\0b", 3), out, true);
  EXPECT_EQ(hexUnits(out), "0068 00E9 0061");
  Utils::UTF8ToWide(std::string(), out, false);
  EXPECT_EQ(out, u"");
}

TEST(UTF8ToWideTest, AsciiComesBackByteForByteThroughInitVariant) {
  for (std::string text : {"00:1a:2b:3c:4d:5e", "192.168.10.254", ""}) {
    ShortWString wide;
    Utils::UTF8ToWide(text, wide, false);
    CNPVariant value;
    Utils::initVariant(wide, value);
    // Comparing whole JSON values checks type and content together: the empty text must become an
    // empty JSON string, not null.
    EXPECT_EQ(value.m_value, Json::Value(text));
  }
}

// count is in 16-bit units, not bytes: in the NonAscii case three units become 1 + 2 + 3 = 6
// bytes.
struct ToUtf8Case {
  char const* name;
  ShortWString units;
  std::int32_t count;
  std::string start;
  bool append;
  char const* expected;
};

void PrintTo(ToUtf8Case const& c, std::ostream* out) { *out << c.name; }

class WideToUTF8Test : public ::testing::TestWithParam<ToUtf8Case> {};

TEST_P(WideToUTF8Test, ConvertsUpToCountAndZero) {
  ToUtf8Case const& c = GetParam();
  std::string const before = ctype();
  EXPECT_EQ(toUtf8(c.units, c.count, c.start, c.append), c.expected);
  EXPECT_EQ(ctype(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WideToUTF8Test,
    ::testing::Values(
        ToUtf8Case{"Ascii", u"abc", 3, "", false, "'abc'"},
        ToUtf8Case{"NonAscii", u"h\u00e9\u20ac", 3, "", false, "'h\xc3\xa9\xe2\x82\xac'"},
        ToUtf8Case{"ReplaceDropsOldText", u"q", 1, "xyz", false, "'q'"},
        ToUtf8Case{"Append", u"b", 1, "a", true, "'ab'"},
        ToUtf8Case{"ZeroCountEmpties", u"abc", 0, "xyz", false, "''"},
        ToUtf8Case{"NegativeCountEmpties", u"abc", -2, "xyz", false, "''"},
        ToUtf8Case{"ZeroCountAppendKeeps", u"abc", 0, "xyz", true, "'xyz'"},
        ToUtf8Case{"EmbeddedZero", ShortWString(u"a\0b", 3), 3, "", false, "'a'"},
        ToUtf8Case{"EmbeddedZeroAppend", ShortWString(u"a\0b", 3), 3, "x", true, "'xa'"},
        ToUtf8Case{"CountShorterThanText", u"abcdef", 2, "", false, "'ab'"},
        ToUtf8Case{"LeadingZero", ShortWString(u"\0a", 2), 2, "xyz", false, "''"}),
    [](::testing::TestParamInfo<ToUtf8Case> const& info) { return info.param.name; });

TEST(WideToUTF8Test, PointerAndStringFormsTakeTheirLength) {
  std::string out = "old";
  Utils::wideToUTF8(u"h\u00e9", out, false);
  EXPECT_EQ(out, "h\xc3\xa9");
  Utils::wideToUTF8(ShortWString(u"a\0b", 3), out, true);
  // The literal is in two pieces because a hex escape swallows all hex digits after it: "\xa9a"
  // would be read as one escape.
  EXPECT_EQ(out,
            "h\xc3\xa9"
            "a");
  Utils::wideToUTF8(ShortWString(), out, false);
  EXPECT_EQ(out, "");
}

TEST(InitVariantTest, SixteenBitTextBecomesAJsonStringUpToTheFirstZero) {
  EXPECT_EQ(toVariant(u""), "\"\"");
  EXPECT_EQ(toVariant(u"eth0"), "\"eth0\"");
  // These letters lie between U+0080 and U+07FF, so each takes two bytes: U+0421 splits into the
  // bits 10000 and 100001, which gives D0 A1.
  EXPECT_EQ(toVariant(u"\u0421\u0435\u0442\u044c"),
            "\"\xd0\xa1\xd0\xb5\xd1\x82\xd1\x8c\"");  // Cyrillic "network"
  EXPECT_EQ(toVariant(ShortWString(u"a\0b", 3)), "\"a\"");
}

TEST(InitVariantTest, PointerFormConvertsTheFirstCountUnits) {
  CNPVariant target(Json::Value(Json::objectValue));
  Utils::initVariant(u"abc", 2, target);
  EXPECT_EQ(target.m_value, Json::Value("ab"));
  // A count of 0 still replaces the earlier "ab", and the result is an empty string rather than
  // null.
  Utils::initVariant(u"abc", 0, target);
  EXPECT_EQ(target.m_value.type(), Json::stringValue);
  EXPECT_EQ(target.m_value.asString(), "");
}

TEST(InitVariantTest, ScalarFormsReplaceTheTarget) {
  CNPVariant target("old");
  Utils::initVariant(true, target);
  // The type is checked apart from the value because asBool, asInt and asDouble also convert from
  // other JSON types, so the value alone would not prove which type was stored.
  EXPECT_EQ(target.m_value.type(), Json::booleanValue);
  EXPECT_TRUE(target.m_value.asBool());
  Utils::initVariant(std::int32_t{-7}, target);
  EXPECT_EQ(target.m_value.type(), Json::intValue);
  EXPECT_EQ(target.m_value.asInt(), -7);
  Utils::initVariant(2.5, target);
  EXPECT_EQ(target.m_value.type(), Json::realValue);
  EXPECT_EQ(target.m_value.asDouble(), 2.5);
  CNPVariant source("copied");
  Utils::initVariant(source, target);
  EXPECT_EQ(target.m_value, Json::Value("copied"));
  // Changing the source afterwards shows that the target holds its own copy.
  source.m_value = "changed";
  EXPECT_EQ(target.m_value, Json::Value("copied"));
}

TEST(CopyStrTest, AssignsOrAppends) {
  std::string out = "a";
  Utils::copyStr("b", out, true);
  EXPECT_EQ(out, "ab");
  Utils::copyStr(std::string("cd"), out, true);
  EXPECT_EQ(out, "abcd");
  Utils::copyStr(std::string("x"), out, false);
  EXPECT_EQ(out, "x");
  Utils::copyStr("", out, false);
  EXPECT_EQ(out, "");
}

TEST(LiteralTest, HoldsTheUnitsBeforeTheFirstZero) {
  EXPECT_EQ(Literal(u"en").str(), u"en");
  EXPECT_EQ(Literal(u"en").str().size(), 2u);
  EXPECT_EQ(Literal(u"").str().size(), 0u);
  // The array has four units, yet the text is one unit long: the first zero decides, not the array
  // size.
  ShortWchar const cut[] = {u'a', 0, u'b', 0};
  EXPECT_EQ(Literal(cut).str(), u"a");
}

// The conversions switch LC_CTYPE only while they run, whatever the process had set.
class LocaleRestoreTest : public ::testing::TestWithParam<char const*> {
 protected:
  // Resetting here also covers a skip or a failed assertion, which leaves the test body early.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(LocaleRestoreTest, CharacterTypeIsTheSameAfterEveryConversion) {
  // setlocale returns null and changes nothing when the locale is missing, so a skip leaves the
  // setting as it was.
  if (!std::setlocale(LC_CTYPE, GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
  std::string const before = ctype();
  // The LC_ALL query describes all categories at once, so comparing it at the end catches a change
  // outside LC_CTYPE too.
  std::string const whole = std::setlocale(LC_ALL, nullptr);

  EXPECT_EQ(toWide("h\xc3\xa9", 3, u"", false), "0068 00E9");
  EXPECT_EQ(ctype(), before);
  EXPECT_EQ(toWide("h\xc3", 2, u"", false), "bad_alloc, target kept");
  EXPECT_EQ(ctype(), before);
  EXPECT_EQ(toUtf8(u"h\u00e9", 2, "", false), "'h\xc3\xa9'");
  EXPECT_EQ(ctype(), before);
  EXPECT_EQ(toVariant(u"\u00e9"), "\"\xc3\xa9\"");
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), whole);
}

INSTANTIATE_TEST_SUITE_P(StartingSettings, LocaleRestoreTest,
                         ::testing::Values("C", "C.UTF-8", "ru_RU.UTF-8"),
                         [](::testing::TestParamInfo<char const*> const& info) {
                           // Test names may not contain dots or dashes, so "ru_RU.UTF-8" becomes
                           // "ruRUUTF8".
                           std::string name;
                           for (char const* p = info.param; *p; ++p) {
                             // isalnum is undefined for negative values other than EOF, hence the
                             // cast from a possibly signed char.
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST_F(LocaleRestoreTest, OtherCategoriesAreLeftAlone) {
  if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
  std::string const whole = std::setlocale(LC_ALL, nullptr);
  // A mixed setting reveals a conversion that saves one name and sets it for all categories, so
  // the test first makes sure that the semicolon-separated list is there.
  ASSERT_NE(whole.find(';'), std::string::npos) << "expected a composite name: " << whole;

  EXPECT_EQ(toWide("\xc3\xa9", 2, u"", false), "00E9");
  EXPECT_EQ(toWide("\xc3", 1, u"", false), "bad_alloc, target kept");
  EXPECT_EQ(toUtf8(u"\u00e9", 1, "", false), "'\xc3\xa9'");
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), whole);
}

// Sets an environment variable for one scope. The name is kept as a pointer and must outlive the
// object. An empty m_old means the variable was unset, which differs from set but empty and is
// undone by unsetenv.
class ScopedEnv {
 public:
  ScopedEnv(char const* name, std::string const& value) : m_name(name) {
    // getenv points into the environment itself, so the old value is copied before setenv replaces
    // it.
    if (char const* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  char const* m_name;
  std::optional<std::string> m_old;
};

class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "locales.XXXXXX";
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer. On failure
    // the path stays empty, which the tests assert against before using it.
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // remove_all does not follow symbolic links, so a link to a system locale is removed and its
    // target stays. The error_code form keeps the destructor from throwing on a file system error.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  std::string const& path() const { return m_path; }

 private:
  std::string m_path;
};

constexpr char kSystemLocales[] = "/usr/lib/locale";

// glibc searches LOCPATH, then the locale directory, but never the locale archive when LOCPATH is
// set. A LOCPATH with only C.utf8 in it therefore hides every locale of the archive, the
// ru_RU.UTF-8 locale among them, and leaves C.UTF-8.
TEST(LocaleFallbackTest, WithoutTheRussianLocaleCUtf8Converts) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // symlink succeeds even if its target does not exist; a missing C.UTF-8 is noticed by the probe
  // below.
  ASSERT_EQ(
      symlink((std::string(kSystemLocales) + "/C.utf8").c_str(), (dir.path() + "/C.utf8").c_str()),
      0);
  // Declared after dir, so it is destroyed first: LOCPATH is restored before the directory it
  // names is deleted.
  ScopedEnv locpath("LOCPATH", dir.path());
  ASSERT_EQ(ctype(), "C");
  // A probe really switches the locale, so each one is followed by a return to "C", ahead of the
  // skips that may end the test.
  bool const russian = std::setlocale(LC_CTYPE, "ru_RU.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, "C");
  bool const cUtf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, "C");
  if (russian) GTEST_SKIP() << "ru_RU.UTF-8 is outside the locale archive; LOCPATH cannot hide it";
  if (!cUtf8) GTEST_SKIP() << "C.UTF-8 is not installed";

  EXPECT_EQ(toWide("h\xc3\xa9\xe2\x82\xac", 6, u"", false), "0068 00E9 20AC");
  EXPECT_EQ(toUtf8(u"h\u00e9", 2, "", false), "'h\xc3\xa9'");
  EXPECT_EQ(toVariant(u"\u20ac"), "\"\xe2\x82\xac\"");
  EXPECT_EQ(toWide("\xc3", 1, u"k", false), "bad_alloc, target kept");
  EXPECT_EQ(ctype(), "C");
}

// Enters a private mount namespace (as root, or else in a user namespace of its own) and puts an
// empty directory over the system's locales, so that no UTF-8 locale can be set. Gives the
// reason when it cannot.
std::string hideEveryLocale(std::string const& emptyDir) {
  // The ids are read before unshare because the maps below need the outer ids, and a new user
  // namespace reports a placeholder id until it is mapped.
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no mount namespace";
    auto put = [](char const* file, std::string const& text) {
      int fd = open(file, O_WRONLY);
      if (fd < 0) return false;
      // The kernel takes an id map in a single write, so a short write counts as failure and is
      // not continued.
      bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      close(fd);
      return written;
    };
    // An unprivileged process may write gid_map only after setgroups is denied, so the order
    // matters. A map line holds inside id, outside id and count: for uid 1000, "0 1000 1" makes
    // the process id 0 inside.
    if (!put("/proc/self/setgroups", "deny") ||
        !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "no identity map in the user namespace";
    }
  }
  // On a shared mount tree, the bind mount could spread to the parent's namespace, so the tree is
  // made private first.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mount private /";
  if (mount(emptyDir.c_str(), kSystemLocales, nullptr, MS_BIND, nullptr) != 0) {
    return "bind mount over the locale directory";
  }
  // This also replaces an inherited LOCPATH, which could lead to locales elsewhere.
  setenv("LOCPATH", emptyDir.c_str(), 1);
  bool reachable = std::setlocale(LC_CTYPE, "ru_RU.UTF-8") || std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_CTYPE, "C");
  // An empty string tells the caller that neither UTF-8 locale could be set.
  return reachable ? "a UTF-8 locale is still reachable" : "";
}

TEST(LocaleFallbackTest, WithoutAnyUtf8LocaleOnlyAsciiConverts) {
  TempDir empty;
  ASSERT_FALSE(empty.path().empty());
  auto run = runInChild(
      [&] {
        std::string unavailable = hideEveryLocale(empty.path());
        if (!unavailable.empty()) {
          // The prefix lets the parent tell a system that forbids these mounts from a failed
          // conversion, and skip the test.
          note("unavailable: " + unavailable);
          return;
        }
        note("UTF8ToWide: " + toWide("\xc3\xa9", 2, u"keep", false));
        note("UTF8ToWide ascii: " + toWide("ab", 2, u"keep", false));
        note("wideToUTF8: " + toUtf8(u"\u00e9", 1, "keep", false));
        note("wideToUTF8 ascii: " + toUtf8(u"ab", 2, "keep", false));
        note("initVariant: " + toVariant(u"\u00e9"));
        note("initVariant ascii: " + toVariant(u"ab"));
        note("LC_CTYPE " + ctype());
      },
      ChildOptions{false, false});
  ASSERT_TRUE(run.exitedCleanly()) << run;
  // The next line reads the first note, so an empty list has to stop the test here.
  ASSERT_FALSE(run.notes.empty()) << run;
  // rfind from position 0 can match only at the start, which makes it a prefix test.
  if (run.notes[0].rfind("unavailable: ", 0) == 0) GTEST_SKIP() << run.notes[0];
  // Without a UTF-8 locale, U+00E9 fails in both directions and "keep" survives, while ASCII still
  // replaces it. The last note shows that LC_CTYPE is "C" again after the failures.
  EXPECT_EQ(run.notes, (std::vector<std::string>{
                           "UTF8ToWide: bad_alloc, target kept",
                           "UTF8ToWide ascii: 0061 0062",
                           "wideToUTF8: bad_alloc, target kept",
                           "wideToUTF8 ascii: 'ab'",
                           "initVariant: bad_alloc, target kept",
                           "initVariant ascii: \"ab\"",
                           "LC_CTYPE C",
                       }));
}

}  // namespace
