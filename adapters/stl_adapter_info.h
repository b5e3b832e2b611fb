#pragma once

#include "adapters/i_stl_adapter_info.h"

// The adapter record that every collector produces: filled once by init, read-only afterwards.
class StlAdapterInfo : public IStlAdapterInfo {
 public:
  void init(ShortWString const& name, std::string const& mac, std::string const& ip);

  std::intptr_t getName(ShortWString& name) override;
  std::intptr_t getMACAddress(std::string& mac) override;
  std::intptr_t getIPAddress(std::string& ip) override;

 private:
  ShortWString m_name;
  std::string m_macAddress;
  std::string m_ipAddress;
};
