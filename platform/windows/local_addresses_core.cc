/*
 * Reads the system's adapter list into one buffer and turns the wanted entries into AdapterInfo
 * records. fill must run first; getAdapters then walks the linked entries in place and adds
 * nothing if the buffer is empty. Missing or unreadable details leave a field empty rather than
 * dropping the adapter.
 */
#include "platform/windows/local_addresses_core.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/windows/ip_helper.h"

namespace {

constexpr ULONG kFirstRequestSize = 15000;
constexpr ULONG kListFlags =
    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_INCLUDE_PREFIX;
constexpr DWORD kAddressTextRoom = 256;

bool isListed(IP_ADAPTER_ADDRESSES const& adapter) {
  return adapter.IfType == IF_TYPE_ETHERNET_CSMACD || adapter.IfType == IF_TYPE_IEEE80211;
}

std::string macText(BYTE const* bytes, ULONG length) {
  // Shorter addresses give an empty text, and of longer ones only the first six bytes are shown.
  // Six hex pairs, five colons and the terminator fill the 18 characters exactly.
  if (length < 6) return {};
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

// The second unicast address when there are two or more, else the first, whatever its family.
IP_ADAPTER_UNICAST_ADDRESS const* chosenAddress(IP_ADAPTER_ADDRESSES const& adapter) {
  IP_ADAPTER_UNICAST_ADDRESS const* first = adapter.FirstUnicastAddress;
  if (!first) return nullptr;
  return first->Next ? first->Next : first;
}

// A socket address that would not fit the storage, or claims a negative size, is not read at all.
std::string addressText(SOCKET_ADDRESS const& address) {
  if (!address.lpSockaddr || address.iSockaddrLength < 0 ||
      static_cast<std::size_t>(address.iSockaddrLength) > sizeof(SOCKADDR_STORAGE)) {
    return {};
  }
  // The copy gives the call zeroed, suitably aligned storage of its own, whatever the length of
  // the source address.
  SOCKADDR_STORAGE storage;
  std::memset(&storage, 0, sizeof storage);
  std::memcpy(&storage, address.lpSockaddr, static_cast<std::size_t>(address.iSockaddrLength));
  char text[kAddressTextRoom] = {};
  DWORD textLength = kAddressTextRoom;
  if (addressToString(reinterpret_cast<SOCKADDR*>(&storage),
                      static_cast<DWORD>(address.iSockaddrLength), text, &textLength) != 0) {
    return {};
  }
  // The length counts the terminator; the text is never taken past the buffer or its zero.
  std::size_t size = textLength > 0 && textLength <= kAddressTextRoom ? textLength - 1 : 0;
  return std::string(text, strnlen(text, size));
}

}  // namespace

void LocalAddressesCore::fill() {
  m_buffer.clear();
  ULONG size = kFirstRequestSize;
  for (;;) {
    m_buffer.assign(size, '\0');
    // The entries link to each other by absolute addresses inside m_buffer, so the buffer must not
    // be moved or resized between this call and the walk in getAdapters.
    ULONG result = queryAdapterAddresses(
        AF_UNSPEC, kListFlags, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(&m_buffer[0]), &size);
    switch (result) {
      case ERROR_BUFFER_OVERFLOW:
        // The failed call has stored the needed size in size, and continue applies to the for
        // loop, so the next pass allocates that much and asks again.
        continue;
      case ERROR_NO_DATA:
        // Having no adapters is a success: the emptied buffer makes getAdapters return without
        // reading the zero bytes as an entry.
        m_buffer.clear();
        m_filled = true;
        return;
      case NO_ERROR:
        m_filled = true;
        return;
      default:
        throw std::runtime_error("GetAdaptersAddresses");
    }
  }
}

void LocalAddressesCore::getAdapters(std::vector<AdapterInfo>& adapters) {
  if (m_buffer.empty()) return;
  for (auto const* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES const*>(m_buffer.data());
       adapter; adapter = adapter->Next) {
    if (!isListed(*adapter)) continue;
    AdapterInfo info;
    info.macAddress = macText(adapter->PhysicalAddress, adapter->PhysicalAddressLength);
    if (adapter->Description) info.name = adapter->Description;
    if (IP_ADAPTER_UNICAST_ADDRESS const* address = chosenAddress(*adapter)) {
      info.ipAddress = addressText(address->Address);
    }
    adapters.push_back(info);
  }
}
