#pragma once

// Link-level socket addresses as the macOS enumeration reads them.
#if defined(__APPLE__)
#include <net/if_dl.h>
#include <sys/socket.h>

inline int addressFamily(void const* address) {
  return static_cast<sockaddr const*>(address)->sa_family;
}
#else
#include "enumeration/macos_sdk/link_address.h"
#endif
