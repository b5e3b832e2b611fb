#pragma once

#include <cstddef>
#include <cstdint>

#include "scripting/short_wchar.h"

// One text held both as zero-terminated 16-bit units and as zero-terminated bytes.
class WcharWrapper {
 public:
  explicit WcharWrapper(ShortWString const& text);
  explicit WcharWrapper(ShortWchar const* text);
  explicit WcharWrapper(wchar_t const* text);
  ~WcharWrapper();
  WcharWrapper(WcharWrapper const&) = delete;
  WcharWrapper& operator=(WcharWrapper const&) = delete;

  ShortWchar* m_shortWcharStr = nullptr;
  char* m_charStr = nullptr;
};

// The number of units before the first zero unit.
std::size_t getLenShortWcharStr(ShortWchar const* text);

// Both turn count elements into count elements; a count of 0 stands for the elements up to and
// including the terminator. When *out is null the output is allocated (the caller frees it as an
// array); either way its first count elements are zeroed before the conversion.
std::uint32_t convToShortWchar(ShortWchar** out, char const* in, std::uint32_t count);
std::uint32_t convFromShortWchar(char** out, ShortWchar const* in, std::uint32_t count);
