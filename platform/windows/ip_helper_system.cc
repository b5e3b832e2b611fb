/*
 * Forwards the enumeration's two system calls to Windows, passing null for the reserved and
 * protocol-information arguments.
 */
#include "platform/windows/ip_helper.h"

ULONG queryAdapterAddresses(ULONG family, ULONG flags, IP_ADAPTER_ADDRESSES* buffer, ULONG* size) {
  return GetAdaptersAddresses(family, flags, nullptr, buffer, size);
}

INT addressToString(SOCKADDR* address, DWORD length, char* text, DWORD* textLength) {
  return WSAAddressToStringA(address, length, nullptr, text, textLength);
}
