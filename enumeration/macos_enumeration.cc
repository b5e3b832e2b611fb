// The macOS body of the enumeration: the link-level entries of the interface-address snapshot
// whose hardware address is six bytes long.
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstring>

#include "enumeration/link_address.h"
#include "enumeration/local_addresses_core.h"
#include "enumeration/sockaddr.h"

namespace {

constexpr unsigned kEthernetAddressLength = 6;

// The interface's first IPv4 address in the same snapshot, or empty.
std::string firstIPv4Address(ifaddrs const* entries, char const* name) {
  for (ifaddrs const* entry = entries; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || addressFamily(entry->ifa_addr) != AF_INET) continue;
    if (std::strcmp(entry->ifa_name, name) != 0) continue;
    return Sockaddr(entry->ifa_addr, sizeof(sockaddr_in)).toString();
  }
  return std::string();
}

}  // namespace

void LocalAddressesCore::getAdapters(std::vector<AdapterInfo>& adapters) {
  for (ifaddrs const* entry = m_addresses; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || addressFamily(entry->ifa_addr) != AF_LINK) continue;
    auto const* link = reinterpret_cast<sockaddr_dl const*>(entry->ifa_addr);
    if (link->sdl_alen != kEthernetAddressLength) continue;

    AdapterInfo info;
    UTF8ToWide(entry->ifa_name, static_cast<std::int32_t>(std::strlen(entry->ifa_name)), info.name);
    info.macAddress =
        createMACAddressPresentation(reinterpret_cast<unsigned char const*>(link) +
                                         offsetof(sockaddr_dl, sdl_data) + link->sdl_nlen,
                                     kEthernetAddressLength);
    info.ipAddress = firstIPv4Address(m_addresses, entry->ifa_name);
    adapters.push_back(info);
  }
}
