/*
 * Adapts simple values and strings to JSON values and to the counted text conversions. The shorter
 * overloads measure their input and pass a pointer and a count to the overload that converts;
 * booleans and numbers are assigned to the target directly.
 */
#include "scripting/utils.h"

#include <algorithm>

#include "scripting/cnp_variant.h"

bool Utils::s_confirmDisabled = false;

namespace {

// The pointer must not be null and the units must end in a zero, which is not counted.
std::size_t lengthBeforeZero(ShortWchar const* units) {
  std::size_t n = 0;
  while (units[n] != 0) ++n;
  return n;
}

}  // namespace

void Utils::initVariant(bool value, CNPVariant& target) { target = Json::Value(value); }

void Utils::initVariant(std::int32_t value, CNPVariant& target) {
  target = Json::Value(static_cast<Json::Int>(value));
}

void Utils::initVariant(double value, CNPVariant& target) { target = Json::Value(value); }

void Utils::initVariant(CNPVariant& source, CNPVariant& target) { target = source; }

void Utils::initVariant(ShortWString const& text, CNPVariant& target) {
  // The string's own terminator is among the converted units, so the converter stops there.
  initVariant(text.c_str(), static_cast<std::uint32_t>(text.size() + 1), target);
}

void Utils::wideToUTF8(ShortWchar const* units, std::string& out, bool append) {
  wideToUTF8(units, static_cast<std::int32_t>(lengthBeforeZero(units)), out, append);
}

// Passes the whole size, but the multibyte converter ends at the first zero unit inside the text.
void Utils::wideToUTF8(ShortWString const& text, std::string& out, bool append) {
  wideToUTF8(text.data(), static_cast<std::int32_t>(text.size()), out, append);
}

void Utils::UTF8ToWide(char const* text, ShortWString& out, bool append) {
  UTF8ToWide(text, static_cast<std::int32_t>(std::char_traits<char>::length(text)), out, append);
}

void Utils::UTF8ToWide(std::string const& text, ShortWString& out, bool append) {
  UTF8ToWide(text.data(), static_cast<std::int32_t>(text.size()), out, append);
}

void Utils::copyStr(char const* text, std::string& out, bool append) {
  if (append) {
    out.append(text);
  } else {
    out.assign(text);
  }
}

// Keeps zero bytes inside the text, where the pointer overload stops at the first.
void Utils::copyStr(std::string const& text, std::string& out, bool append) {
  if (append) {
    out.append(text);
  } else {
    out.assign(text);
  }
}

// Copies the units without the terminator, so the source need not outlive the object.
Literal::Literal(ShortWchar const* units) : m_text(units, lengthBeforeZero(units)) {}
