#pragma once

#include <functional>
#include <vector>

#include "platform/windows/ip_helper.h"

namespace vantrel::winunit {

// One list request as the collector made it.
struct QueryCall {
  ULONG family;
  ULONG flags;
  // The size on entry, and whether each of that many bytes of the buffer was zero.
  ULONG size;
  bool zeroed;
};

// One address conversion as the collector asked for it.
struct AddressCall {
  DWORD length;
  ADDRESS_FAMILY family;
  DWORD textRoom;
};

// What the program's two IP Helper calls do. Every call is recorded before it is answered.
struct FakeIpHelper {
  // Answers a list request; when unset the system has no adapters (ERROR_NO_DATA).
  std::function<ULONG(IP_ADAPTER_ADDRESSES* buffer, ULONG* size)> answer;
  // Converts an address; when unset Winsock's own conversion runs, so the texts are real ones.
  std::function<INT(SOCKADDR* address, DWORD length, char* text, DWORD* textLength)> convert;

  std::vector<QueryCall> queries;
  std::vector<AddressCall> conversions;
};

// The one the program's calls use; tests reset it before they start.
FakeIpHelper& fakeIpHelper();

}  // namespace vantrel::winunit
