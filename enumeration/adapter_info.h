#pragma once

#include <string>

#include "scripting/short_wchar.h"

// One interface as an enumeration body reports it.
struct AdapterInfo {
  ShortWString name;
  std::string macAddress;
  std::string ipAddress;
};
