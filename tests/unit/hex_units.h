#pragma once

#include <cstdio>
#include <string>

#include "scripting/short_wchar.h"

namespace vantrel::unit {

// 16-bit units as upper-case hexadecimal words, "0068 00E9", so that a failure shows each unit.
inline std::string hexUnits(ShortWString const& units) {
  std::string text;
  char unit[8];
  for (ShortWchar u : units) {
    std::snprintf(unit, sizeof unit, "%s%04X", text.empty() ? "" : " ", static_cast<unsigned>(u));
    text += unit;
  }
  return text;
}

}  // namespace vantrel::unit
