#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "enumeration/adapter_info.h"

struct ifaddrs;

// One call's snapshot of the interface-address list; the platform body turns the machine's
// interfaces into AdapterInfo records.
class LocalAddressesCore {
 public:
  LocalAddressesCore();
  ~LocalAddressesCore();
  LocalAddressesCore(LocalAddressesCore const&) = delete;
  LocalAddressesCore& operator=(LocalAddressesCore const&) = delete;

  // Takes the snapshot; throws std::runtime_error("getifaddrs") when the system refuses.
  void fill();
  bool isFilled() const;

  // The first six bytes as lower-case hex pairs joined by colons; empty for fewer than six.
  std::string createMACAddressPresentation(unsigned char const* bytes, unsigned long count) const;

  // The platform body: one record per kept interface, in the system's order.
  void getAdapters(std::vector<AdapterInfo>& adapters);

 private:
  ifaddrs* m_addresses = nullptr;
  bool m_filled = false;
};

// Interface names arrive as UTF-8; the result always replaces the target's content.
void UTF8ToWide(char const* bytes, std::int32_t length, ShortWString& out);
