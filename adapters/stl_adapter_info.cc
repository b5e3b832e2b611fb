/*
 * Keeps an adapter's three texts as init received them and hands each out by assignment, with the
 * code 0 every time.
 */
#include "adapters/stl_adapter_info.h"

void StlAdapterInfo::init(ShortWString const& name, std::string const& mac, std::string const& ip) {
  m_name = name;
  m_macAddress = mac;
  m_ipAddress = ip;
}

std::intptr_t StlAdapterInfo::getName(ShortWString& name) {
  name = m_name;
  return 0;
}

std::intptr_t StlAdapterInfo::getMACAddress(std::string& mac) {
  mac = m_macAddress;
  return 0;
}

std::intptr_t StlAdapterInfo::getIPAddress(std::string& ip) {
  ip = m_ipAddress;
  return 0;
}
