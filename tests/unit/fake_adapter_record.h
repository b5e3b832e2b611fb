#pragma once

#include <cstdint>
#include <string>

#include "adapters/i_stl_adapter_info.h"

namespace vantrel::unit {

// An adapter record with chosen texts and result codes; it counts its reads and can report its
// destruction.
class FakeAdapterRecord : public IStlAdapterInfo {
 public:
  FakeAdapterRecord(ShortWString name, std::string mac, std::string ip)
      : m_name(std::move(name)), m_mac(std::move(mac)), m_ip(std::move(ip)) {}
  ~FakeAdapterRecord() override {
    if (m_destroyed) *m_destroyed = true;
  }

  std::intptr_t getName(ShortWString& name) override {
    ++m_reads;
    name = m_name;
    return m_nameCode;
  }
  std::intptr_t getMACAddress(std::string& mac) override {
    ++m_reads;
    mac = m_mac;
    return m_macCode;
  }
  std::intptr_t getIPAddress(std::string& ip) override {
    ++m_reads;
    ip = m_ip;
    return m_ipCode;
  }

  ShortWString m_name;
  std::string m_mac;
  std::string m_ip;
  std::intptr_t m_nameCode = 0;
  std::intptr_t m_macCode = 0;
  std::intptr_t m_ipCode = 0;
  int m_reads = 0;
  bool* m_destroyed = nullptr;
};

}  // namespace vantrel::unit
