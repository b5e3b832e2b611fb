#pragma once

#include <cstdint>
#include <string>

#include "scripting/short_wchar.h"

class CNPVariant;

// Conversions between UTF-8 byte strings, 16-bit strings and JSON values. The target is the last
// argument but for the append flag: false replaces the target's content, true adds to its end.
class Utils {
 public:
  Utils() = delete;

  static void initVariant(bool value, CNPVariant& target);
  static void initVariant(std::int32_t value, CNPVariant& target);
  static void initVariant(double value, CNPVariant& target);
  static void initVariant(CNPVariant& source, CNPVariant& target);
  static void initVariant(ShortWString const& text, CNPVariant& target);
  static void initVariant(ShortWchar const* units, std::uint32_t count, CNPVariant& target);

  static void wideToUTF8(ShortWchar const* units, std::int32_t count, std::string& out,
                         bool append);
  static void wideToUTF8(ShortWchar const* units, std::string& out, bool append);
  static void wideToUTF8(ShortWString const& text, std::string& out, bool append);

  static void UTF8ToWide(char const* bytes, std::int32_t length, ShortWString& out, bool append);
  static void UTF8ToWide(char const* text, ShortWString& out, bool append);
  static void UTF8ToWide(std::string const& text, ShortWString& out, bool append);

  static void copyStr(char const* text, std::string& out, bool append);
  static void copyStr(std::string const& text, std::string& out, bool append);

  // Set and cleared by the permission hooks of the object runtime.
  static bool s_confirmDisabled;
};

// A 16-bit string made from a zero-terminated 16-bit literal.
class Literal {
 public:
  explicit Literal(ShortWchar const* units);

  ShortWString const& str() const { return m_text; }

 private:
  ShortWString m_text;
};
