#pragma once

// IP Helper's declarations need Winsock's first.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

// The system calls of the enumeration, in one place so that a test program can replace them with
// hand-built adapter lists and failures that a real machine will not produce on request.
ULONG queryAdapterAddresses(ULONG family, ULONG flags, IP_ADAPTER_ADDRESSES* buffer, ULONG* size);
INT addressToString(SOCKADDR* address, DWORD length, char* text, DWORD* textLength);
