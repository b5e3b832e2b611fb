/*
 * Owns the list that getifaddrs allocates: fill() takes it, the destructor gives it back, and the
 * helpers turn raw address bytes and UTF-8 names into the text of the adapter records.
 */
#include "enumeration/local_addresses_core.h"

#include <ifaddrs.h>

#include <cstdio>
#include <stdexcept>

#include "scripting/utils.h"

LocalAddressesCore::LocalAddressesCore() = default;

LocalAddressesCore::~LocalAddressesCore() {
  if (m_filled) freeifaddrs(m_addresses);
}

void LocalAddressesCore::fill() {
  if (getifaddrs(&m_addresses) != 0) throw std::runtime_error("getifaddrs");
  // Set only after getifaddrs succeeds, so a failed fill leaves the destructor nothing to free.
  m_filled = true;
}

bool LocalAddressesCore::isFilled() const { return m_filled; }

std::string LocalAddressesCore::createMACAddressPresentation(unsigned char const* bytes,
                                                             unsigned long count) const {
  if (count < 6) return std::string();
  // Six hex pairs and five colons make 17 characters, plus the terminator.
  char text[18] = {};
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

void UTF8ToWide(char const* bytes, std::int32_t length, ShortWString& out) {
  if (length <= 0) {
    out.clear();
    return;
  }
  Utils::UTF8ToWide(bytes, length, out, false);
}
