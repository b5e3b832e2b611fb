/*
 * Converts UTF-8 in two passes, one to measure and one to write, then copies the result into a new
 * BSTR.
 */
#include "iecontrol/utf8_bstr.h"

#include <limits>

HRESULT Utf8ToBstr(std::string const& utf8, BSTR* out) {
  *out = nullptr;
  std::wstring units;
  if (!utf8.empty()) {
    // MultiByteToWideChar takes an int length and rejects zero, hence this limit and the separate
    // path for empty text, which still yields an allocated, empty BSTR.
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      return E_INVALIDARG;
    auto length = static_cast<int>(utf8.size());
    int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (count <= 0) return HRESULT_FROM_WIN32(GetLastError());
    units.resize(static_cast<std::size_t>(count));
    if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &units[0], count) != count)
      return HRESULT_FROM_WIN32(GetLastError());
  }
  *out = SysAllocString(units.c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}
