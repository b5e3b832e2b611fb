#pragma once

#include <cstdint>
#include <string>

#include "scripting/short_wchar.h"

// One adapter's record: its name, MAC text and IP text. Each getter replaces the content of its
// argument and returns a result code, 0 for success.
class IStlAdapterInfo {
 public:
  virtual ~IStlAdapterInfo() {}
  virtual std::intptr_t getName(ShortWString& name) = 0;
  virtual std::intptr_t getMACAddress(std::string& mac) = 0;
  virtual std::intptr_t getIPAddress(std::string& ip) = 0;
};
