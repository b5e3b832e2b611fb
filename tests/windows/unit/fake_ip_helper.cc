/*
 * Implements the program's two IP Helper calls for the tests by logging the arguments in one
 * shared object and then running the test's callback or a default.
 */
#include "tests/windows/unit/fake_ip_helper.h"

#include <algorithm>

namespace vantrel::winunit {

FakeIpHelper& fakeIpHelper() {
  static FakeIpHelper fake;
  return fake;
}

}  // namespace vantrel::winunit

using vantrel::winunit::fakeIpHelper;

ULONG queryAdapterAddresses(ULONG family, ULONG flags, IP_ADAPTER_ADDRESSES* buffer, ULONG* size) {
  auto const* bytes = reinterpret_cast<unsigned char const*>(buffer);
  // A null buffer counts as not zeroed.
  bool zeroed = buffer && std::all_of(bytes, bytes + *size, [](unsigned char b) { return b == 0; });
  // Logged first because the answer may overwrite *size.
  fakeIpHelper().queries.push_back({family, flags, *size, zeroed});
  if (!fakeIpHelper().answer) return ERROR_NO_DATA;
  return fakeIpHelper().answer(buffer, size);
}

INT addressToString(SOCKADDR* address, DWORD length, char* text, DWORD* textLength) {
  // The family is read from the address itself, so the address must not be null.
  fakeIpHelper().conversions.push_back({length, address->sa_family, *textLength});
  if (fakeIpHelper().convert) return fakeIpHelper().convert(address, length, text, textLength);
  return WSAAddressToStringA(address, length, nullptr, text, textLength);
}
