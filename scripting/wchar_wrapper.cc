/*
 * Builds both forms of a text in one direction: the 16-bit units are stored first, then
 * convFromShortWchar derives the bytes with a count of 0, which ends at the first zero unit. A
 * null pointer leaves both members null.
 */
#include "scripting/wchar_wrapper.h"

#include <algorithm>
#include <memory>

namespace {

ShortWchar* copyUnits(ShortWchar const* text, std::size_t n) {
  auto* units = new ShortWchar[n + 1]();
  std::copy(text, text + n, units);
  return units;
}

}  // namespace

WcharWrapper::WcharWrapper(ShortWString const& text) {
  // Allocated first so that a throw in copyUnits frees it. The conversion then finds a non-null
  // buffer and allocates nothing, so nothing after release can throw.
  std::unique_ptr<char[]> bytes(new char[text.size() + 1]);
  m_shortWcharStr = copyUnits(text.data(), text.size());
  m_charStr = bytes.release();
  convFromShortWchar(&m_charStr, m_shortWcharStr, 0);
}

WcharWrapper::WcharWrapper(ShortWchar const* text) {
  if (!text) return;
  m_shortWcharStr = copyUnits(text, getLenShortWcharStr(text));
  try {
    convFromShortWchar(&m_charStr, m_shortWcharStr, 0);
  } catch (...) {
    // The destructor does not run when a constructor throws.
    delete[] m_shortWcharStr;
    throw;
  }
}

// Each platform wide character keeps its low 16 bits; the bytes derive from those units as in
// the other constructors.
WcharWrapper::WcharWrapper(wchar_t const* text) {
  if (!text) return;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  m_shortWcharStr = new ShortWchar[n + 1]();
  for (std::size_t i = 0; i < n; ++i) m_shortWcharStr[i] = static_cast<ShortWchar>(text[i]);
  try {
    convFromShortWchar(&m_charStr, m_shortWcharStr, 0);
  } catch (...) {
    delete[] m_shortWcharStr;
    throw;
  }
}

WcharWrapper::~WcharWrapper() {
  delete[] m_shortWcharStr;
  m_shortWcharStr = nullptr;
  delete[] m_charStr;
  m_charStr = nullptr;
}

std::size_t getLenShortWcharStr(ShortWchar const* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}
