#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/ip_helper.h"

namespace vantrel::winunit {

// One unicast address: the socket address's bytes and the length the entry claims for them,
// which may differ on purpose. No bytes stands for a null address pointer.
struct Unicast {
  std::vector<unsigned char> bytes;
  INT length;
};

Unicast ipv4(std::array<std::uint8_t, 4> address);
Unicast ipv6(std::array<std::uint8_t, 16> address);
// The same address claiming another length; the storage behind it is at least that long.
Unicast withLength(Unicast address, INT length);

// One adapter of a hand-built list.
struct Adapter {
  IFTYPE ifType = IF_TYPE_ETHERNET_CSMACD;
  // Null Description when absent.
  bool hasDescription = true;
  std::wstring description;
  std::vector<BYTE> physical;  // at most MAX_ADAPTER_ADDRESS_LENGTH bytes
  ULONG physicalLength = 0;
  std::vector<Unicast> unicast;
};

// An Ethernet adapter with a description and a six-byte address.
Adapter ethernet(std::wstring description, std::vector<Unicast> unicast = {});

// Lays the list out as IP Helper does: every entry and everything it points to inside the one
// buffer. With a null buffer only measures; gives the bytes the list takes.
ULONG layOut(std::vector<Adapter> const& adapters, unsigned char* buffer);

// Answers a list request with the list, or with ERROR_BUFFER_OVERFLOW and the size it needs when
// the buffer is smaller, as the system does.
std::function<ULONG(IP_ADAPTER_ADDRESSES*, ULONG*)> answerWith(std::vector<Adapter> adapters);

}  // namespace vantrel::winunit
