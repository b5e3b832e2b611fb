// The byte-by-byte bodies of the 16-bit conversions: each byte widens to one unit, each unit
// keeps its low byte.
#include <algorithm>
#include <cstring>

#include "scripting/wchar_wrapper.h"

std::uint32_t convToShortWchar(ShortWchar** out, char const* in, std::uint32_t count) {
  if (count == 0) count = static_cast<std::uint32_t>(std::strlen(in)) + 1;
  if (!*out) *out = new ShortWchar[count];
  std::fill(*out, *out + count, ShortWchar{0});
  for (std::uint32_t i = 0; i < count; ++i) {
    // A byte of 80 or above widens as a signed value, FF80 to FFFF.
    (*out)[i] = static_cast<ShortWchar>(static_cast<signed char>(in[i]));
  }
  return count;
}

std::uint32_t convFromShortWchar(char** out, ShortWchar const* in, std::uint32_t count) {
  if (count == 0) count = static_cast<std::uint32_t>(getLenShortWcharStr(in)) + 1;
  if (!*out) *out = new char[count];
  std::memset(*out, 0, count);
  for (std::uint32_t i = 0; i < count; ++i) (*out)[i] = static_cast<char>(in[i] & 0xFF);
  return count;
}
