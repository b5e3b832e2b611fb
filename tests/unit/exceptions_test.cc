/*
 * Checks the text and the m_argumentError mark of the library's exceptions, and that a handler for
 * lib_exception also receives the two argument errors.
 */
#include "scripting/exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExceptionsTest, ArgumentErrorsSayInvalidArgumentsAndAreMarked) {
  invalid_args invalid;
  conversion_error conversion;
  for (lib_exception const* e : {static_cast<lib_exception const*>(&invalid),
                                 static_cast<lib_exception const*>(&conversion)}) {
    EXPECT_STREQ(e->what(), "Invalid arguments");
    EXPECT_TRUE(e->m_argumentError);
  }
}

TEST(ExceptionsTest, LibExceptionCarriesItsOwnCopyOfTheText) {
  // The source string is overwritten after construction, so an exception that kept the pointer
  // instead of the characters would no longer report "getifaddrs".
  std::string text = "getifaddrs";
  lib_exception e(text.c_str(), false);
  text.assign("overwritten");
  EXPECT_STREQ(e.what(), "getifaddrs");
  EXPECT_FALSE(e.m_argumentError);

  EXPECT_STREQ(lib_exception("", false).what(), "");
}

TEST(ExceptionsTest, HandlersCatchTheSubclassesAsLibException) {
  // The result tells three outcomes apart: the text of a caught lib_exception, a fixed text for an
  // exception of another type, and another when nothing was thrown.
  auto caught = [](auto thrower) -> std::string {
    try {
      thrower();
    } catch (lib_exception const& e) {
      return e.what();
    } catch (...) {
      return "not a lib_exception";
    }
    return "nothing thrown";
  };
  EXPECT_EQ(caught([] { throw invalid_args(); }), "Invalid arguments");
  EXPECT_EQ(caught([] { throw conversion_error(); }), "Invalid arguments");
  EXPECT_EQ(caught([] { throw lib_exception("SIOCGIFCONF", false); }), "SIOCGIFCONF");
}

}  // namespace
