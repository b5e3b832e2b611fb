// The Windows bodies of the 16-bit conversions: the system's own UTF-8 converters, which make
// surrogate pairs and need no locale.
#include <windows.h>

#include <cstring>
#include <string>

#include "scripting/cnp_variant.h"
#include "scripting/utils.h"

void Utils::UTF8ToWide(char const* bytes, std::int32_t length, ShortWString& out, bool append) {
  if (length <= 0) {
    if (!append) out.clear();
    return;
  }
  // Every byte is converted, a zero byte to a zero unit.
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes, length, nullptr, 0);
  ShortWString units(n > 0 ? static_cast<std::size_t>(n) : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes, length, &units[0], n);
  if (append) {
    out.append(units);
  } else {
    out.swap(units);
  }
}

void Utils::initVariant(ShortWchar const* units, std::uint32_t count, CNPVariant& target) {
  auto signedCount = static_cast<int>(count);
  int cb = WideCharToMultiByte(CP_UTF8, 0, units, signedCount, nullptr, 0, nullptr, nullptr);
  std::string bytes(cb > 0 ? static_cast<std::size_t>(cb) : 0, '\0');
  if (cb > 0) {
    WideCharToMultiByte(CP_UTF8, 0, units, signedCount, &bytes[0], cb, nullptr, nullptr);
  }
  // JsonCpp keeps zero bytes inside strings; the page gets the text before the first one, the
  // converted terminator among them.
  bytes.resize(strnlen(bytes.data(), bytes.size()));
  Json::Value text(bytes);
  target.m_value.swap(text);
}

void Utils::wideToUTF8(ShortWchar const* units, std::int32_t count, std::string& out, bool append) {
  if (count <= 0) {
    if (!append) out.clear();
    return;
  }
  int cb = WideCharToMultiByte(CP_UTF8, 0, units, count, nullptr, 0, nullptr, nullptr);
  std::string bytes(cb > 0 ? static_cast<std::size_t>(cb) : 0, '\0');
  if (cb > 0) WideCharToMultiByte(CP_UTF8, 0, units, count, &bytes[0], cb, nullptr, nullptr);
  if (append) {
    out.append(bytes);
  } else {
    out.swap(bytes);
  }
}
