// Text conversion through the system library's multibyte converter, with the platform's 32-bit
// wide characters as the intermediate form. Each converter call runs under its own LocaleGuard.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "scripting/cnp_variant.h"
#include "scripting/locale_guard.h"
#include "scripting/utils.h"

namespace {

constexpr std::size_t kRejected = static_cast<std::size_t>(-1);

std::vector<wchar_t> widen(ShortWchar const* units, std::int32_t count) {
  std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  std::vector<wchar_t> wide(n + 1, L'\0');
  for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<wchar_t>(units[i]);
  return wide;
}

std::int32_t wideToUTF8_CalcLen(ShortWchar const* units, std::int32_t count) {
  LocaleGuard guard;
  std::vector<wchar_t> wide = widen(units, count);
  std::size_t len = std::wcstombs(nullptr, wide.data(), 0);
  if (len == kRejected) throw std::bad_alloc();
  return static_cast<std::int32_t>(len);
}

void wideToUTF8_Convert(ShortWchar const* units, std::int32_t count, char* buffer,
                        std::int32_t room) {
  LocaleGuard guard;
  std::vector<wchar_t> wide = widen(units, count);
  std::wcstombs(buffer, wide.data(), static_cast<std::size_t>(room));
}

// ASCII converts the same under every locale, one byte to one unit, so it skips the converter and
// the locale switch: most text here (MAC and IP texts, member names) is ASCII.
bool isAscii(char const* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// The units before the first zero among the first count, when they are all ASCII.
bool asciiUnits(ShortWchar const* units, std::int32_t count, std::string& bytes) {
  bytes.clear();
  if (count > 0) bytes.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count && units[i] != 0; ++i) {
    if (units[i] >= 0x80) return false;
    bytes.push_back(static_cast<char>(units[i]));
  }
  return true;
}

}  // namespace

void Utils::initVariant(ShortWchar const* units, std::uint32_t count, CNPVariant& target) {
  auto signedCount = static_cast<std::int32_t>(count);
  std::string ascii;
  if (asciiUnits(units, signedCount, ascii)) {
    Json::Value text(ascii);
    target.m_value.swap(text);
    return;
  }
  std::int32_t len = wideToUTF8_CalcLen(units, signedCount);
  std::string bytes(static_cast<std::size_t>(len), '\0');
  wideToUTF8_Convert(units, signedCount, bytes.data(), len);
  Json::Value text(bytes);
  target.m_value.swap(text);
}

void Utils::wideToUTF8(ShortWchar const* units, std::int32_t count, std::string& out, bool append) {
  if (count <= 0) {
    if (!append) out.clear();
    return;
  }
  std::string ascii;
  if (asciiUnits(units, count, ascii)) {
    if (append) {
      out.append(ascii);
    } else {
      out.swap(ascii);
    }
    return;
  }
  std::int32_t len = wideToUTF8_CalcLen(units, count);
  std::vector<char> buffer(static_cast<std::size_t>(len) + 1, '\0');
  wideToUTF8_Convert(units, count, buffer.data(), len);
  if (append) {
    out.append(buffer.data(), static_cast<std::size_t>(len));
  } else {
    out.assign(buffer.data(), static_cast<std::size_t>(len));
  }
}

void Utils::UTF8ToWide(char const* bytes, std::int32_t length, ShortWString& out, bool append) {
  if (length <= 0) {
    if (!append) out.clear();
    return;
  }
  std::string text(bytes, strnlen(bytes, static_cast<std::size_t>(length)));
  if (isAscii(text.data(), text.size())) {
    ShortWString units(text.begin(), text.end());
    if (append) {
      out.append(units);
    } else {
      out.swap(units);
    }
    return;
  }

  std::size_t n;
  {
    LocaleGuard guard;
    n = std::mbstowcs(nullptr, text.c_str(), 0);
  }
  if (n == kRejected) throw std::bad_alloc();

  ShortWString units(n, 0);
  {
    LocaleGuard guard;
    std::vector<wchar_t> wide(n + 1, L'\0');
    std::mbstowcs(wide.data(), text.c_str(), n);
    // Characters above U+FFFF keep only their low 16 bits: no surrogate pairs.
    for (std::size_t i = 0; i < n; ++i) units[i] = static_cast<ShortWchar>(wide[i] & 0xFFFF);
  }

  if (append) {
    out.append(units);
  } else {
    out.swap(units);
  }
}
