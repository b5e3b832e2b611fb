// Compiled by the macOS build only: the Linux build of the enumeration's tests reads link-level
// addresses through enumeration/macos_sdk in place of the macOS headers, so that layer has to
// agree with them in everything it declares and the body reads.
#include <net/if_dl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

namespace {
constexpr int kLinkFamily = AF_LINK;
}
// The stand-in declares the constant under the macro's name.
#undef AF_LINK

namespace standin {
#include "enumeration/macos_sdk/link_address.h"
}

static_assert(standin::AF_LINK == kLinkFamily);
static_assert(sizeof(standin::sockaddr_dl) == sizeof(sockaddr_dl));

#define SAME_FIELD(field)                                                                \
  static_assert(offsetof(standin::sockaddr_dl, field) == offsetof(sockaddr_dl, field) && \
                sizeof(standin::sockaddr_dl::field) == sizeof(sockaddr_dl::field))
SAME_FIELD(sdl_len);
SAME_FIELD(sdl_family);
SAME_FIELD(sdl_index);
SAME_FIELD(sdl_type);
SAME_FIELD(sdl_nlen);
SAME_FIELD(sdl_alen);
SAME_FIELD(sdl_slen);
SAME_FIELD(sdl_data);

// The stand-in's addressFamily reads the family as the single byte after the length byte.
static_assert(offsetof(sockaddr, sa_len) == 0 && sizeof(sockaddr::sa_len) == 1);
static_assert(offsetof(sockaddr, sa_family) == 1 && sizeof(sockaddr::sa_family) == 1);

// Sockaddr, and the Linux build's snapshots, which lay out IPv4 and IPv6 addresses by hand, take
// these lengths and the address bytes at these offsets.
static_assert(sizeof(sockaddr_in) == 16 && offsetof(sockaddr_in, sin_addr) == 4);
static_assert(sizeof(sockaddr_in6) == 28 && offsetof(sockaddr_in6, sin6_addr) == 8);
static_assert(INET_ADDRSTRLEN == 16 && INET6_ADDRSTRLEN == 46);
