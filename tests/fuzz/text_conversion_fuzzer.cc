// The text conversions between UTF-8 and 16-bit units: no input crashes them, none leaves the
// character-type locale changed, and where a conversion succeeds on text that the other
// direction can carry, the round trip gives the text back. The fuzzer's bytes are read both as
// UTF-8 and as 16-bit units.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "scripting/cnp_variant.h"
#include "scripting/utils.h"
#include "scripting/wchar_wrapper.h"
#include "utf8_text.h"

namespace {

[[noreturn]] void fail(char const* what) {
  std::fprintf(stderr, "\n*** %s\n", what);
  std::abort();
}

std::string currentCtype() {
  char const* name = std::setlocale(LC_CTYPE, nullptr);
  return name ? name : "";
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void bytesToUnits(std::string const& bytes) {
  std::string const locale = currentCtype();
  ShortWString units;
  bool converted = true;
  try {
    Utils::UTF8ToWide(bytes, units, false);
  } catch (std::bad_alloc const&) {
    converted = false;
    if (!units.empty()) fail("a rejected text changed the target");
  }
  if (currentCtype() != locale) fail("UTF8ToWide left LC_CTYPE changed");

  // Everything from a zero byte on is ignored.
  std::string const text = bytes.substr(0, bytes.find('\0'));
  std::optional<std::u32string> const decoded = decodeUtf8(text);
  if (decoded) {
    if (!converted) fail("well-formed UTF-8 was rejected");
    ShortWString expected;
    for (char32_t c : *decoded) expected.push_back(static_cast<ShortWchar>(c & 0xFFFF));
    if (units != expected) fail("UTF8ToWide gave units other than the text's characters");
  }
  if (!converted) return;

  ShortWString appended = u"x";
  Utils::UTF8ToWide(bytes, appended, true);
  if (appended != u"x" + units) fail("appending did not add the same units");

  bool const carried = decoded && std::all_of(decoded->begin(), decoded->end(),
                                              [](char32_t c) { return c <= 0xFFFF; });
  if (!carried) return;
  std::string back;
  Utils::wideToUTF8(units, back, false);
  if (back != text) fail("wideToUTF8 did not give the UTF-8 text back");
  CNPVariant variant;
  Utils::initVariant(units, variant);
  if (!variant.m_value.isString() || variant.m_value.asString() != text) {
    fail("initVariant did not give the UTF-8 text back");
  }
}

void unitsToBytes(ShortWString const& given) {
  std::string const locale = currentCtype();
  ShortWString const units = given.substr(0, given.find(ShortWchar{0}));
  bool const encodable = std::none_of(units.begin(), units.end(), [](ShortWchar u) {
    return isSurrogate(static_cast<char32_t>(u));
  });

  std::string bytes = "kept";
  bool converted = true;
  try {
    Utils::wideToUTF8(given, bytes, false);
  } catch (std::bad_alloc const&) {
    converted = false;
    if (bytes != "kept") fail("a rejected text changed the target");
  }
  if (currentCtype() != locale) fail("wideToUTF8 left LC_CTYPE changed");
  // Units are never paired, so any surrogate unit is one the converter cannot encode.
  if (converted != encodable) fail("wideToUTF8 took a surrogate unit or refused a text without");
  CNPVariant variant;
  try {
    Utils::initVariant(given, variant);
    if (!encodable) fail("initVariant took a surrogate unit");
  } catch (std::bad_alloc const&) {
    if (encodable) fail("initVariant refused a text without surrogate units");
  }
  if (currentCtype() != locale) fail("initVariant left LC_CTYPE changed");
  if (!converted) return;

  std::u32string characters(units.begin(), units.end());
  if (bytes != encodeUtf8(characters)) fail("wideToUTF8 gave other bytes than UTF-8");
  if (variant.m_value.asString() != bytes) fail("initVariant and wideToUTF8 disagree");
  ShortWString back;
  Utils::UTF8ToWide(bytes, back, false);
  if (back != units) fail("UTF8ToWide did not give the units back");
}

// The two-form holder keeps the units as given and makes some byte form of them, whatever they
// are; its converters must stay inside their buffers.
void twoForms(ShortWString const& given, std::string const& bytes) {
  ShortWString const units = given.substr(0, given.find(ShortWchar{0}));
  WcharWrapper wrapper(given);
  if (ShortWString(wrapper.m_shortWcharStr) != units) fail("WcharWrapper changed the units");
  if (!wrapper.m_charStr) fail("WcharWrapper made no bytes");
  WcharWrapper fromPointer(units.c_str());
  if (std::strcmp(fromPointer.m_charStr, wrapper.m_charStr) != 0) {
    fail("the two WcharWrapper constructors made different bytes");
  }

  std::string const text = bytes.substr(0, bytes.find('\0'));
  ShortWchar* converted = nullptr;
  std::uint32_t count = convToShortWchar(&converted, text.c_str(), 0);
  (void)count;
  delete[] converted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const bytes(reinterpret_cast<char const*>(data), size);
  bytesToUnits(bytes);
  ShortWString units(size / 2, 0);
  std::memcpy(units.data(), data, units.size() * sizeof(ShortWchar));
  unitsToBytes(units);
  twoForms(units, bytes);
  return 0;
}
