#pragma once

#include <string>
#include <vector>

#include "platform/windows/adapter_info.h"

// One call's copy of the system's adapter list, read in place in its buffer.
class LocalAddressesCore {
 public:
  // Fetches the list, growing the buffer to the size the system asks for; throws
  // std::runtime_error("GetAdaptersAddresses") when the system refuses.
  void fill();

  // One record per Ethernet or IEEE 802.11 adapter, in the system's order.
  void getAdapters(std::vector<AdapterInfo>& adapters);

 private:
  std::string m_buffer;
  bool m_filled = false;
};
