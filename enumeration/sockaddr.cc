/*
 * Keeps its own copy of a socket address and renders it with inet_ntop, choosing by family where
 * the address bytes start within the copy.
 */
#include "enumeration/sockaddr.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "enumeration/link_address.h"

namespace {
// Family and port fill the first four bytes; for IPv6 four bytes of flow information follow, hence
// 8.
constexpr std::size_t kIPv4AddressOffset = 4;
constexpr std::size_t kIPv6AddressOffset = 8;
}  // namespace

Sockaddr::Sockaddr(sockaddr const* address, socklen_t length)
    : m_length(std::min<socklen_t>(length, sizeof m_storage)) {
  // Cleared first, so whatever a short address does not cover reads as zero.
  std::memset(&m_storage, 0, sizeof m_storage);
  std::memcpy(&m_storage, address, m_length);
}

std::string Sockaddr::toString() {
  int family = addressFamily(&m_storage);
  std::size_t offset;
  socklen_t size;
  if (family == AF_INET) {
    offset = kIPv4AddressOffset;
    size = INET_ADDRSTRLEN;
  } else if (family == AF_INET6) {
    offset = kIPv6AddressOffset;
    size = INET6_ADDRSTRLEN;
  } else {
    return std::string();
  }
  std::vector<char> text(size + 1, '\0');
  auto const* source = reinterpret_cast<unsigned char const*>(&m_storage) + offset;
  if (!inet_ntop(family, source, text.data(), size)) return std::string();
  return text.data();
}
