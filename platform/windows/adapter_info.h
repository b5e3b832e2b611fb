#pragma once

#include <string>

// One adapter as the Windows enumeration reports it: its description, MAC text and IP text.
struct AdapterInfo {
  std::wstring name;
  std::string macAddress;
  std::string ipAddress;
};
