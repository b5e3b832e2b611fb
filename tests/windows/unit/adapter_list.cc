/*
 * Builds made-up adapter lists in the memory format of GetAdaptersAddresses, for tests that need
 * chosen adapters. The helpers describe addresses and adapters as plain values, and the layout
 * step writes these into one caller-supplied buffer as linked structures whose pointers lead back
 * into that buffer. The same step runs without a buffer to find the size, so measuring and writing
 * cannot disagree. The callable built at the end joins both runs behind the system call's size
 * negotiation.
 */
#include "tests/windows/unit/adapter_list.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vantrel::winunit {

namespace {

// Every piece starts on a boundary that suits the structures the system puts there.
constexpr std::size_t kAlignment = 8;

// Rounds up to the next multiple of 8: 13 becomes 16, and 16 stays 16. Offsets count from the
// start of the buffer, so the buffer itself must be aligned to 8 as well.
std::size_t aligned(std::size_t offset) {
  return (offset + kAlignment - 1) / kAlignment * kAlignment;
}

// Hands out aligned room in the buffer, or only counts it when there is no buffer.
class Cursor {
 public:
  explicit Cursor(unsigned char* buffer) : m_buffer(buffer) {}

  // Moves the offset on in either mode and returns null when only counting, so callers must make
  // the same calls in both modes and write only through a non-null result.
  unsigned char* take(std::size_t size) {
    std::size_t at = aligned(m_used);
    m_used = at + size;
    return m_buffer ? m_buffer + at : nullptr;
  }
  std::size_t used() const { return m_used; }

 private:
  unsigned char* m_buffer;
  std::size_t m_used = 0;
};

}  // namespace

Unicast ipv4(std::array<std::uint8_t, 4> address) {
  SOCKADDR_IN in{};
  in.sin_family = AF_INET;
  std::memcpy(&in.sin_addr, address.data(), address.size());
  auto const* bytes = reinterpret_cast<unsigned char const*>(&in);
  return {std::vector<unsigned char>(bytes, bytes + sizeof in), static_cast<INT>(sizeof in)};
}

Unicast ipv6(std::array<std::uint8_t, 16> address) {
  SOCKADDR_IN6 in6{};
  in6.sin6_family = AF_INET6;
  std::memcpy(&in6.sin6_addr, address.data(), address.size());
  auto const* bytes = reinterpret_cast<unsigned char const*>(&in6);
  return {std::vector<unsigned char>(bytes, bytes + sizeof in6), static_cast<INT>(sizeof in6)};
}

// Lets the reported length differ from the real one. A longer length pads the bytes with zeros, so
// a reader going by it stays inside the data; a shorter, zero or negative one leaves the bytes
// whole.
Unicast withLength(Unicast address, INT length) {
  address.length = length;
  if (length > 0 && address.bytes.size() < static_cast<std::size_t>(length)) {
    address.bytes.resize(static_cast<std::size_t>(length), 0);
  }
  return address;
}

Adapter ethernet(std::wstring description, std::vector<Unicast> unicast) {
  Adapter adapter;
  adapter.description = std::move(description);
  adapter.physical = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  adapter.physicalLength = 6;
  adapter.unicast = std::move(unicast);
  return adapter;
}

ULONG layOut(std::vector<Adapter> const& adapters, unsigned char* buffer) {
  Cursor cursor(buffer);
  IP_ADAPTER_ADDRESSES* previous = nullptr;
  for (Adapter const& spec : adapters) {
    unsigned char* room = cursor.take(sizeof(IP_ADAPTER_ADDRESSES));
    IP_ADAPTER_ADDRESSES* entry = nullptr;
    if (room) {
      entry = new (room) IP_ADAPTER_ADDRESSES{};
      entry->Length = sizeof(IP_ADAPTER_ADDRESSES);
      entry->IfType = spec.ifType;
      std::copy(spec.physical.begin(), spec.physical.end(), entry->PhysicalAddress);
      entry->PhysicalAddressLength = spec.physicalLength;
      if (previous) previous->Next = entry;
    }
    previous = entry;

    if (spec.hasDescription) {
      // One more character for the terminator: "eth" takes 4 wide characters, 8 bytes on Windows.
      std::size_t bytes = (spec.description.size() + 1) * sizeof(wchar_t);
      if (unsigned char* text = cursor.take(bytes)) {
        std::memcpy(text, spec.description.c_str(), bytes);
        entry->Description = reinterpret_cast<PWCHAR>(text);
      }
    }

    IP_ADAPTER_UNICAST_ADDRESS* lastAddress = nullptr;
    for (Unicast const& address : spec.unicast) {
      unsigned char* addressRoom = cursor.take(sizeof(IP_ADAPTER_UNICAST_ADDRESS));
      // Taken before the check for a missing buffer below, so that the counting run includes the
      // socket address too. Empty bytes take no room and leave lpSockaddr null, whatever length is
      // reported.
      unsigned char* socketRoom =
          address.bytes.empty() ? nullptr : cursor.take(address.bytes.size());
      if (!addressRoom) continue;
      auto* node = new (addressRoom) IP_ADAPTER_UNICAST_ADDRESS{};
      node->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
      node->Address.iSockaddrLength = address.length;
      if (socketRoom) {
        std::memcpy(socketRoom, address.bytes.data(), address.bytes.size());
        node->Address.lpSockaddr = reinterpret_cast<LPSOCKADDR>(socketRoom);
      }
      if (lastAddress) {
        lastAddress->Next = node;
      } else {
        entry->FirstUnicastAddress = node;
      }
      lastAddress = node;
    }
  }
  return static_cast<ULONG>(cursor.used());
}

std::function<ULONG(IP_ADAPTER_ADDRESSES*, ULONG*)> answerWith(std::vector<Adapter> adapters) {
  return [adapters](IP_ADAPTER_ADDRESSES* buffer, ULONG* size) -> ULONG {
    ULONG needed = layOut(adapters, nullptr);
    // A buffer that is too small is left untouched and the needed size is reported, so the caller
    // can allocate and call again. An empty list needs 0 bytes and succeeds without writing
    // anything.
    if (*size < needed) {
      *size = needed;
      return ERROR_BUFFER_OVERFLOW;
    }
    layOut(adapters, reinterpret_cast<unsigned char*>(buffer));
    return NO_ERROR;
  };
}

}  // namespace vantrel::winunit
